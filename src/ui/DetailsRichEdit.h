#pragma once

#include <QTextBrowser>
#include <QTextCharFormat>

#include <functional>

class QMenu;

// The read-only rich-text view of the details window. It adds the few rich-edit operations the
// window is filled with (lines with caret attributes, a find that selects, link ranges), reports
// a link click only when a mouse button is released over the same link range on which it was
// pressed, and asks for the size that shows all of its text whenever the text's height changes.
class DetailsRichEdit final : public QTextBrowser
{
    Q_OBJECT
public:
    explicit DetailsRichEdit(QWidget *parent = nullptr);

    // Removes all text, resets the modified mark and the caret attributes.
    void Clear();
    // Attributes of the next line added; lines added afterwards get the view's font again.
    void SetCaretSize(int pointSize);
    void SetCaretBold(bool bold);
    // Appends text and a line break at the end; the caret ends up after the line break.
    void AddLine(const QString &text);
    // Writes at the end of the text in one edit, then asks once for the size that shows it all:
    // the notes of a code may be hundreds of lines.
    void AppendAtEnd(const std::function<void(QTextCursor &)> &write);

    int CaretPosition() const;
    // Case-sensitive forward search within [start, start + length); selects and shows the match.
    int FindText(const QString &text, int start, int length);
    void SetSelection(int start, int length);
    // Makes the selected characters one link whose text is the selection.
    void SetSelLink();

    // The link range under a point of the viewport; start -1 when there is none. href is where it
    // leads: for the notes' references the text itself, for a link the window makes of its own a
    // place of its own (an introduction to open).
    struct LinkRange
    {
        int start = -1;
        QString text;
        QString href;
        bool operator==(const LinkRange &) const = default;
    };
    LinkRange LinkAt(const QPoint &viewportPos) const;
    // Every link range of the text, in order; worked out once for each state of the text.
    const QList<LinkRange> &Links() const;
    // The character format of link `index`: its tooltip, and whether what it opens is expanded.
    QTextCharFormat LinkFormat(int index) const;
    // A property of a link's characters: the section it opens and folds is open (a bool); without
    // it, the link does not open a section.
    static constexpr int ExpandedProperty = QTextFormat::UserProperty + 1;
    // The link whose whole range is selected (as Tab selects it), -1 when there is none.
    int SelectedLink() const;
    // What a click on link `index` does, for the keyboard and for assistive technology.
    void OpenLink(int index);
    void SelectLink(int index);

signals:
    void URLClick(const QString &URLText, Qt::MouseButton Button, const QString &Href);
    // The view's context menu is about to open; the window may add its own items.
    void ContextMenuAboutToShow(QMenu *menu);
    // The area that shows all of the text at the current width, the vertical scroll bar hidden.
    void ResizeRequest(const QRect &rect);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QTextCharFormat defaultCharFormat() const;
    void checkContentHeight();

    QTextCharFormat m_caretFormat;
    mutable QList<LinkRange> m_links;
    mutable bool m_linksKnown = false;
    LinkRange m_pressedLink;
    // Height that shows all of the text at the current width, as last asked for.
    int m_contentHeight = -1;
    // What m_contentHeight was measured for.
    int m_measuredWidth = -1;
    int m_measuredRevision = -1;
    QFont m_measuredFont;
    bool m_askingForBar = false;
};
