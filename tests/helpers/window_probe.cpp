// The program's own start-up and main window, for tests that need several copies at once, under
// other users or against a server. It answers commands on its input, one line each:
//   rows             -> "rows <rows the list shows> total <rows fetched>"
//   select <r> [<c>] -> selects top-level tree row r (or its child c) and answers as "rows", plus
//                       "status <status text>"
//   details          -> opens the details of the current row: "details <text, one line>"
//   state            -> "state visible=<0|1> active=<0|1> tray=<0|1> hidden-in-tray=<0|1>
//                       size=<w>x<h> platform=<name> whole=<w>x<h>": the main window as the program
//                       sees it, whole: with the frame Qt draws itself
//   minimise         -> minimises the main window as its own minimise button does: "minimised"
//   tray             -> a click on the tray icon: "tray hidden-in-tray=<0|1>"
//   escape           -> Escape in the details window: "escape"
//   shot <png>       -> saves the main window as it is drawn: "shot <1 when saved>"
//   textfit          -> "textfit" and " <name>=<text>" for each label or button whose text is cut
//   iconsharp        -> "iconsharp <sharp> <scaled>": how far the tree's book icon is from the icon
//                       drawn at the screen's pixel density and from it scaled up, 0 to 255
//   print <pdf>      -> prints the list into a PDF, dated 02/01/2024 03:04:05: "print <pages>"
//   preview <png>    -> saves the preview window's pages at 700 x 800 and closes it: "preview <pages>"
//   quit             -> closes the main window and ends
// Every message box that comes up is answered with OK and reported as "box <text, one line>".
// "started" or "failed" follows the start-up.
//
// window_probe --instance-guard <program path> first asks the single-instance guard as the program
// at that path does: "refused" and the end when a copy runs, and while admitted every request to
// come forward is obeyed and reported as "activation xdg=<token> x11=<id>".

#include "MainWindowParts.h"
#include "data/MainDataModuleUnit.h"
#include "shell/CheckPrevious.h"
#include "ui/Application.h"
#include "ui/DetailsFormUnit.h"
#include "ui/DetailsRichEdit.h"
#include "ui/DictionaryFormUnit.h"
#include "ui/PrintDiseasesFormUnit.h"
#include "ui/ReportPrinterSettings.h"
#include "ui/StartUpSequence.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QSocketNotifier>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTableView>
#include <QTimer>
#include <QTreeView>

#include <cstdio>
#include <limits>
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
            .arg(TestSupport::diseaseList(*DictionaryForm)->model()->rowCount())
            .arg(MainDataModule->Query.recordCount()));
}

// The texts of the main window's labels and buttons that their widgets cannot show whole: " name"
// each.
QStringList cutTexts()
{
    QStringList cut;
    for (const QLabel *label : DictionaryForm->findChildren<QLabel *>()) {
        const QString text = QString(label->text()).remove(u'&');
        if (label->isVisible() && !text.isEmpty() &&
            label->fontMetrics().horizontalAdvance(text) > label->contentsRect().width())
            cut.append(u' ' + label->objectName() + u'=' + text);
    }
    for (const QPushButton *button : DictionaryForm->findChildren<QPushButton *>()) {
        const QString text = QString(button->text()).remove(u'&');
        const int margin = button->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button);
        if (button->isVisible() && !text.isEmpty() &&
            button->fontMetrics().horizontalAdvance(text) + margin > button->width())
            cut.append(u' ' + button->objectName() + u'=' + text);
    }
    return cut;
}

// How far the tree's first book icon, as the window shows it, is from a picture of it: the least mean
// difference (0 to 255) of the picture at any place in the row.
int iconDifference(const QImage &picture)
{
    QTreeView *tree = TestSupport::blocksTree(*DictionaryForm);
    const qreal ratio = tree->devicePixelRatioF();
    const QImage shown = tree->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QImage icon(picture.size(), QImage::Format_RGB32);
    icon.fill(tree->viewport()->palette().color(QPalette::Base));
    {
        QPainter painter(&icon);
        painter.drawImage(0, 0, picture);
    }
    const QRect row = tree->visualRect(tree->model()->index(0, 0));
    const QRect area(row.topLeft() * ratio, row.size() * ratio);
    qint64 best = std::numeric_limits<qint64>::max();
    for (int y = area.top(); y + icon.height() <= std::min(area.bottom() + 1, shown.height()); ++y) {
        for (int x = area.left(); x + icon.width() <= std::min(area.right() + 1, shown.width()); ++x) {
            qint64 sum = 0;
            for (int j = 0; j < icon.height() && sum < best; ++j) {
                const auto *a = reinterpret_cast<const QRgb *>(shown.constScanLine(y + j)) + x;
                const auto *b = reinterpret_cast<const QRgb *>(icon.constScanLine(j));
                for (int i = 0; i < icon.width(); ++i)
                    sum += std::abs(qRed(a[i]) - qRed(b[i])) + std::abs(qGreen(a[i]) - qGreen(b[i])) +
                           std::abs(qBlue(a[i]) - qBlue(b[i]));
            }
            best = std::min(best, sum);
        }
    }
    return int(best / (3 * qint64(icon.width()) * icon.height()));
}

