#pragma once

// The report's printer choices put on a print job and taken back from one, for the printing
// support (ui/print) and for programs that print themselves; both link Qt's printing support,
// which the windows do not.

#include "ui/ReportQuickRep.h"

#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>

static_assert(int(QPrinter::Auto) == ReportPrinterSettings::AutomaticPaperSource);
static_assert(int(QPrinter::DuplexNone) == ReportPrinterSettings::NoDuplex);

// The choices put on a print job, and taken back from one that a print dialog accepted.
inline void applyPrinterSettings(const ReportPrinterSettings &settings, QPrinter &printer)
{
    // A printer chosen earlier that has since gone away falls back to the default one.
    if (!settings.printerName.isEmpty() &&
        QPrinterInfo::availablePrinterNames().contains(settings.printerName))
        printer.setPrinterName(settings.printerName);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(settings.orientation);
    printer.setCopyCount(settings.copies);
    if (settings.firstPage > 0 || settings.lastPage > 0) {
        printer.setPrintRange(QPrinter::PageRange);
        printer.setFromTo(settings.firstPage, settings.lastPage);
    } else {
        printer.setPrintRange(QPrinter::AllPages);
        printer.setFromTo(0, 0);
    }
    printer.setPaperSource(QPrinter::PaperSource(settings.paperSource));
    printer.setDuplex(QPrinter::DuplexMode(settings.duplex));
}

inline void takePrinterSettings(ReportPrinterSettings &settings, const QPrinter &printer)
{
    settings.printerName = printer.printerName();
    settings.copies = printer.copyCount();
    settings.orientation = printer.pageLayout().orientation();
    if (printer.printRange() == QPrinter::PageRange) {
        settings.firstPage = printer.fromPage();
        settings.lastPage = printer.toPage();
    } else {
        settings.firstPage = 0;
        settings.lastPage = 0;
    }
    settings.paperSource = int(printer.paperSource());
    settings.duplex = int(printer.duplex());
}

inline void TQuickRep::ApplyPrinterSettings(QPrinter &printer) const
{
    applyPrinterSettings(PrinterSettings, printer);
}

inline void TQuickRep::TakePrinterSettings(const QPrinter &printer)
{
    takePrinterSettings(PrinterSettings, printer);
}
