/*
 * Decides which list rows a search lets through. A SearchPattern is built once per search text: it
 * lowers A-Z, fills a Boyer-Moore-Horspool skip table keyed by each character's low byte, and
 * picks a kind from the text's shape. recordAccepted then applies it to each row. An empty text
 * passes every row, one character must begin the name, a letter followed by a digit is sought in
 * the code alone, and anything else in the name or the terms. Every kind except the code search
 * then meets the block restriction.
 */
#include "data/RecordFilter.h"

namespace {

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isOneCharacter(const QString &text)
{
    // A character beyond the 16-bit range is a surrogate pair, two UTF-16 units, and still counts
    // as one.
    return text.size() == 1 || (text.size() == 2 && text[0].isHighSurrogate() && text[1].isLowSurrogate());
}

} // namespace

QString asciiLowered(QString text)
{
    for (QChar &c : text) {
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + 32);
    }
    return text;
}

SearchPattern::SearchPattern(const QString &text) : m_text(text), m_folded(asciiLowered(text))
{
    const qsizetype length = m_folded.size();
    // A character absent from the pattern lets the window move its whole length. The last
    // character is left out so that a window ending in it never moves by zero, and a later
    // occurrence overwrites an earlier one, so the shorter move wins: for "ab", 'a' skips 1 and
    // every other entry 2.
    m_skip.fill(length);
    for (qsizetype i = 0; i + 1 < length; ++i)
        m_skip[m_folded[i].unicode() & 0xFF] = length - 1 - i;
    if (text.isEmpty())
        m_kind = Kind::Empty;
    else if (isOneCharacter(text))
        m_kind = Kind::FirstCharacter;
    else if (isAsciiLetter(text[0]) && text[1] >= u'0' && text[1] <= u'9')
        m_kind = Kind::Code;
    else
        m_kind = Kind::Name;
}

bool SearchPattern::occursIn(QStringView text) const
{
    // Boyer-Moore-Horspool over the A-Z-lowered characters, lowering the text as it is read. It
    // runs for every row at every search, so it works on plain pointers and lowers in place.
    const qsizetype length = m_folded.size();
    if (length == 0)
        return true;
    const auto *pattern = reinterpret_cast<const char16_t *>(m_folded.constData());
    const char16_t *chars = text.utf16();
    const qsizetype size = text.size();
    const qsizetype *skip = m_skip.data();
    const char16_t last = pattern[length - 1];
    for (qsizetype end = length - 1; end < size;) {
        char16_t c = chars[end];
        // Unsigned wrap-around makes c - 'A' huge for anything below 'A', so this one test passes
        // A-Z alone.
        if (char16_t(c - u'A') < 26)
            c += 32;
        if (c == last) {
            const char16_t *window = chars + end - (length - 1);
            qsizetype i = length - 2;
            for (; i >= 0; --i) {
                char16_t w = window[i];
                if (char16_t(w - u'A') < 26)
                    w += 32;
                if (w != pattern[i])
                    break;
            }
            if (i < 0)
                return true;
        }
        // With pattern "ab" over "xab": end 1 holds 'a', so the window moves 1; end 2 holds 'b'
        // and "ab" matches.
        end += skip[c & 0xFF];
    }
    return false;
}

bool SearchPattern::begins(QStringView text) const
{
    const qsizetype length = m_folded.size();
    if (text.size() < length)
        return false;
    const auto *pattern = reinterpret_cast<const char16_t *>(m_folded.constData());
    const char16_t *chars = text.utf16();
    for (qsizetype i = 0; i < length; ++i) {
        char16_t c = chars[i];
        if (char16_t(c - u'A') < 26)
            c += 32;
        if (c != pattern[i])
            return false;
    }
    return true;
}

bool recordAccepted(const SearchPattern &pattern, const FilterRow &row, const QList<qint32> &blockIds,
                    bool restricted)
{
    switch (pattern.kind()) {
    case SearchPattern::Kind::Empty:
        break;
    case SearchPattern::Kind::FirstCharacter:
        // Lowering both sides compares the same pairs as raising both: only ASCII letters fold.
        if (!pattern.begins(row.name))
            return false;
        break;
    case SearchPattern::Kind::Code:
        // A code search looks across every group.
        return pattern.occursIn(row.code);
    case SearchPattern::Kind::Name:
        if (!pattern.occursIn(row.name) && !pattern.occursIn(row.terms))
            return false;
        break;
    }
    return !restricted || blockIds.contains(row.block);
}
