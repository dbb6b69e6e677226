#pragma once

#include "ui/ReportEngine.h"

#include <QObject>
#include <QPageLayout>

class QPrinter;

// The printer choices a report keeps from one printer setup to the next run, for as long as the
// program runs; nothing is stored.
struct ReportPrinterSettings
{
    QString printerName; // empty: the system's default printer
    int copies = 1;
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    int firstPage = 0; // 0/0: all pages
    int lastPage = 0;
    // A QPrinter::PaperSource and a QPrinter::DuplexMode, by their numbers: the windows do not
    // load Qt's printing support (ui/ReportPrinting.h).
    static constexpr int AutomaticPaperSource = 6; // QPrinter::Auto
    static constexpr int NoDuplex = 0;             // QPrinter::DuplexNone
    int paperSource = AutomaticPaperSource;
    int duplex = NoDuplex;
};

// What a run of a report is made of: its definition, the printer choices, which a printer setup
// changes, and its rows. The printing support (ui/ReportPrinting.h) works on this alone.
struct ReportJob
{
    const ReportDefinition &definition;
    ReportPrinterSettings &printerSettings;
    const ReportRowSource &rows;
};

// A report definition with its three operations: print directly, preview and printer setup. They
// run in the printing support, which the program loads when it first prints (ui/ReportPrinting.h).
class TQuickRep final : public QObject
{
    Q_OBJECT
public:
    explicit TQuickRep(QObject *parent = nullptr);

    ReportDefinition Definition;
    ReportPrinterSettings PrinterSettings;
    ReportRowSource RowSource;

    // Sends the report to the printer of PrinterSettings with a progress window that can cancel;
    // without any printer installed it does nothing and says nothing.
    void Print();
    // Shows the report in a preview window; returns when that window is closed.
    void Preview();
    // The system print dialog over PrinterSettings; OK keeps the choices, Cancel changes nothing.
    void PrinterSetup();
    // The command's caption wherever the user reaches it: the main window's button, the preview.
    static constexpr QLatin1String PrinterSetupCaption{"Setare imprimanta"};

    // Lays out and paints one run on the device as it is set up.
    ReportRunResult Render(QPagedPaintDevice &device, const ReportRunOptions &options = {}) const;

    // Copies PrinterSettings onto a print job, and back from one that a print dialog accepted;
    // defined in ui/ReportPrinterSettings.h, for code that links Qt's printing support.
    void ApplyPrinterSettings(QPrinter &printer) const;
    void TakePrinterSettings(const QPrinter &printer);
};
