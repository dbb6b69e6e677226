/*
 * Lays out and paints a banded report: renderReport clears the device's margins, then one
 * ReportPainter walks the rows once, starting pages, placing the title, one detail band per row
 * and the footer at a fixed height on each page. Heights and the running y stay in millimetres and
 * become device pixels only when drawn. Pages are counted for every page laid out, but painted
 * only inside the options' range, so a partial print keeps the whole report's numbering. The
 * painter opens on the first visible page, and each further visible page calls newPage.
 */
#include "ui/ReportEngine.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QLocale>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QRegularExpression>

#include <algorithm>

QString reportDateTimeText(const QDateTime &when, const QLocale &locale)
{
    QString text = locale.toString(when.date(), QLocale::ShortFormat);
    const QTime time = when.time();
    if (time.hour() == 0 && time.minute() == 0 && time.second() == 0)
        return text;
    // Qt's long time format carries the time zone, which the printed list never showed.
    static const QRegularExpression zone(QStringLiteral("\\s*\\bt+\\b\\s*"));
    QString format = locale.timeFormat(QLocale::LongFormat);
    // For a format "HH:mm:ss t" the pattern removes " t", leaving "HH:mm:ss"; trimmed drops any
    // blank left at either end.
    format.remove(zone);
    return text + QLatin1Char(' ') + locale.toString(time, format.trimmed());
}

QString reportSerifFamily()
{
    // Decided once per process, so a font installed later is not seen.
    static const QString family = QFontDatabase::hasFamily(QStringLiteral("Times New Roman"))
                                      ? QStringLiteral("Times New Roman")
                                      : QStringLiteral("Liberation Serif");
    return family;
}

namespace {

class NoRows final : public ReportRows
{
public:
    int count() const override { return 0; }
    QString field(int, const QString &) const override { return {}; }
};

} // namespace

std::unique_ptr<ReportRows> reportRows(const ReportRowSource &source)
{
    // A null source and a source that answers null both end as NoRows, so the caller always gets
    // an object to walk.
    std::unique_ptr<ReportRows> rows = source ? source() : nullptr;
    if (!rows)
        rows = std::make_unique<NoRows>();
    return rows;
}

namespace {

// One run over one device: converts millimetres to device pixels and keeps the page state.
class ReportPainter final
{
public:
    // Logical DPI divided by 25.4 gives pixels per millimetre: at 1200 dpi about 47.24.
    ReportPainter(const ReportDefinition &definition, const ReportRows &rows, QPagedPaintDevice &device,
                  const ReportRunOptions &options)
        : m_definition(definition), m_rows(rows), m_device(device), m_options(options),
          m_pxPerMmX(device.logicalDpiX() / 25.4), m_pxPerMmY(device.logicalDpiY() / 25.4),
          m_dateTime(reportDateTimeText(options.printedAt, QLocale::system()))
    {
        const QRectF paper = device.pageLayout().fullRect(QPageLayout::Millimeter);
        // Footer top in millimetres from the paper's top: on A4, 297 mm, with a 10 mm bottom
        // margin and a 10.58 mm footer it is 276.42.
        m_footerTop = paper.height() - definition.margins.bottom() - definition.pageFooter.height;
        // The DataField names in element order; each row's values are built in this order, and
        // stretchExtra and printBand count through the DataField elements in the same order to
        // pair them up.
        for (const ReportElement &element : definition.detail.elements)
            if (element.content == ReportContent::DataField)
                m_detailFields.append(element.text);
    }

    ReportRunResult run()
    {
        startPage();
        printBand(m_definition.title, m_y, {}, 0);
        m_y += m_definition.title.height;
        bool bandOnPage = false;
        for (int index = 0; index < m_rows.count(); ++index) {
            QStringList values;
            values.reserve(m_detailFields.size());
            for (const QString &field : std::as_const(m_detailFields))
                values.append(m_rows.field(index, field));
            const qreal extra = stretchExtra(m_definition.detail, values);
            // The check below allows 1e-6 mm so that a band ending exactly at the footer's top
            // still stays on the page.
            const qreal height = m_definition.detail.height + extra;
            // A band taller than a whole page still goes on a fresh page rather than looping.
            if (m_y + height > m_footerTop + 1e-6 && bandOnPage) {
                closePage();
                startPage();
            }
            ++m_result.rows;
            // The number is the count of rows printed so far, so the first row prints 1.
            printBand(m_definition.detail, m_y, values, extra, QString::number(m_result.rows));
            m_y += height;
            bandOnPage = true;
            // afterRow runs once the row is counted and printed, so a cancelled run still reports
            // that row.
            if (m_options.afterRow && !m_options.afterRow()) {
                m_result.cancelled = true;
                break;
            }
        }
        // With no rows, one band of blank values is printed under the title, so an empty report
        // still shows its columns' layout.
        if (m_result.rows == 0 && !m_result.cancelled && m_definition.printIfEmpty) {
            // The blank row carries no number: there is no row to count.
            const QStringList blanks(m_detailFields.size(), QString());
            printBand(m_definition.detail, m_y, blanks, 0, QString());
            m_y += m_definition.detail.height;
        }
        closePage();
        if (m_painter.isActive())
            m_painter.end();
        return m_result;
    }

private:
    bool pageVisible(int page) const
    {
        if (!m_options.paint)
            return false;
        if (m_options.firstPage <= 0 && m_options.lastPage <= 0)
            return true;
        // firstPage 3 with lastPage 0 paints page 3 onwards; firstPage 0 with lastPage 2 paints
        // pages 1 and 2.
        return page >= std::max(1, m_options.firstPage) &&
               (m_options.lastPage <= 0 || page <= m_options.lastPage);
    }

