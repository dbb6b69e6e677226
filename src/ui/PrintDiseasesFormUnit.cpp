#include "ui/PrintDiseasesFormUnit.h"

#include "data/MainDataModuleUnit.h"

TPrintDiseasesForm *PrintDiseasesForm = nullptr;

namespace {

// The list's rows that the record filter accepts, read in place in list order.
class AcceptedRows final : public ReportRows
{
public:
    explicit AcceptedRows(const FbDataSet &dataSet) : m_dataSet(dataSet) {}

    int count() const override { return m_dataSet.acceptedCount(); }
    QString field(int index, const QString &fieldName) const override
    {
        return m_dataSet.text(m_dataSet.acceptedRow(index), column(fieldName));
    }

private:
    int column(const QString &fieldName) const
    {
        for (const auto &[name, column] : m_columns)
            if (name == fieldName)
                return column;
        m_columns.emplace_back(fieldName, m_dataSet.fieldIndex(fieldName));
        return m_columns.back().second;
    }

    const FbDataSet &m_dataSet;
    mutable std::vector<std::pair<QString, int>> m_columns;
};

QFont serif(qreal points, bool bold = false)
{
    QFont font(reportSerifFamily());
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

ReportElement label(const char *name, const QString &text, QRectF box, const QFont &font)
{
    ReportElement element;
    element.name = QLatin1String(name);
    element.text = text;
    element.box = box;
    element.font = font;
    element.autoSize = true;
    return element;
}

ReportElement rule(const char *name, QRectF box)
{
    ReportElement element;
    element.name = QLatin1String(name);
    element.content = ReportContent::Rectangle;
    element.box = box;
    return element;
}

ReportElement field(const char *name, ReportContent content, QRectF box, const QFont &font, bool autoSize)
{
    ReportElement element;
    element.name = QLatin1String(name);
    element.content = content;
    element.box = box;
    element.font = font;
    element.autoSize = autoSize;
    return element;
}

ReportDefinition diseaseListDefinition()
{
    const QFont reportFont = serif(14);
    ReportDefinition report;
    report.margins = QMarginsF(10.00125, 10.00125, 10.00125, 10.00125);
    report.printIfEmpty = true;

    report.title.name = QStringLiteral("TitleBand1");
    report.title.height = 57.88;
    ReportElement title =
        label("QRLabel1",
              QStringLiteral("Lista maladiilor conform Clasificatorului Interna\u0163ional al Maladiilor"),
              {62.18, 20.51, 83.67, 20.51}, serif(16, true));
    title.autoSize = false;
    title.centred = true;
    title.wordWrap = true;
    report.title.elements = {
        title,
        label("QRLabel2", QStringLiteral("Nr."), {1.32, 51.26, 7.28, 5.95}, serif(14, true)),
        label("QRLabel3", QStringLiteral("Cod"), {19.84, 51.26, 9.26, 5.95}, serif(14, true)),
        label("QRLabel4", QStringLiteral("Denumirea maladiei"), {43.66, 51.26, 43.66, 5.95}, serif(14, true)),
        rule("QRShape1", {0.33, 57.55, 189.18, 0.33}),
        field("QRSysData2", ReportContent::DateTime, {161.40, 1.32, 16.87, 5.62}, serif(10), true),
    };

    report.detail.name = QStringLiteral("DetailBand1");
    report.detail.height = 7.94;
    ReportElement code =
        field("QRDBText2", ReportContent::DataField, {19.84, 1.32, 22.82, 5.62}, reportFont, false);
    code.text = QStringLiteral("COMPLETE_CODE");
    code.wordWrap = true;
    ReportElement name =
        field("QRDBText1", ReportContent::DataField, {43.66, 1.32, 148.50, 5.62}, reportFont, false);
    name.text = QStringLiteral("NAME");
    name.wordWrap = true;
    name.stretch = true;
    report.detail.elements = {
        field("QRSysData1", ReportContent::DetailNo, {1.32, 1.32, 17.53, 5.62}, reportFont, false),
        code,
        name,
    };

    report.pageFooter.name = QStringLiteral("PageFooterBand1");
    report.pageFooter.height = 10.58;
    report.pageFooter.elements = {
        rule("QRShape2", {0.33, 0.00, 189.18, 0.33}),
        label("QRLabel5", QStringLiteral("Pagina:"), {161.40, 2.65, 11.58, 5.62}, serif(12)),
        field("QRSysData3", ReportContent::PageNumber, {174.63, 2.65, 12.90, 5.62}, serif(12), true),
    };
    return report;
}

} // namespace

TPrintDiseasesForm::TPrintDiseasesForm(QObject *parent) : QObject(parent)
{
    QuickRep1.Definition = diseaseListDefinition();
    // The data module comes into being after this form, so the list is looked up at every run.
    QuickRep1.RowSource = []() -> std::unique_ptr<ReportRows> {
        if (!MainDataModule)
            return nullptr;
        return std::make_unique<AcceptedRows>(MainDataModule->Query);
    };
}
