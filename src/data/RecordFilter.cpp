#include "data/RecordFilter.h"

namespace {

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isOneCharacter(const QString &text)
{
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

SearchPattern::SearchPattern(const QString &text)
    : m_text(text), m_folded(asciiLowered(text)), m_matcher(m_folded, Qt::CaseSensitive)
{
    if (text.isEmpty())
        m_kind = Kind::Empty;
    else if (isOneCharacter(text))
        m_kind = Kind::FirstCharacter;
    else if (isAsciiLetter(text[0]) && text[1] >= u'0' && text[1] <= u'9')
        m_kind = Kind::Code;
    else
        m_kind = Kind::Name;
}

bool recordAccepted(const SearchPattern &pattern, const FilterRow &row, const QList<qint32> &blockIds)
{
    switch (pattern.kind()) {
    case SearchPattern::Kind::Empty:
        break;
    case SearchPattern::Kind::FirstCharacter:
        // Lowering both sides compares the same pairs as raising both: only ASCII letters fold.
        if (!row.foldedName.startsWith(pattern.folded()))
            return false;
        break;
    case SearchPattern::Kind::Code:
        // A code search looks across every group.
        return pattern.occursIn(row.foldedCode);
    case SearchPattern::Kind::Name:
        if (!pattern.occursIn(row.foldedName))
            return false;
        break;
    }
    return blockIds.isEmpty() || blockIds.contains(row.block);
}
