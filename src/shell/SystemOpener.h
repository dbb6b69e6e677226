#pragma once

#include <QUrl>

// The system's opener, xdg-open, which hands an address to the user's browser, mail program or
// file manager: what the program starts for "Vezi originalul", "Raporteaza greseala" and the
// About window's links.

// Whether url is one address the opener may be given: absolute, of a kind the program opens (an
// http or https address with its host, a mailto address, a local file or folder), so that the
// opener can take it neither for one of its options nor for a file of the current directory.
bool isOpenableAddress(const QUrl &url);

// Starts the opener on url as a process of its own, which outlives this one: with the default
// signal mask and dispositions, whatever this process blocks or ignores (the program blocks
// SIGTERM, SIGINT and SIGHUP for its own event loop), and with the address as its one argument.
// False when the address is not openable or the opener could not be started; what the opener makes
// of the address afterwards is its own affair.
bool openWithSystem(const QUrl &url);
