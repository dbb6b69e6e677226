// The program's own start-up and main window, for tests that need several copies at once, under
// other users or against a server. It answers commands on its input, one line each:
//   rows             -> "rows <rows the list shows> total <rows fetched>"
//   select <r> [<c>] -> selects top-level tree row r (or its child c) and answers as "rows", plus
//                       "status <status text>"
//   details          -> opens the details of the current row: "details <text, one line>"
//   state            -> "state visible=<0|1> active=<0|1> tray=<0|1> hidden-in-tray=<0|1>
//                       size=<w>x<h> platform=<name>": the main window as the program sees it
//   minimise         -> minimises the main window as its own minimise button does: "minimised"
//   tray             -> a click on the tray icon: "tray hidden-in-tray=<0|1>"
//   escape           -> Escape in the details window: "escape"
//   quit             -> closes the main window and ends
// Every message box that comes up is answered with OK and reported as "box <text, one line>".
// "started" or "failed" follows the start-up.
//
// window_probe --instance-guard <program path> first asks the single-instance guard as the program
// at that path does: "refused" and the end when a copy runs, and while admitted every request to
// come forward is obeyed and reported as "activation xdg=<token> x11=<id>".

#include "data/MainDataModuleUnit.h"
#include "shell/CheckPrevious.h"
#include "ui/Application.h"
#include "ui/DetailsFormUnit.h"
#include "ui/DetailsRichEdit.h"
#include "ui/DictionaryFormUnit.h"
#include "ui/StartUpSequence.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QSystemTrayIcon>
#include <QTableView>
#include <QTimer>
#include <QTreeView>

#include <cstdio>
#include <optional>
#include <unistd.h>

namespace {

void say(const QString &line)
{
    QString text = line;
    text.replace(u'\r', u' ').replace(u'\n', u' ');
    std::puts(text.toUtf8().constData());
    std::fflush(stdout);
}

void sayRows()
{
    say(QStringLiteral("rows %1 total %2")
            .arg(DictionaryForm->GridDBTableView1->model()->rowCount())
            .arg(MainDataModule->Query.recordCount()));
}

void command(const QString &line)
{
    const QStringList words = line.split(u' ', Qt::SkipEmptyParts);
    const QString verb = words.value(0);
    if (verb == u"rows") {
        sayRows();
    } else if (verb == u"select") {
        QTreeView *tree = DictionaryForm->BlocksTreeList;
        QModelIndex index = tree->model()->index(words.value(1).toInt(), 0);
        if (words.size() > 2)
            index = tree->model()->index(words.value(2).toInt(), 0, index);
        tree->setCurrentIndex(index);
        sayRows();
        say(QStringLiteral("status ") + DictionaryForm->StatusPanel0->text());
    } else if (verb == u"details") {
        DictionaryForm->ExecuteAction(DictionaryForm->ActionDetails);
        say(QStringLiteral("details ") + (DetailsForm ? DetailsForm->RichEdit->toPlainText() : QString()));
    } else if (verb == u"state") {
        TDictionaryForm *form = DictionaryForm;
        say(QStringLiteral("state visible=%1 active=%2 tray=%3 hidden-in-tray=%4 size=%5x%6 platform=%7")
                .arg(int(form->isVisible()))
                .arg(int(form->isActiveWindow()))
                .arg(int(QSystemTrayIcon::isSystemTrayAvailable() && form->TrayIcon->isVisible()))
                .arg(int(form->HiddenInTray))
                .arg(form->width())
                .arg(form->height())
                .arg(QGuiApplication::platformName()));
    } else if (verb == u"minimise") {
        DictionaryForm->setWindowState(DictionaryForm->windowState() | Qt::WindowMinimized);
        say(QStringLiteral("minimised"));
    } else if (verb == u"tray") {
        DictionaryForm->TrayIconClick();
        say(QStringLiteral("tray hidden-in-tray=%1").arg(int(DictionaryForm->HiddenInTray)));
    } else if (verb == u"escape") {
        // Escape as the details window's text view receives it.
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(DetailsForm->RichEdit, &escape);
        say(QStringLiteral("escape"));
    } else if (verb == u"quit") {
        DictionaryForm->close();
    }
}

} // namespace

int main(int argc, char *argv[])
{
    const ActivationToken token = ActivationTokenFromEnvironment();
    TApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    std::optional<InstanceActivationServer> activation;
    if (arguments.value(1) == u"--instance-guard") {
        activation.emplace();
        if (CheckPreviousInstance(activation->name(), 1, arguments.value(2), token)) {
            say(QStringLiteral("refused"));
            return 0;
        }
    }

    QTimer boxWatch;
    boxWatch.setInterval(50);
    QObject::connect(&boxWatch, &QTimer::timeout, [] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            say(QStringLiteral("box ") + box->text());
            box->accept();
        }
    });
    boxWatch.start();

    if (!StartUp()) {
        say(QStringLiteral("failed"));
        ShutDown();
        return 1;
    }
    if (activation) {
        QObject::connect(
            &*activation, &InstanceActivationServer::activationRequested, DictionaryForm,
            [](const ActivationToken &request) {
                say(QStringLiteral("activation xdg=%1 x11=%2").arg(request.wayland, request.x11));
                DictionaryForm->BringForward(request);
            });
    }
    DictionaryForm->show();
    say(QStringLiteral("started"));

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            input.setEnabled(false);
            DictionaryForm->close();
            return;
        }
        pending.append(buffer, n);
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending.left(end)).trimmed();
            pending.remove(0, end + 1);
            // Run from the input's notification, an event of the loop, as a user's action would be.
            command(line);
        }
    });
    const int status = app.exec();
    ShutDown();
    return status;
}
