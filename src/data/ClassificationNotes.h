#pragma once

#include "data/NoteText.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class FbTransaction;

// The WHO's notes of the classification, when the database holds them (nosolex-mkdb --notes):
// read through with the list and the tree and checked against the builder's digest, so that a
// damaged note is refused at start as a damaged name is. Unless kept then, their text is read when
// first asked for, again in the same transaction, and checked once more: a start that shows the
// list needs none of it. Their records are sorted out by code the first time they are asked for.
class ClassificationNotes final
{
public:
    ClassificationNotes() = default;
    Q_DISABLE_COPY_MOVE(ClassificationNotes)

    // Reads the notes when the database has them, for their digest and edition; without them
    // available() stays false. The digest is compared with the builder's by DatabaseChecks.
    // keepText: the text is kept as it is read now, for a database that may be out of reach later (a
    // server's); otherwise the transaction stays the notes' own until close(), and the text read
    // when first asked for throws AppError with the damaged-database text should it differ from the
    // digest of the first reading.
    void open(FbTransaction &transaction, const QString &databaseName, bool keepText = false);
    void close();

    bool available() const { return m_available; }
    // Whose notes they are and in which language, as the builder was told.
    const QString &edition() const { return m_edition; }

    struct Rubric
    {
        QString code;
        NoteText::Kind kind;
        QString structure;
        QString body;
    };
    // The rubrics of the codes, one code after another, each code's in the order written. Kinds
    // this program does not know are left out rather than shown under a wrong heading.
    QList<Rubric> rubricsOf(const QStringList &codes) const;

    // The rubrics of one code as the details window shows them: the kinds in their order, each
    // kind's in the order written, at most limit of them; omitted counts the rest.
    struct Shown
    {
        QList<Rubric> rubrics;
        int omitted = 0;
    };
    Shown rubricsShown(const QString &code, int limit) const;

    // Where the WHO moved a code that the notes name and the classification lacks: nothing when
    // the builder recorded no move, the code it moved to, or an empty text when it has no single
    // destination.
    std::optional<QString> movedTo(const QString &code) const;

    // The group or chapter a category or group belongs to; empty for a chapter or an unknown code.
    QString nodeParent(const QString &code) const;
    // Where a code's notes come from: itself, its category, its groups, its chapter.
    QList<NoteText::Origin> lineage(const QString &code) const;
    // The tree node (ID) of the group or chapter whose range is exactly range, -1 when none.
    int nodeOfRange(const QString &range) const;

    // Every code's own inclusion terms as shown, one a line.
    QHash<QString, QString> inclusionTerms() const
    {
        return textsOfKinds({NoteText::Kind::Inclusion}).value(0);
    }
    // Every code's own rubrics of each kind as shown, one a line, in the order of the kinds.
    QList<QHash<QString, QString>> textsOfKinds(const QList<NoteText::Kind> &kinds) const;

    // The digest of the notes as read, as the builder stores it.
    QByteArray digest() const { return m_digest; }

private:
    // The notes' text, read when first asked for; throws AppError as open() does.
    const QString &text() const;
    void sortOut() const;

    FbTransaction *m_transaction = nullptr;
    QString m_databaseName;
    QByteArray m_digest;
    bool m_available = false;
    QString m_edition;
    mutable QString m_text;

    struct Node
    {
        QString parent;
        int id = -1;
    };
    mutable bool m_sorted = false;
    // Where each code's rubric records lie in m_text.
    mutable QHash<QString, QList<QStringView>> m_rubricsOf;
    mutable QHash<QString, Node> m_nodeOf;
    mutable QHash<QString, int> m_nodeOfRange;
    mutable QHash<QString, QString> m_movedTo;
};
