#include "ui/DetailsRichEdit.h"

#include <QAbstractTextDocumentLayout>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <cmath>
#include <memory>

DetailsRichEdit::DetailsRichEdit(QWidget *parent) : QTextBrowser(parent)
{
    setFrameShape(QFrame::NoFrame);
    // Our own mouse rule decides when a link acts, so the browser must never navigate by itself;
    // links are not reachable from the keyboard because only a mouse click opens them.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard |
                            Qt::LinksAccessibleByMouse);
}

QTextCharFormat DetailsRichEdit::defaultCharFormat() const
{
    // An empty format shows the document's default font, which follows the widget's font.
    return QTextCharFormat();
}

void DetailsRichEdit::Clear()
{
    clear();
    document()->setModified(false);
    m_caretFormat = defaultCharFormat();
    checkContentHeight();
}

void DetailsRichEdit::SetCaretSize(int pointSize)
{
    m_caretFormat.setFontPointSize(pointSize);
}

void DetailsRichEdit::SetCaretBold(bool bold)
{
    m_caretFormat.setFontWeight(bold ? QFont::Bold : QFont::Normal);
    m_caretFormat.setFontItalic(false);
    m_caretFormat.setFontUnderline(false);
    m_caretFormat.setFontStrikeOut(false);
}

void DetailsRichEdit::AddLine(const QString &text)
{
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    // The block's own character format sizes an empty line, so it gets the caret attributes too.
    cursor.setBlockCharFormat(m_caretFormat);
    cursor.insertText(text, m_caretFormat);
    cursor.insertBlock(QTextBlockFormat(), defaultCharFormat());
    setTextCursor(cursor);
    m_caretFormat = defaultCharFormat();
    checkContentHeight();
}

int DetailsRichEdit::CaretPosition() const
{
    return textCursor().position();
}

int DetailsRichEdit::FindText(const QString &text, int start, int length)
{
    const QTextCursor found = document()->find(text, start, QTextDocument::FindCaseSensitively);
    if (found.isNull() || found.selectionEnd() > start + length)
        return -1;
    setTextCursor(found);
    ensureCursorVisible();
    return found.selectionStart();
}

void DetailsRichEdit::SetSelection(int start, int length)
{
    QTextCursor cursor(document());
    cursor.setPosition(start);
    cursor.setPosition(start + length, QTextCursor::KeepAnchor);
    setTextCursor(cursor);
}

void DetailsRichEdit::SetSelLink()
{
    QTextCursor cursor = textCursor();
    if (!cursor.hasSelection())
        return;
    QTextCharFormat link;
    link.setAnchor(true);
    link.setAnchorHref(cursor.selectedText());
    link.setFontUnderline(true);
    link.setForeground(palette().brush(QPalette::Link));
    cursor.mergeCharFormat(link);
}

DetailsRichEdit::LinkRange DetailsRichEdit::LinkAt(const QPoint &viewportPos) const
{
    const QPoint documentPos =
        viewportPos + QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
    const int position = document()->documentLayout()->hitTest(documentPos, Qt::ExactHit);
    if (position < 0)
        return {};
    const QTextBlock block = document()->findBlock(position);
    struct Piece
    {
        int start;
        QString text;
        QString href;
    };
    std::vector<Piece> pieces;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const QTextCharFormat format = fragment.charFormat();
        pieces.push_back(
            {fragment.position(), fragment.text(), format.isAnchor() ? format.anchorHref() : QString()});
    }
    for (size_t i = 0; i < pieces.size(); ++i) {
        const Piece &piece = pieces[i];
        if (position < piece.start || position >= piece.start + piece.text.size())
            continue;
        if (piece.href.isEmpty())
            return {};
        // The document may split one marked range into several fragments; join the neighbours.
        size_t first = i;
        while (first > 0 && pieces[first - 1].href == piece.href)
            --first;
        size_t last = i;
        while (last + 1 < pieces.size() && pieces[last + 1].href == piece.href)
            ++last;
        LinkRange range{pieces[first].start, {}};
        for (size_t k = first; k <= last; ++k)
            range.text += pieces[k].text;
        return range;
    }
    return {};
}

void DetailsRichEdit::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton)
        m_pressedLink = LinkAt(event->position().toPoint());
    QTextBrowser::mousePressEvent(event);
}

void DetailsRichEdit::mouseReleaseEvent(QMouseEvent *event)
{
    QTextBrowser::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton && event->button() != Qt::RightButton)
        return;
    const LinkRange pressed = m_pressedLink;
    m_pressedLink = {};
    if (pressed.start >= 0 && LinkAt(event->position().toPoint()) == pressed)
        emit URLClick(pressed.text, event->button());
}

void DetailsRichEdit::contextMenuEvent(QContextMenuEvent *event)
{
    // A right click on a link opens it, so no menu may take the button's release away there.
    if (event->reason() == QContextMenuEvent::Mouse && LinkAt(event->pos()).start >= 0) {
        event->accept();
        return;
    }
    QTextBrowser::contextMenuEvent(event);
}

void DetailsRichEdit::resizeEvent(QResizeEvent *event)
{
    QTextBrowser::resizeEvent(event);
    checkContentHeight();
    // A vertical scroll bar narrows the text, which may then need the bar even where the text
    // fits the new height at the full width; the view keeps such a bar, so ask it once more.
    if (verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded && verticalScrollBar()->isVisibleTo(this) &&
        m_contentHeight <= height()) {
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    }
}

void DetailsRichEdit::checkContentHeight()
{
    // Laid out on a copy at the width the view has without a vertical scroll bar: the live layout
    // may be narrowed by a scroll bar that the fitted height will make disappear, and a window
    // that has never been shown has not laid its view out at all.
    const int frame = frameWidth();
    const int textWidth = width() - 2 * frame;
    std::unique_ptr<QTextDocument> copy(document()->clone());
    copy->setDefaultFont(document()->defaultFont());
    copy->setDefaultTextOption(document()->defaultTextOption());
    copy->setDocumentMargin(document()->documentMargin());
    copy->setTextWidth(textWidth);
    const int height = int(std::ceil(copy->size().height())) + 2 * frame;
    if (height == m_contentHeight)
        return;
    m_contentHeight = height;
    emit ResizeRequest(QRect(0, 0, width(), height));
}