// The book icon drawn at the screen's pixel density, and scaled up from its 16 pixels: how far each
// is from what the tree shows. A sharp icon is the first, almost exactly.
QString bookIconDifferences()
{
    QTreeView *tree = TestSupport::blocksTree(*DictionaryForm);
    const qreal ratio = tree->devicePixelRatioF();
    const QIcon book(QStringLiteral(":/icons/book.svg"));
    // Pixel for pixel: a picture's own density would shrink it to its logical size when drawn.
    QImage sharp = book.pixmap(tree->iconSize(), ratio).toImage();
    sharp.setDevicePixelRatio(1);
    QImage scaled = book.pixmap(tree->iconSize(), 1)
                        .toImage()
                        .scaled(sharp.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    scaled.setDevicePixelRatio(1);
    return QStringLiteral("%1 %2").arg(iconDifference(sharp)).arg(iconDifference(scaled));
}

// The preview window as it first shows the list, at a fixed size, saved as an image; the window is
// then closed. Says "preview <pages>".
void previewShot(const QString &file)
{
    auto *watch = new QTimer;
    watch->setInterval(20);
    QObject::connect(watch, &QTimer::timeout, [watch, file] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *dialog = qobject_cast<QPrintPreviewDialog *>(widget);
            auto *preview = dialog ? dialog->findChild<QPrintPreviewWidget *>() : nullptr;
            if (!preview || !dialog->isVisible() || preview->pageCount() == 0)
                continue;
            watch->stop();
            watch->deleteLater();
            dialog->resize(700, 800);
            preview->fitInView();
            QCoreApplication::processEvents();
            preview->grab().save(file);
            say(QStringLiteral("preview %1").arg(preview->pageCount()));
            dialog->close();
            return;
        }
    });
    watch->start();
    PrintDiseasesForm->DiseaseListReport.Preview();
}

void command(const QString &line)
{
    const QStringList words = line.split(u' ', Qt::SkipEmptyParts);
    const QString verb = words.value(0);
    // A file's name is the rest of the line: the tree may lie under a folder with a blank.
    const QString fileArgument = line.section(u' ', 1);
    if (verb == u"rows") {
        sayRows();
    } else if (verb == u"select") {
        QTreeView *tree = TestSupport::blocksTree(*DictionaryForm);
        QModelIndex index = tree->model()->index(words.value(1).toInt(), 0);
        if (words.size() > 2)
            index = tree->model()->index(words.value(2).toInt(), 0, index);
        tree->setCurrentIndex(index);
        sayRows();
        say(QStringLiteral("status ") + TestSupport::countPanel(*DictionaryForm)->text());
    } else if (verb == u"details") {
        DictionaryForm->ExecuteAction(TestSupport::action(*DictionaryForm, "ActionDetails"));
        say(QStringLiteral("details ") + (DetailsForm ? DetailsForm->RichEdit->toPlainText() : QString()));
    } else if (verb == u"state") {
        TDictionaryForm *form = DictionaryForm;
        say(QStringLiteral("state visible=%1 active=%2 tray=%3 hidden-in-tray=%4 size=%5x%6 platform=%7 "
                           "whole=%8x%9")
                .arg(int(form->isVisible()))
                .arg(int(form->isActiveWindow()))
                .arg(int(QSystemTrayIcon::isSystemTrayAvailable() && form->tray().icon()->isVisible()))
                .arg(int(form->tray().hiddenInTray()))
                .arg(form->width())
                .arg(form->height())
                .arg(QGuiApplication::platformName())
                .arg(form->frameGeometry().width())
                .arg(form->frameGeometry().height()));
    } else if (verb == u"minimise") {
        DictionaryForm->setWindowState(DictionaryForm->windowState() | Qt::WindowMinimized);
        say(QStringLiteral("minimised"));
    } else if (verb == u"tray") {
        DictionaryForm->tray().TrayIconClick();
        say(QStringLiteral("tray hidden-in-tray=%1").arg(int(DictionaryForm->tray().hiddenInTray())));
    } else if (verb == u"shot") {
        say(QStringLiteral("shot %1").arg(int(DictionaryForm->grab().save(fileArgument))));
    } else if (verb == u"textfit") {
        say(QStringLiteral("textfit") + cutTexts().join(QString()));
    } else if (verb == u"iconsharp") {
        say(QStringLiteral("iconsharp ") + bookIconDifferences());
    } else if (verb == u"print") {
        QPrinter printer(QPrinter::HighResolution);
        PrintDiseasesForm->DiseaseListReport.ApplyPrinterSettings(printer);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(fileArgument);
        ReportRunOptions options;
        options.printedAt = QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5));
        say(QStringLiteral("print %1")
                .arg(PrintDiseasesForm->DiseaseListReport.Render(printer, options).pages));
    } else if (verb == u"preview") {
        previewShot(fileArgument);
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
