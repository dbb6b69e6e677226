/*
 * Paints cells whose search marks are non-empty by hand, laying the text out with QTextLayout so
 * marked ranges are bold; cells without marks use the standard painting. Both paths and the tip
 * check share initStyleOption, which drops the focus state, so no focus frame is drawn. A tooltip
 * shows only when the plain text does not fit.
 */
#include "ui/CellDelegate.h"

#include "ui/DiseaseListModel.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>
#include <QToolTip>

namespace {

// The text laid out on one line with the marked words in bold.
void layOutMarked(QTextLayout &layout, const QString &text, const QVariantList &marks)
{
    // Each mark is a QPoint holding start in x and length in y.
    QList<QTextLayout::FormatRange> formats;
    for (const QVariant &mark : marks) {
        const QPoint range = mark.toPoint();
        if (range.x() >= text.size())
            continue;
        QTextLayout::FormatRange format;
        format.start = range.x();
        // Clamped to the text's end: for 10 characters and mark (7, 5) the bold run is 3 long.
        format.length = std::min(range.y(), int(text.size()) - range.x());
        format.format.setFontWeight(QFont::Bold);
        formats.append(format);
    }
    layout.setText(text);
    layout.setFormats(formats);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(1e6);
    layout.endLayout();
}

} // namespace

void TCellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const
{
    const QVariantList marks = index.data(DiseaseListModel::MarksRole).toList();
    if (marks.isEmpty()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget *widget = opt.widget;
    const QStyle *style = widget ? widget->style() : QApplication::style();
    const QString text = opt.text;
    // The background, the selection and the focus as any cell; the text on top of them.
    opt.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    QRect rect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget);
    // The same inset helpEvent uses to decide whether the text fits.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    rect.adjust(margin, 0, -margin, 0);

    QTextLayout layout(QString(), opt.font);
    layOutMarked(layout, text, marks);
    if (layout.lineAt(0).naturalTextWidth() > rect.width()) {
        // Cut off as the other cells are, with an ellipsis where the room ends.
        const QString ellipsis(QChar(0x2026));
        // Leaves room for the ellipsis with some slack: width 100 and ellipsis 8 give 90.4; the
        // marks are applied again against the shortened text.
        const qreal room = rect.width() - QFontMetricsF(opt.font).horizontalAdvance(ellipsis) * 1.2;
        const int cut = layout.lineAt(0).xToCursor(std::max<qreal>(room, 0), QTextLine::CursorOnCharacter);
        layOutMarked(layout, text.left(cut) + ellipsis, marks);
    }
    const QTextLine line = layout.lineAt(0);
    painter->save();
    const bool selected = opt.state & QStyle::State_Selected;
    const QPalette::ColorGroup group =
        opt.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
    painter->setPen(opt.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
    // Keeps a long bold run from drawing past the text rectangle.
    painter->setClipRect(rect);
    line.draw(painter, QPointF(rect.left(), rect.top() + (rect.height() - line.height()) / 2));
    painter->restore();
}

void TCellDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    option->state &= ~QStyle::State_HasFocus;
}

bool TCellDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                              const QModelIndex &index)
{
    if (event->type() == QEvent::ToolTip && index.isValid()) {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QStyle *style = view->style();
        const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, view);
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
        // The text fits inside both margins, so any showing tip is hidden and the event counts as
        // handled.
        if (opt.fontMetrics.horizontalAdvance(opt.text) <= textRect.width() - 2 * margin) {
            QToolTip::hideText();
            return true;
        }
    }
    // Otherwise the base delegate shows the tip as usual.
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}
