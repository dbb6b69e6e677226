// The printing support, built as the module nosolex-print.so that the program loads when it first
// prints, previews or sets up the printer (ui/ReportPrinting.h): all that uses Qt's printing
// support lives here. It sees a report's job alone, plain data, and lays the report out with its
// own copy of the report engine, so that it needs nothing from the program itself.

#include "ui/ReportPrinterSettings.h"
#include "ui/ReportPrinting.h"

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QProgressDialog>

namespace {

QAction *previewAction(QPrintPreviewDialog &dialog, const char *sourceText)
{
    const QString text = QCoreApplication::translate("QPrintPreviewDialog", sourceText);
    for (QAction *action : dialog.findChildren<QAction *>())
        if (action->text() == text)
            return action;
    return nullptr;
}

class PrintingSupport final : public ReportPrinting
{
public:
    void print(const ReportJob &job) override
    {
        // Without any printer there is nowhere to print; the program has always stayed silent then.
        if (QPrinterInfo::availablePrinterNames().isEmpty())
            return;
        QPrinter printer(QPrinter::HighResolution);
        applyPrinterSettings(job.printerSettings, printer);
        printer.setDocName(QStringLiteral("Lista maladiilor"));

        const std::unique_ptr<ReportRows> rows = reportRows(job.rows);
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

        // Qt cannot withdraw a CUPS job once painting has begun (QPrinter::abort does nothing
        // there), so the cancellable walk over the rows only lays the report out, and a walk that
        // ran to the end is painted onto the job in one go.
        ReportRunOptions layout;
        layout.paint = false;
        int done = 0;
        layout.afterRow = [&] {
            progress.setValue(std::min(++done, progress.maximum()));
            QCoreApplication::processEvents();
            return !progress.wasCanceled();
        };
        if (renderReport(job.definition, *rows, printer, layout).cancelled)
            return;
        ReportRunOptions options;
        options.firstPage = job.printerSettings.firstPage;
        options.lastPage = job.printerSettings.lastPage;
        renderReport(job.definition, *rows, printer, options);
    }

    void preview(const ReportJob &job) override
    {
        QPrinter printer(QPrinter::HighResolution);
        applyPrinterSettings(job.printerSettings, printer);
        QPrintPreviewDialog dialog(&printer, QApplication::activeWindow());
        dialog.setWindowModality(Qt::NonModal);
        QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&job](QPrinter *target) {
            renderReport(job.definition, *reportRows(job.rows), *target, ReportRunOptions());
        });
        // The preview's Print runs the report again as a direct print, and its setup command is
        // the report's own printer setup, so both act on the settings that later runs use.
        auto *previewWidget = dialog.findChild<QPrintPreviewWidget *>();
        if (QAction *printAction = previewAction(dialog, "Print")) {
            QObject::disconnect(printAction, &QAction::triggered, &dialog, nullptr);
            QObject::connect(printAction, &QAction::triggered, &dialog, [this, &job] { print(job); });
        }
        if (QAction *setup = previewAction(dialog, "Page setup")) {
            QObject::disconnect(setup, &QAction::triggered, &dialog, nullptr);
            setup->setText(TQuickRep::PrinterSetupCaption);
            QObject::connect(setup, &QAction::triggered, &dialog, [this, &job, &printer, previewWidget] {
                printerSetup(job);
                applyPrinterSettings(job.printerSettings, printer);
                if (previewWidget)
                    previewWidget->updatePreview();
            });
        }
        if (QAction *fitPage = dialog.findChild<QAction *>(QStringLiteral("fitPageAction")))
            fitPage->trigger();
        else if (previewWidget)
            previewWidget->fitInView();

        // A nested loop rather than a modal exec keeps the program's other windows usable meanwhile.
        QEventLoop loop;
        QObject::connect(&dialog, &QDialog::finished, &loop, &QEventLoop::quit);
        dialog.setWindowState(Qt::WindowNoState);
        dialog.show();
        loop.exec();
    }

    void printerSetup(const ReportJob &job) override
    {
        QPrinter printer(QPrinter::HighResolution);
        applyPrinterSettings(job.printerSettings, printer);
        QPrintDialog dialog(&printer, QApplication::activeWindow());
        dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
        dialog.setOption(QAbstractPrintDialog::PrintToFile, false);
        dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
        dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
        if (dialog.exec() != QDialog::Accepted)
            return;
        takePrinterSettings(job.printerSettings, printer);
    }
};

} // namespace

extern "C" Q_DECL_EXPORT ReportPrinting *nosolex_report_printing()
{
    static PrintingSupport support;
    return &support;
}
