#pragma once

#include <QStringList>

// Qt's own windows and menus that the program shows (the print preview, the printer dialog, the
// edit menu of a text box, the buttons of a message box) speak Romanian like the rest of it. Qt
// ships no Romanian catalogue, so the program carries one of its own, qtbase_ro.qm.

// Where the catalogue is looked for, first match wins: where the installation puts it beside the
// program's data, then the build tree, whose programs sit one directory below its root.
QStringList qtTranslationDirectories();

// Loads the catalogue into the application; false when none was found, and Qt's windows stay in
// English.
bool installQtTranslation();
