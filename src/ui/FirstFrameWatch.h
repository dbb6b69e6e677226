#pragma once

#include <QEvent>
#include <QObject>
#include <QWidget>
#include <QWindow>

#include <functional>
#include <utility>

// Calls reached once the window has drawn itself with the list and handed the picture to the
// window system: the window's expose or update request, delivered here, paints every widget that
// needs it and flushes the window before it returns. Header only: the bare program of
// bench_coldstart measures its first frame the same way without linking anything of ours.
class FirstFrameWatch final : public QObject
{
public:
    FirstFrameWatch(QWindow *window, QWidget *list, std::function<void()> reached)
        : QObject(window), m_window(window), m_list(list), m_reached(std::move(reached))
    {
        window->installEventFilter(this);
        list->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_list && event->type() == QEvent::Paint) {
            m_listPainted = true;
        } else if (watched == m_window && !m_delivering &&
                   (event->type() == QEvent::Expose || event->type() == QEvent::UpdateRequest)) {
            m_delivering = true;
            // Through QObject, whose event() is public: the window's own handler runs.
            const bool handled = static_cast<QObject *>(m_window)->event(event);
            m_delivering = false;
            if (m_listPainted) {
                m_reached();
                m_list->removeEventFilter(this);
                m_window->removeEventFilter(this);
            }
            return handled;
        }
        return false;
    }

private:
    QWindow *m_window;
    QWidget *m_list;
    std::function<void()> m_reached;
    bool m_listPainted = false;
    bool m_delivering = false;
};
