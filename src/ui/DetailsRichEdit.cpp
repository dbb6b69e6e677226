#include "ui/DetailsRichEdit.h"

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <cmath>
#include <memory>

namespace {

// One link of the view, as assistive technology sees it: a link that can be focused and pressed.
class DetailsLinkAccessible final : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    DetailsLinkAccessible(DetailsRichEdit *edit, int index) : m_edit(edit), m_index(index) {}

    bool isValid() const override { return m_edit && m_index < m_edit->Links().size(); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_edit ? m_edit->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_edit); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        if (t == QAccessible::Name || t == QAccessible::Value)
            return m_edit->Links().at(m_index).text;
        // A reference to a code the WHO moved says which code the notes named.
        if (t == QAccessible::Description)
            return m_edit->LinkFormat(m_index).toolTip();
        return {};
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        if (!isValid())
            return {};
        const DetailsRichEdit::LinkRange link = m_edit->Links().at(m_index);
        QTextCursor cursor(m_edit->document());
        cursor.setPosition(link.start);
        QRect area = m_edit->cursorRect(cursor);
        cursor.setPosition(link.start + int(link.text.size()));
        area = area.united(m_edit->cursorRect(cursor));
        return QRect(m_edit->viewport()->mapToGlobal(area.topLeft()), area.size());
    }
    QAccessible::Role role() const override { return QAccessible::Link; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.focusable = true;
        state.linked = true;
        state.focused = m_edit && m_edit->hasFocus() && m_edit->SelectedLink() == m_index;
        state.invisible = !m_edit || !m_edit->isVisible();
        // A link that opens and folds a section of the text.
        if (isValid()) {
            const QVariant expanded = m_edit->LinkFormat(m_index).property(DetailsRichEdit::ExpandedProperty);
            if (expanded.isValid()) {
                state.expandable = true;
                state.expanded = expanded.toBool();
                state.collapsed = !expanded.toBool();
            }
        }
        return state;
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this)
                                                    : nullptr;
    }

    QStringList actionNames() const override { return {pressAction(), setFocusAction()}; }
    void doAction(const QString &name) override
    {
        if (!m_edit)
            return;
        if (name == pressAction())
            m_edit->OpenLink(m_index);
        else if (name == setFocusAction())
            m_edit->SelectLink(m_index);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    QPointer<DetailsRichEdit> m_edit;
    int m_index;
};

// The view as assistive technology sees it: named by its text above the links, with the links as
// its children.
class DetailsRichEditAccessible final : public QAccessibleWidget
{
public:
    explicit DetailsRichEditAccessible(DetailsRichEdit *edit)
        : QAccessibleWidget(edit, QAccessible::StaticText)
    {
    }
    ~DetailsRichEditAccessible() override
    {
        for (QAccessibleInterface *link : std::as_const(m_links))
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(link));
    }

    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Name && t != QAccessible::Description)
            return QAccessibleWidget::text(t);
        // The name: the name and the code under their headings; the description: what follows the
        // link line, a code's notes. The link line is read as the links.
        QStringList lines;
        const QTextDocument *document = edit()->document();
        const QList<DetailsRichEdit::LinkRange> links = edit()->Links();
        bool after = false;
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            if (!after && !links.isEmpty() && block.contains(links.first().start)) {
                if (t == QAccessible::Name)
                    break;
                after = true;
                continue;
            }
            if ((t == QAccessible::Name || after) && !block.text().isEmpty())
                lines.append(block.text());
        }
        return lines.join(u'\n');
    }
    int childCount() const override { return int(edit()->Links().size()); }
    QAccessibleInterface *child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        while (m_links.size() <= index) {
            auto *link = new DetailsLinkAccessible(edit(), int(m_links.size()));
            QAccessible::registerAccessibleInterface(link);
            m_links.append(link);
        }
        return m_links.at(index);
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        for (int i = 0; i < m_links.size(); ++i) {
            if (m_links.at(i) == child)
                return i;
        }
        return -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        for (int i = 0; i < childCount(); ++i) {
            if (QAccessibleInterface *link = child(i); link->rect().contains(x, y))
                return link;
        }
        return nullptr;
    }

private:
    DetailsRichEdit *edit() const { return static_cast<DetailsRichEdit *>(widget()); }

    mutable QList<QAccessibleInterface *> m_links;
};

QAccessibleInterface *detailsAccessibleFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("DetailsRichEdit") && object && object->isWidgetType())
        return new DetailsRichEditAccessible(static_cast<DetailsRichEdit *>(object));
    return nullptr;
}

} // namespace

