#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <array>

// The rule that decides which list rows a search text and a block restriction let through.
// Case folding is ASCII only: A-Z and a-z meet, every other character compares exactly.

class SearchPattern final
{
public:
    enum class Kind
    {
        Empty,
        FirstCharacter,
        Code,
        Name
    };

    explicit SearchPattern(const QString &text = QString());

    Kind kind() const { return m_kind; }
    const QString &text() const { return m_text; }
    // The text with A-Z lowered to a-z.
    const QString &folded() const { return m_folded; }
    // Whether the text occurs in text, A-Z and a-z meeting. The rows are searched as they are
    // stored, so that no lowered copy of every row has to be kept.
    bool occursIn(QStringView text) const;
    // Whether text begins with the text, A-Z and a-z meeting.
    bool begins(QStringView text) const;

private:
    Kind m_kind = Kind::Empty;
    QString m_text;
    QString m_folded;
    // How far the search may move on when a window of the text ends in a character with this low
    // byte; a shorter move for a character that only shares its low byte is merely slower.
    std::array<qsizetype, 256> m_skip{};
};

// A list row as the filter reads it, as stored. terms: the row's own inclusion terms, one a line,
// which a name search also looks through when the user asked for it; empty otherwise.
struct FilterRow
{
    QStringView code;
    QStringView name;
    qint32 block = 0;
    QStringView terms;
};

// restricted: only rows of the blocks in blockIds pass (none when it is empty); otherwise every
// block passes. A code search looks across every block either way.
bool recordAccepted(const SearchPattern &pattern, const FilterRow &row, const QList<qint32> &blockIds,
                    bool restricted);
// An empty list of block ids lifts the restriction.
inline bool recordAccepted(const SearchPattern &pattern, const FilterRow &row, const QList<qint32> &blockIds)
{
    return recordAccepted(pattern, row, blockIds, !blockIds.isEmpty());
}

QString asciiLowered(QString text);
