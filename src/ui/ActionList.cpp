/*
 * Keeps one pair of steps per action in a map; binding an action again replaces its earlier pair.
 */
#include "ui/ActionList.h"

#include <QAction>

void ActionList::bind(QAction *action, Step update, Step execute)
{
    m_steps[action] = Steps{std::move(update), std::move(execute)};
}

void ActionList::updateAll() const
{
    for (const auto &[action, steps] : m_steps) {
        if (steps.update)
            steps.update();
    }
}

void ActionList::execute(QAction *action) const
{
    const auto steps = m_steps.find(action);
    if (steps == m_steps.end())
        return;
    if (steps->second.update)
        steps->second.update();
    // The update step may disable the action; execute then silently does nothing.
    if (action->isEnabled() && steps->second.execute)
        steps->second.execute();
}