    void startPage()
    {
        ++m_result.pages;
        m_visible = pageVisible(m_result.pages);
        m_y = m_definition.margins.top();
        if (!m_visible)
            return;
        if (!m_painter.isActive()) {
            // A failed begin leaves this page unpainted and out of pagesPainted; the next visible
            // page tries begin again.
            if (!m_painter.begin(&m_device)) {
                m_visible = false;
                return;
            }
        } else {
            m_device.newPage();
        }
        ++m_result.pagesPainted;
    }

    // Drawn at m_footerTop whatever m_y is, so the footer always ends on the bottom margin.
    void closePage() { printBand(m_definition.pageFooter, m_footerTop, {}, 0); }

    QRectF toDevice(const QRectF &mm) const
    {
        return QRectF(mm.x() * m_pxPerMmX, mm.y() * m_pxPerMmY, mm.width() * m_pxPerMmX,
                      mm.height() * m_pxPerMmY);
    }

    // Extra height in millimetres that the band's stretching element needs beyond its first line.
    qreal stretchExtra(const ReportBand &band, const QStringList &values) const
    {
        qreal extra = 0;
        int valueIndex = 0;
        for (const ReportElement &element : band.elements) {
            if (element.content != ReportContent::DataField)
                continue;
            // values holds one entry per DataField element, in the same order as this loop meets
            // them.
            const QString &value = values.at(valueIndex++);
            if (!element.stretch || value.isEmpty())
                continue;
            const QFontMetricsF metrics(element.font, &m_device);
            const qreal width = element.box.width() * m_pxPerMmX;
            const QRectF needed = metrics.boundingRect(QRectF(0, 0, width, 1e9), Qt::TextWordWrap, value);
            // Metrics and width are in device pixels; three lines at 66 px spacing with 47.24 px
            // per mm add 2 × 66 / 47.24 ≈ 2.79 mm.
            const int lines = std::max(1, qRound(needed.height() / metrics.lineSpacing()));
            extra = std::max(extra, (lines - 1) * metrics.lineSpacing() / m_pxPerMmY);
        }
        return extra;
    }

    void printBand(const ReportBand &band, qreal top, const QStringList &values, qreal extra,
                   const QString &detailNo = {})
    {
        if (!m_visible)
            return;
        const QPointF origin(m_definition.margins.left(), top);
        int valueIndex = 0;
        for (const ReportElement &element : band.elements) {
            QRectF box = element.box.translated(origin);
            QString text;
            switch (element.content) {
            case ReportContent::Rectangle:
                m_painter.setPen(QPen(Qt::black, 0.2 * m_pxPerMmY));
                m_painter.setBrush(Qt::white);
                m_painter.drawRect(toDevice(box));
                continue;
            case ReportContent::Label:
                text = element.text;
                break;
            case ReportContent::DateTime:
                text = m_dateTime;
                break;
            case ReportContent::DetailNo:
                text = detailNo;
                break;
            case ReportContent::PageNumber:
                text = QString::number(m_result.pages);
                break;
            case ReportContent::DataField:
                // value gives an empty string where a band has more DataField elements than
                // values, such as the title and footer bands.
                text = values.value(valueIndex++);
                break;
            }
            // Empty texts draw nothing: the blank row of an empty report and its unnumbered
            // DetailNo.
            if (text.isEmpty())
                continue;
            int flags = (element.centred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop;
            if (element.wordWrap)
                flags |= Qt::TextWordWrap;
            if (element.autoSize)
                flags |= Qt::TextDontClip;
            // Every stretching element grows by the band's single extra, the largest any of them
            // needed.
            if (element.stretch)
                box.setHeight(box.height() + extra);
            m_painter.setFont(element.font);
            m_painter.setPen(Qt::black);
            m_painter.drawText(toDevice(box), flags, text);
        }
    }

    const ReportDefinition &m_definition;
    const ReportRows &m_rows;
    QPagedPaintDevice &m_device;
    const ReportRunOptions &m_options;
    const qreal m_pxPerMmX;
    const qreal m_pxPerMmY;
    const QString m_dateTime;
    QStringList m_detailFields;
    QPainter m_painter;
    ReportRunResult m_result;
    qreal m_footerTop = 0;
    qreal m_y = 0;
    bool m_visible = false;
};

} // namespace

ReportRunResult renderReport(const ReportDefinition &definition, const ReportRows &rows,
                             QPagedPaintDevice &device, const ReportRunOptions &options)
{
    // Band positions are measured from the paper's edge, so the device must not add margins: a
    // printer paints on the whole sheet (what QPrinter::setFullPage does, here without the printing
    // support), any other device loses its margins.
    if (device.devType() == QInternal::Printer) {
        QPageLayout layout = device.pageLayout();
        layout.setMode(QPageLayout::FullPageMode);
        device.setPageLayout(layout);
    } else {
        device.setPageMargins(QMarginsF(0, 0, 0, 0));
    }
    return ReportPainter(definition, rows, device, options).run();
}
