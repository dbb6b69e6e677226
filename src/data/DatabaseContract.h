#pragma once

#include <QString>
#include <QStringList>

class FbTransaction;

// What the builder writes and the program reads, kept in one room: the tables, index, view and
// procedure of a classification database, the account a local file is opened with, and the
// statements the program runs against them (TMainDataModule::ListStatement, TreeStatement and
// ChildrenStatement are defined beside the schema in DatabaseContract.cpp). A change to one side
// is a change to the other.
namespace DatabaseContract {

// The name of a local classification database, looked for in the current directory and beside
// the program.
QString databaseFileName();

// A local file is opened in embedded mode, where the engine takes the account on trust; the
// password only matters once the file is served, and nosolex-prepare-server gives the server its
// own reading account.
QString builtInUser();
QString builtInPassword();
inline constexpr int Dialect = 1;

// The title of the tree node that lifts the group restriction.
QString allChaptersTitle();

// The titles of the categories that the list shows by their subcategories (E11 for E11.0 to
// E11.9): their code's series and number, and their title. The search by words reads them, so
// that a subcategory is found also by its category's words.
QString categoryTitlesStatement();

// The columns of the list statement's rows, as the engine names them.
inline constexpr QLatin1String CodeColumn{"COMPLETE_CODE"};
inline constexpr QLatin1String PlainCodeColumn{"PLAIN_CODE"};
inline constexpr QLatin1String NameColumn{"NAME"};
inline constexpr QLatin1String BlockColumn{"BLOCK"};
// The columns of the tree statement's rows used by name: a node's id (none for "Toate
// capitolele"), its parent and its title; and the children procedure's block id.
inline constexpr QLatin1String NodeIdColumn{"ID"};
inline constexpr QLatin1String NodeTitleColumn{"TITLE"};
inline constexpr QLatin1String ChildBlockColumn{"OID"};

// The statements that create an empty classification database, in order.
QStringList schemaStatements();
// The longest code the list's columns hold, and the longest title or name of the tables.
inline constexpr int MaxCodeLength = 10;
inline constexpr int MaxTitleLength = 255;

// Whether the database holds the table, named as the engine lists it (upper case). The builder's
// checks and the notes are tables of their own, which a database made without them lacks.
bool tableExists(FbTransaction &transaction, const char *name);

// The builder's checks of what it wrote (data/ClassificationDigest.h, data/NodeAnswers.h): the digest
// of the rows of the list and the tree, the digest of the notes, each node's answer and the
// checksums of the stored code. No statement of the program's windows reads them.
inline constexpr const char *DigestTableName = "NOSOLEX_DIGEST";
inline constexpr const char *NotesDigestTableName = "NOSOLEX_NOTES_DIGEST";
inline constexpr const char *NodeAnswersTableName = "NOSOLEX_NODE_ANSWERS";
inline constexpr const char *CodeDigestTableName = "NOSOLEX_CODE_DIGEST";
// The statement that creates a digest table of one row (DigestTableName or NotesDigestTableName).
QString digestTableStatement(const char *table);
// The statements that create the tables of the node answers and of the code checksums.
QStringList nodeAnswersSchemaStatements();

// The list's rows as the list statement gives them, stored by the builder in that order: the
// program reads them in the order of their key (TMainDataModule::StoredListStatement) instead of
// sorting them at every start, and checks them by the same digest. A database without the table
// (an earlier builder's, a server's copy prepared before it) is read with the list statement.
inline constexpr const char *ListTableName = "NOSOLEX_LIST";
QStringList listTableSchemaStatements();
// Inserts one row: its place in the list, then the list statement's four columns.
QString listTableInsert();

// The WHO's notes, a piece of their own that nosolex-mkdb --notes adds: one text of records
// (data/NoteText.h) in pieces of at most notesPieceLength() characters, in the order of their
// numbers. A database without them opens and shows no notes.
QStringList notesSchemaStatements();
int notesPieceLength();
// The table's name as the engine lists it; the program reads notes when it is there.
inline constexpr const char *NotesTableName = "NOTES";
QString notesStatement();

} // namespace DatabaseContract
