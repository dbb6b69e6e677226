// The program's own start-up and main window, for tests that need several copies at once, under
// other users or against a server. It answers commands on its input, one line each:
//   rows             -> "rows <rows the list shows> total <rows fetched>"
//   select <r> [<c>] -> selects top-level tree row r (or its child c) and answers as "rows", plus
//                       "status <status text>"
//   details          -> opens the details of the current row: "details <text, one line>"
//   quit             -> closes the main window and ends
// Every message box that comes up is answered with OK and reported as "box <text, one line>".
// "started" or "failed" follows the start-up.

#include "data/MainDataModuleUnit.h"
#include "ui/Application.h"
#include "ui/DetailsFormUnit.h"
#include "ui/DetailsRichEdit.h"
#include "ui/DictionaryFormUnit.h"
#include "ui/StartUpSequence.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QTableView>
#include <QTimer>
#include <QTreeView>

#include <cstdio>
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
    } else if (verb == u"quit") {
        DictionaryForm->close();
    }
}

} // namespace

int main(int argc, char *argv[])
{
    TApplication app(argc, argv);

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