DetailsRichEdit::DetailsRichEdit(QWidget *parent) : QTextBrowser(parent)
{
    setFrameShape(QFrame::NoFrame);
    // Our own mouse rule decides when a link acts, so the browser must never navigate by itself;
    // links are not reachable from the keyboard because only a mouse click opens them.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    // Tab and Shift+Tab select the links in turn; Enter or Space then opens the selected one.
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard |
                            Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // Any change of the text, its formats included, may change its links.
    connect(document(), &QTextDocument::contentsChange, this, [this] { m_linksKnown = false; });
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(detailsAccessibleFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    // A screen reader hears of the link that the keyboard has just selected.
    connect(this, &QTextEdit::cursorPositionChanged, this, [this] {
        const int link = SelectedLink();
        if (link < 0 || !hasFocus() || !QAccessible::isActive())
            return;
        QAccessibleInterface *self = QAccessible::queryAccessibleInterface(this);
        if (QAccessibleInterface *child = self ? self->child(link) : nullptr) {
            QAccessibleEvent event(child, QAccessible::Focus);
            QAccessible::updateAccessibility(&event);
        }
    });
}

const QList<DetailsRichEdit::LinkRange> &DetailsRichEdit::Links() const
{
    // Asked for every link by assistive technology, and at every key that moves the caret.
    if (m_linksKnown)
        return m_links;
    QList<LinkRange> &links = m_links;
    links.clear();
    QString href;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        href.clear();
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            const QString fragmentHref = format.isAnchor() ? format.anchorHref() : QString();
            if (fragmentHref.isEmpty()) {
                href.clear();
                continue;
            }
            // The document may split one marked range into several fragments; join the neighbours.
            if (fragmentHref == href && !links.isEmpty())
                links.last().text += fragment.text();
            else
                links.append({fragment.position(), fragment.text(), fragmentHref});
            href = fragmentHref;
        }
    }
    m_linksKnown = true;
    return links;
}

QTextCharFormat DetailsRichEdit::LinkFormat(int index) const
{
    const QList<LinkRange> &links = Links();
    if (index < 0 || index >= links.size())
        return {};
    QTextCursor cursor(document());
    cursor.setPosition(links[index].start + 1);
    return cursor.charFormat();
}

int DetailsRichEdit::SelectedLink() const
{
    const QTextCursor cursor = textCursor();
    if (!cursor.hasSelection())
        return -1;
    const QList<LinkRange> &links = Links();
    for (int i = 0; i < links.size(); ++i) {
        if (cursor.selectionStart() == links[i].start &&
            cursor.selectionEnd() == links[i].start + links[i].text.size())
            return i;
    }
    return -1;
}

void DetailsRichEdit::OpenLink(int index)
{
    const QList<LinkRange> &links = Links();
    if (index >= 0 && index < links.size()) {
        // Copied: the click may refill the text.
        const LinkRange link = links[index];
        emit URLClick(link.text, Qt::NoButton, link.href);
    }
}

void DetailsRichEdit::SelectLink(int index)
{
    const QList<LinkRange> &links = Links();
    if (index < 0 || index >= links.size())
        return;
    const LinkRange link = links[index];
    setFocus(Qt::OtherFocusReason);
    SetSelection(link.start, int(link.text.size()));
}

void DetailsRichEdit::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) &&
        !(event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier))) {
        const int link = SelectedLink();
        if (link >= 0) {
            event->accept();
            OpenLink(link);
            return;
        }
    }
    QTextBrowser::keyPressEvent(event);
}

QTextCharFormat DetailsRichEdit::defaultCharFormat() const
{
    // An empty format shows the document's default font, which follows the widget's font.
    return QTextCharFormat();
}

void DetailsRichEdit::Clear()
{
    clear();
    m_linksKnown = false;
    document()->setModified(false);
    m_caretFormat = defaultCharFormat();
    // A cleared document may count its revisions afresh.
    m_measuredWidth = -1;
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

void DetailsRichEdit::AppendAtEnd(const std::function<void(QTextCursor &)> &write)
{
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    write(cursor);
    cursor.endEditBlock();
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
        LinkRange range{pieces[first].start, {}, piece.href};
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
        emit URLClick(pressed.text, event->button(), pressed.href);
}

void DetailsRichEdit::contextMenuEvent(QContextMenuEvent *event)
{
    // A right click on a link opens it, so no menu may take the button's release away there.
    if (event->reason() == QContextMenuEvent::Mouse && LinkAt(event->pos()).start >= 0) {
        event->accept();
        return;
    }
    // The view's own menu (copy, select all), with what the window adds; shown as Qt shows it.
    QMenu *menu = createStandardContextMenu(event->pos());
    if (!menu)
        return;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    emit ContextMenuAboutToShow(menu);
    menu->popup(event->globalPos());
    event->accept();
}

void DetailsRichEdit::resizeEvent(QResizeEvent *event)
{
    QTextBrowser::resizeEvent(event);
    checkContentHeight();
    // A vertical scroll bar narrows the text, which may then need the bar even where the text
    // fits the new height at the full width; the view keeps such a bar, so ask it once more.
    // Once only: where the live layout still wants the bar (a fraction of a pixel more than the
    // measured height), asking again would resize, and ask again, without end.
    if (!m_askingForBar && verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded &&
        verticalScrollBar()->isVisibleTo(this) && m_contentHeight <= height()) {
        m_askingForBar = true;
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        m_askingForBar = false;
    }
}

void DetailsRichEdit::checkContentHeight()
{
    // Laid out on a copy at the width the view has without a vertical scroll bar: the live layout
    // may be narrowed by a scroll bar that the fitted height will make disappear, and a window
    // that has never been shown has not laid its view out at all.
    const int frame = frameWidth();
    const int textWidth = width() - 2 * frame;
    // Laying a code's notes out costs more than the rest of a filling: not again for the same text
    // at the same width, as when the window takes the height just asked for.
    const int revision = document()->revision();
    if (textWidth == m_measuredWidth && revision == m_measuredRevision &&
        document()->defaultFont() == m_measuredFont)
        return;
    m_measuredWidth = textWidth;
    m_measuredRevision = revision;
    m_measuredFont = document()->defaultFont();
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
