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

inline void TQuickRep::ApplyPrinterSettings(QPrinter &printer) const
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
    printer.setPaperSource(QPrinter::PaperSource(PrinterSettings.paperSource));
    printer.setDuplex(QPrinter::DuplexMode(PrinterSettings.duplex));
}

inline void TQuickRep::TakePrinterSettings(const QPrinter &printer)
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
    PrinterSettings.paperSource = int(printer.paperSource());
    PrinterSettings.duplex = int(printer.duplex());
}
