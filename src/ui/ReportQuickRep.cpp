#include "ui/ReportQuickRep.h"

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinterInfo>
#include <QProgressDialog>

namespace {

class NoRows final : public ReportRows
{
public:
    int count() const override { return 0; }
    QString field(int, const QString &) const override { return {}; }
};

QAction *previewAction(QPrintPreviewDialog &dialog, const char *sourceText)
{
    const QString text = QCoreApplication::translate("QPrintPreviewDialog", sourceText);
    for (QAction *action : dialog.findChildren<QAction *>())
        if (action->text() == text)
            return action;
    return nullptr;
}

} // namespace

TQuickRep::TQuickRep(QObject *parent) : QObject(parent) {}

ReportRunResult TQuickRep::Render(QPagedPaintDevice &device, const ReportRunOptions &options) const
{
    std::unique_ptr<ReportRows> rows = RowSource ? RowSource() : nullptr;
    if (!rows)
        rows = std::make_unique<NoRows>();
    return renderReport(Definition, *rows, device, options);
}

void TQuickRep::ApplyPrinterSettings(QPrinter &printer) const
{
    // A printer chosen earlier that has since gone away falls back to the default one.
    if (!PrinterSettings.printerName.isEmpty() &&
        QPrinterInfo::availablePrinterNames().contains(PrinterSettings.printerName))
        printer.setPrinterName(PrinterSettings.printerName);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(PrinterSettings.orientation);
    printer.setCopyCount(PrinterSettings.copies);
    if (PrinterSettings.firstPage > 0 || PrinterSettings.lastPage > 0) {
        printer.setPrintRange(QPrinter::PageRange);
        printer.setFromTo(PrinterSettings.firstPage, PrinterSettings.lastPage);
    } else {
        printer.setPrintRange(QPrinter::AllPages);
        printer.setFromTo(0, 0);
    }
    printer.setPaperSource(PrinterSettings.paperSource);
    printer.setDuplex(PrinterSettings.duplex);
}

void TQuickRep::TakePrinterSettings(const QPrinter &printer)
{
    PrinterSettings.printerName = printer.printerName();
    PrinterSettings.copies = printer.copyCount();
    PrinterSettings.orientation = printer.pageLayout().orientation();
    if (printer.printRange() == QPrinter::PageRange) {
        PrinterSettings.firstPage = printer.fromPage();
        PrinterSettings.lastPage = printer.toPage();
    } else {
        PrinterSettings.firstPage = 0;
        PrinterSettings.lastPage = 0;
    }
    PrinterSettings.paperSource = printer.paperSource();
    PrinterSettings.duplex = printer.duplex();
}

void TQuickRep::Print()
{
    // Without any printer there is nowhere to print; the program has always stayed silent then.
    if (QPrinterInfo::availablePrinterNames().isEmpty())
        return;
    QPrinter printer(QPrinter::HighResolution);
    ApplyPrinterSettings(printer);
    printer.setDocName(QStringLiteral("Lista maladiilor"));

    std::unique_ptr<ReportRows> rows = RowSource ? RowSource() : nullptr;
    if (!rows)
        rows = std::make_unique<NoRows>();
    QProgressDialog progress(QStringLiteral("Imprimare lista..."), QStringLiteral("Anulare"), 0,
                             std::max(1, rows->count()), QApplication::activeWindow());
    progress.setWindowTitle(QStringLiteral("Imprimare"));
    // Modal, so that the buttons cannot start a second run while this one hands out events.
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setMinimumDuration(0);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.show();
    QCoreApplication::processEvents();

    // Qt cannot withdraw a CUPS job once painting has begun (QPrinter::abort does nothing there),
    // so the cancellable walk over the rows only lays the report out, and a walk that ran to
    // the end is painted onto the job in one go.
    ReportRunOptions layout;
    layout.paint = false;
    int done = 0;
    layout.afterRow = [&] {
        progress.setValue(std::min(++done, progress.maximum()));
        QCoreApplication::processEvents();
        return !progress.wasCanceled();
    };
    if (renderReport(Definition, *rows, printer, layout).cancelled)
        return;
    ReportRunOptions options;
    options.firstPage = PrinterSettings.firstPage;
    options.lastPage = PrinterSettings.lastPage;
    renderReport(Definition, *rows, printer, options);
}

void TQuickRep::Preview()
{
    QPrinter printer(QPrinter::HighResolution);
    ApplyPrinterSettings(printer);
    QPrintPreviewDialog dialog(&printer, QApplication::activeWindow());
    dialog.setWindowModality(Qt::NonModal);
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter *target) {
        ReportRunOptions options;
        Render(*target, options);
    });
    // The preview's Print runs the report again as a direct print, and its setup command is the
    // report's own printer setup, so both act on the settings that later runs use.
    auto *preview = dialog.findChild<QPrintPreviewWidget *>();
    if (QAction *print = previewAction(dialog, "Print")) {
        disconnect(print, &QAction::triggered, &dialog, nullptr);
        connect(print, &QAction::triggered, this, &TQuickRep::Print);
    }
    if (QAction *setup = previewAction(dialog, "Page setup")) {
        disconnect(setup, &QAction::triggered, &dialog, nullptr);
        setup->setText(PrinterSetupCaption);
        connect(setup, &QAction::triggered, this, [this, &printer, preview] {
            PrinterSetup();
            ApplyPrinterSettings(printer);
            if (preview)
                preview->updatePreview();
        });
    }
    if (QAction *fitPage = dialog.findChild<QAction *>(QStringLiteral("fitPageAction")))
        fitPage->trigger();
    else if (preview)
        preview->fitInView();

    // A nested loop rather than a modal exec keeps the program's other windows usable meanwhile.
    QEventLoop loop;
    connect(&dialog, &QDialog::finished, &loop, &QEventLoop::quit);
    dialog.setWindowState(Qt::WindowNoState);
    dialog.show();
    loop.exec();
}

void TQuickRep::PrinterSetup()
{
    QPrinter printer(QPrinter::HighResolution);
    ApplyPrinterSettings(printer);
    QPrintDialog dialog(&printer, QApplication::activeWindow());
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintToFile, false);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    if (dialog.exec() != QDialog::Accepted)
        return;
    TakePrinterSettings(printer);
}
