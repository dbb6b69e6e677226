#pragma once

#include <QList>
#include <QString>
#include <QStringMatcher>
#include <QStringView>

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
    // Whether the folded text occurs in an already folded text.
    bool occursIn(QStringView folded) const { return m_matcher.indexIn(folded) >= 0; }

private:
    Kind m_kind = Kind::Empty;
    QString m_text;
    QString m_folded;
    QStringMatcher m_matcher;
};

// A list row as the filter reads it; code and name already ASCII-lowered.
struct FilterRow
{
    QStringView foldedCode;
    QStringView foldedName;
    qint32 block = 0;
};

bool recordAccepted(const SearchPattern &pattern, const FilterRow &row, const QList<qint32> &blockIds);

QString asciiLowered(QString text);
