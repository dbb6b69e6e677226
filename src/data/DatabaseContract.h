#pragma once

#include <QString>
#include <QStringList>

// What the builder writes and the program reads, kept in one room: the tables, index, view and
// procedure of a classification database, the account a local file is opened with, and the
// statements the program runs against them (TMainDataModule::ListStatement, TreeStatement and
// ChildrenStatement are defined beside the schema in DatabaseContract.cpp). A change to one side
// is a change to the other.
namespace DatabaseContract {

// A local file is opened in embedded mode, where the engine takes the account on trust; the
// password only matters once the file is served, and nosolex-prepare-server gives the server its
// own reading account.
QString builtInUser();
QString builtInPassword();
inline constexpr int Dialect = 1;

// The title of the tree node that lifts the group restriction.
QString allChaptersTitle();

// The statements that create an empty classification database, in order.
QStringList schemaStatements();

// The WHO's notes, a piece of their own that nosolex-mkdb --notes adds: one text of records
// (data/NoteText.h) in pieces of at most notesPieceLength() characters, in the order of their
// numbers. A database without them opens and shows no notes.
QStringList notesSchemaStatements();
int notesPieceLength();
// The table's name as the engine lists it; the program reads notes when it is there.
inline constexpr const char *NotesTableName = "NOTES";
QString notesStatement();

} // namespace DatabaseContract
