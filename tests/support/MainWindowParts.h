#pragma once

// The main window's controls as a user finds them: by the names they carry; and its parts. Header only: the
// support library itself stays below the window floor.

#include "ui/mainwindow/CopyActions.h"
#include "ui/mainwindow/SearchBox.h"
#include "ui/mainwindow/TrayController.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTableView>
#include <QTimer>
#include <QTreeView>

namespace TestSupport {

// The control of window named name; the test stops when the window has none such.
template<typename T> T *control(const QWidget &window, const char *name)
{
    T *found = window.findChild<T *>(QLatin1String(name));
    if (!found)
        qFatal("the main window has no %s named %s", T::staticMetaObject.className(), name);
    return found;
}

inline QLineEdit *searchEdit(const QWidget &w)
{
    return control<QLineEdit>(w, "EditSearch");
}
inline QLabel *searchLabel(const QWidget &w)
{
    return control<QLabel>(w, "SearchLabel");
}
inline QCheckBox *termsBox(const QWidget &w)
{
    return control<QCheckBox>(w, "CheckBoxTerms");
}
inline QCheckBox *wordsBox(const QWidget &w)
{
    return control<QCheckBox>(w, "CheckBoxWords");
}
// "»", which shows the current row's details.
inline QPushButton *detailsButton(const QWidget &w)
{
    return control<QPushButton>(w, "ButtonGo");
}
inline QPushButton *printButton(const QWidget &w)
{
    return control<QPushButton>(w, "PrintButton");
}
inline QPushButton *printerSetupButton(const QWidget &w)
{
    return control<QPushButton>(w, "PrinterSetupButton");
}
inline QTableView *diseaseList(const QWidget &w)
{
    return control<QTableView>(w, "DiseaseList");
}
inline QTreeView *blocksTree(const QWidget &w)
{
    return control<QTreeView>(w, "BlocksTreeList");
}
inline QLabel *blocksTreeLabel(const QWidget &w)
{
    return control<QLabel>(w, "LabelPopupEdit");
}
inline QSplitter *paneSplitter(const QWidget &w)
{
    return control<QSplitter>(w, "PaneSplitter");
}
// The panes on either side of the splitter: the groups' tree, the search and the list.
inline QWidget *groupsPane(const QWidget &w)
{
    return control<QWidget>(w, "GroupsPane");
}
inline QWidget *listPane(const QWidget &w)
{
    return control<QWidget>(w, "ListPane");
}
inline QStatusBar *statusLine(const QWidget &w)
{
    return control<QStatusBar>(w, "StatusLine");
}
// The status line's panels: how many diseases are listed; what was copied or what the search found.
inline QLabel *countPanel(const QWidget &w)
{
    return control<QLabel>(w, "CountPanel");
}
inline QLabel *hintPanel(const QWidget &w)
{
    return control<QLabel>(w, "HintPanel");
}
// A menu command or shortcut of the window by its name, as ActionDetails.
inline QAction *action(const QWidget &w, const char *name)
{
    return control<QAction>(w, name);
}

} // namespace TestSupport
