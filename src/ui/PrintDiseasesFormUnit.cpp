#include "ui/PrintDiseasesFormUnit.h"

#include "data/DatabaseContract.h"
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

ReportElement element(const char *name, ReportContent content, QRectF box, const QFont &font = {})
{
    ReportElement element;
    element.name = QLatin1String(name);
    element.content = content;
    element.box = box;
    element.font = font;
    return element;
}

// Text that takes the width it needs from its left edge: a label, or the run's date or page number.
ReportElement sized(const char *name, ReportContent content, QRectF box, const QFont &font,
                    const QString &text = {})
{
    ReportElement sized = element(name, content, box, font);
    sized.text = text;
    sized.autoSize = true;
    return sized;
}

// The list's columns, left to right: the heading that the title band prints over each, and what
// the detail band prints under it for every row. Millimetres from the left margin.
struct PrintedColumn
{
    const char *headingName;
    const char *heading;
    qreal headingWidth;
    const char *valueName;
    ReportContent value; // DetailNo or DataField
    const char *field;   // DataField: the list's column
    qreal left;
    qreal width;
    bool wordWrap;
    bool stretch; // grows downwards with its wrapped text, and the row with it
};

constexpr PrintedColumn PrintedColumns[] = {
    {"NumberHeading", "Nr.", 7.28, "RowNumberData", ReportContent::DetailNo, nullptr, 1.32, 17.53, false,
     false},
    {"CodeHeading", "Cod", 9.26, "CodeField", ReportContent::DataField, DatabaseContract::CodeColumn.data(),
     19.84, 22.82, true, false},
    {"NameHeading", "Denumirea maladiei", 43.66, "NameField", ReportContent::DataField,
     DatabaseContract::NameColumn.data(), 43.66, 148.50, true, true},
};

ReportBand titleBand()
{
    ReportBand band;
    band.name = QStringLiteral("TitleBand");
    band.height = 57.88;
    ReportElement title =
        element("TitleLabel", ReportContent::Label, {62.18, 20.51, 83.67, 20.51}, serif(16, true));
    title.text = QStringLiteral("Lista maladiilor conform Clasificatorului Interna\u0163ional al Maladiilor");
    title.centred = true;
    title.wordWrap = true;
    band.elements = {title};
    for (const PrintedColumn &column : PrintedColumns)
        band.elements.append(sized(column.headingName, ReportContent::Label,
                                   {column.left, 51.26, column.headingWidth, 5.95}, serif(14, true),
                                   QString::fromUtf8(column.heading)));
    band.elements.append(element("HeadingRule", ReportContent::Rectangle, {0.33, 57.55, 189.18, 0.33}));
    band.elements.append(
        sized("PrintedAtData", ReportContent::DateTime, {161.40, 1.32, 16.87, 5.62}, serif(10)));
    return band;
}

ReportBand detailBand()
{
    ReportBand band;
    band.name = QStringLiteral("DetailBand");
    band.height = 7.94;
    for (const PrintedColumn &column : PrintedColumns) {
        ReportElement value =
            element(column.valueName, column.value, {column.left, 1.32, column.width, 5.62}, serif(14));
        value.text = QLatin1String(column.field);
        value.wordWrap = column.wordWrap;
        value.stretch = column.stretch;
        band.elements.append(value);
    }
    return band;
}

ReportBand pageFooterBand()
{
    ReportBand band;
    band.name = QStringLiteral("PageFooterBand");
    band.height = 10.58;
    band.elements = {
        element("FooterRule", ReportContent::Rectangle, {0.33, 0.00, 189.18, 0.33}),
        sized("PageLabel", ReportContent::Label, {161.40, 2.65, 11.58, 5.62}, serif(12),
              QStringLiteral("Pagina:")),
        sized("PageNumberData", ReportContent::PageNumber, {174.63, 2.65, 12.90, 5.62}, serif(12)),
    };
    return band;
}

ReportDefinition diseaseListDefinition()
{
    ReportDefinition report;
    report.margins = QMarginsF(10.00125, 10.00125, 10.00125, 10.00125);
    report.printIfEmpty = true;
    report.title = titleBand();
    report.detail = detailBand();
    report.pageFooter = pageFooterBand();
    return report;
}

} // namespace

TPrintDiseasesForm::TPrintDiseasesForm(QObject *parent) : QObject(parent)
{
    DiseaseListReport.Definition = diseaseListDefinition();
    // The data module comes into being after this form, so the list is looked up at every run.
    DiseaseListReport.RowSource = []() -> std::unique_ptr<ReportRows> {
        if (!MainDataModule)
            return nullptr;
        return std::make_unique<AcceptedRows>(MainDataModule->Query);
    };
}
