#pragma once

// A small banded report engine drawn with QPainter in millimetres: a title band on the first page,
// one detail band per row that grows with its word-wrapped stretching element, and a page footer
// that ends on the bottom margin of every page. It paints onto any QPagedPaintDevice (a QPrinter
// for the printer and the preview, a QPdfWriter or a PDF QPrinter in tests), so layout and
// pagination can be checked without a window.

#include <QDateTime>
#include <QFont>
#include <QList>
#include <QLocale>
#include <QMarginsF>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>

class QPagedPaintDevice;

// Where an element's text comes from.
enum class ReportContent
{
    Label,      // the element's fixed text
    DateTime,   // date and time of the run
    DetailNo,   // running row number, from 1
    PageNumber, // page number, from 1
    DataField,  // the row's value of the element's field
    Rectangle,  // a shape: black outline, white fill
};

struct ReportElement
{
    QString name;
    ReportContent content = ReportContent::Label;
    QString text; // Label: the text; DataField: the field's name
    QRectF box;   // millimetres from the band's top-left corner
    QFont font;   // point size resolved against the device
    bool centred = false;
    bool wordWrap = false;
    bool autoSize = false; // takes the width of its text from the left edge
    bool stretch = false;  // grows downwards with its wrapped text; the band grows with it
};

struct ReportBand
{
    QString name;
    qreal height = 0; // millimetres
    QList<ReportElement> elements;
};

// The rows a run walks; read one at a time so that nothing is copied. The count is asked again
// before every row because handling pending events between rows may change the list.
class ReportRows
{
public:
    virtual ~ReportRows() = default;
    virtual int count() const = 0;
    virtual QString field(int index, const QString &fieldName) const = 0;
};

// The rows of a run, asked for when a run starts; null, or a null answer, gives an empty report.
using ReportRowSource = std::function<std::unique_ptr<ReportRows>()>;

// What the source gives for a run, or no rows at all.
std::unique_ptr<ReportRows> reportRows(const ReportRowSource &source);

struct ReportDefinition
{
    QMarginsF margins; // millimetres
    ReportBand title;  // first page only
    ReportBand detail; // once per row
    ReportBand pageFooter;
    bool printIfEmpty = true;
};

struct ReportRunOptions
{
    QDateTime printedAt = QDateTime::currentDateTime();
    // Pages to paint, counted from 1; 0/0 paints all. Pages outside the range are laid out
    // (the numbering stays that of the whole report) but not painted.
    int firstPage = 0;
    int lastPage = 0;
    // False lays the report out (pages, rows) without opening a painter on the device.
    bool paint = true;
    // Called after each row; returning false stops the run before the next row.
    std::function<bool()> afterRow;
};

struct ReportRunResult
{
    int pages = 0;        // pages laid out
    int pagesPainted = 0; // pages sent to the device
    int rows = 0;         // detail bands printed
    bool cancelled = false;
};

// The date and time as the report prints them: the short date, a blank and the long time without
// a time zone; the blank and the time are left out at exactly midnight.
QString reportDateTimeText(const QDateTime &when, const QLocale &locale);

// "Times New Roman" where installed, otherwise Liberation Serif, which has the same metrics.
QString reportSerifFamily();

// Lays the report out over the rows and paints it on the device, whose page size and orientation
// it takes as they are. The painter is opened and closed here.
ReportRunResult renderReport(const ReportDefinition &definition, const ReportRows &rows,
                             QPagedPaintDevice &device, const ReportRunOptions &options = {});
