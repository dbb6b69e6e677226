#include "ui/ReportQuickRep.h"

#include "ui/ReportPrinting.h"

namespace {

class NoRows final : public ReportRows
{
public:
    int count() const override { return 0; }
    QString field(int, const QString &) const override { return {}; }
};

} // namespace

TQuickRep::TQuickRep(QObject *parent) : QObject(parent) {}

ReportRunResult TQuickRep::Render(QPagedPaintDevice &device, const ReportRunOptions &options) const
{
    std::unique_ptr<ReportRows> rows = RowSource ? RowSource() : nullptr;
    if (!rows)
        rows = std::make_unique<NoRows>();
    return renderReport(Definition, *rows, device, options);
}

void TQuickRep::Print()
{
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
