#pragma once

#include "data/ConnectionSettings.h"

#include <QString>

#include <optional>

class TMainDataModule;

// Where the program, and nosolex-find the same way, finds its classification: with a name in the
// settings, that database alone; otherwise nosolex.gdb in the current directory when it is the
// user's own or root's, then the one beside the program. A local file is attached through its
// private copy (data/PrivateDatabaseCopy.h).
//
// Connects module's database so. Throws AppError when no place gives a classification, the second
// place's error first, or when the first refuses its classification as damaged. Returns why the
// current directory's file was passed over for the one beside the program, empty when it was not.
QString connectClassification(TMainDataModule &module, const std::optional<ConnectionSettings> &settings);
