#pragma once

#include <functional>
#include <map>

class QAction;

// The update and execute steps of a window's actions. Every update step runs whenever the program
// is idle, so an action's state follows what it acts on; an execute step runs only after its own
// update step has left the action enabled, whether a key, a menu or the window's code asked.
class ActionList
{
public:
    using Step = std::function<void()>;

    // Either step may be empty: no update leaves the action as it is, no execute does nothing.
    void bind(QAction *action, Step update, Step execute);
    void updateAll() const;
    void execute(QAction *action) const;

private:
    struct Steps
    {
        Step update;
        Step execute;
    };
    std::map<QAction *, Steps> m_steps;
};
