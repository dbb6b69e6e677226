#include "ui/ReportQuickRep.h"

#include "ui/ReportPrinting.h"

TQuickRep::TQuickRep(QObject *parent) : QObject(parent) {}

// Runs the report: Render paints it straight onto a device, while Print, Preview and PrinterSetup
// hand the printing support, loaded at the first call, a job made of this report's members.
ReportRunResult TQuickRep::Render(QPagedPaintDevice &device, const ReportRunOptions &options) const
{
    return renderReport(Definition, *reportRows(RowSource), device, options);
}

void TQuickRep::Print()
{
    // The job refers to PrinterSettings, so a printer setup's choices stay with this report.
    reportPrinting().print({Definition, PrinterSettings, RowSource});
}

void TQuickRep::Preview()
{
    reportPrinting().preview({Definition, PrinterSettings, RowSource});
}

void TQuickRep::PrinterSetup()
{
    reportPrinting().printerSetup({Definition, PrinterSettings, RowSource});
}
