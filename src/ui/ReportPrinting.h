#pragma once

struct ReportJob;

// What a report does with a printer: print, preview and printer setup. Qt's printing support
// (QtPrintSupport, and through it the printing system's libraries) is loaded only when the user
// first prints, previews or sets up the printer, never at start: the operations live in a module
// of their own, nosolex-print.so beside the program file (ui/print), which the program loads then.
// They see the report's job alone, plain data, and nothing of the program's classes.
class ReportPrinting
{
public:
    virtual ~ReportPrinting() = default;
    // TQuickRep::Print, Preview and PrinterSetup.
    virtual void print(const ReportJob &job) = 0;
    virtual void preview(const ReportJob &job) = 0;
    virtual void printerSetup(const ReportJob &job) = 0;
};

// The module's file name, and its one entry point: a function without arguments that returns the
// module's ReportPrinting, which lives as long as the process.
inline constexpr const char *ReportPrintingModule = "nosolex-print.so";
inline constexpr const char *ReportPrintingEntry = "nosolex_report_printing";

// The printing support, loaded from beside the program file at the first call. Throws AppError,
// naming the module and the loader's reason, when it cannot be loaded.
ReportPrinting &reportPrinting();
