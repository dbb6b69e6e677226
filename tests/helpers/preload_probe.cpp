// Loaded with LD_PRELOAD into a program that a test only starts (the installed one, under another
// user): reports on standard output what its user would read on the screen, one line per change:
//   probe: status <text of the main window's status bar>
//   probe: rows <rows the main window's list shows>
//   probe: box <text of a message box>
//   probe: menu <entries of the search box's edit menu, without their shortcuts, joined by " | ">

#include <QAbstractItemModel>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QStatusBar>
#include <QTableView>

#include <cstdio>
#include <memory>

namespace {

class WindowProbe final : public QObject
{
public:
    explicit WindowProbe(QObject *parent) : QObject(parent) { startTimer(100); }

protected:
    void timerEvent(QTimerEvent *) override
    {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (!widget->isVisible())
                continue;
            if (const auto *box = qobject_cast<QMessageBox *>(widget)) {
                report("box", box->text());
            } else if (const auto *window = qobject_cast<QMainWindow *>(widget)) {
                if (const auto *status = window->findChild<QStatusBar *>()) {
                    for (const QLabel *label : status->findChildren<QLabel *>())
                        report("status", label->text());
                }
                if (auto *edit = window->findChild<QLineEdit *>();
                    edit && !m_last.contains(QLatin1String("menu")))
                    report("menu", editMenuText(*edit));
                for (const QTableView *list : window->findChildren<QTableView *>()) {
                    if (list->isVisible() && list->model())
                        report("rows", QString::number(list->model()->rowCount()));
                }
            }
        }
    }

private:
    static QString editMenuText(QLineEdit &edit)
    {
        const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
        QStringList entries;
        for (const QAction *action : menu->actions())
            if (!action->isSeparator())
                entries.append(action->text().section(u'\t', 0, 0));
        return entries.join(QLatin1String(" | "));
    }

    void report(const char *what, const QString &text)
    {
        QString &last = m_last[QLatin1String(what)];
        if (text.isEmpty() || text == last)
            return;
        last = text;
        // One line per report, whatever the text holds.
        QString line = text;
        line.replace(u'\r', u' ').replace(u'\n', u' ');
        std::printf("probe: %s %s\n", what, line.toUtf8().constData());
        std::fflush(stdout);
    }

    QHash<QString, QString> m_last;
};

void startProbe()
{
    new WindowProbe(QCoreApplication::instance());
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startProbe)
