#pragma once

#include <QString>

// The Firebird engine that opens local database files, and what its on-disk structure means for
// them. Each Debian release pairs its client library with one engine (Debian 12: Firebird 3.0,
// whose files are ODS 12; Debian 13: Firebird 4.0, ODS 13), and an engine reads only its own ODS.
// The build finds that engine in the client's configuration and the package depends on it; local
// files are attached through it alone, so that a missing engine is named as such rather than
// surfacing as a failed network connection to a server on localhost.

// The version of a database file's on-disk structure.
struct OnDiskStructure
{
    int major = 0;
    int minor = 0;

    bool isValid() const { return major > 0; }
    // "13.0"
    QString text() const;
};

// The engine provider local files are attached through, "Engine13"; empty when the build found
// none, and the client's own list of providers decides.
QString embeddedEngineProvider();

// The explanation added when the engine of local files could not be loaded, where the client says
// no more than "unavailable database": which engine, and the package it comes in.
QString missingEngineText();

// The Firebird release whose engine writes files of this structure, "Firebird 4.0"; empty when no
// release is known to.
QString engineWriting(OnDiskStructure ods);

// The explanation added to the engine's refusal of a file of another structure: which engine made
// the file, which one this program has, and that nosolex-mkdb rebuilds it.
QString otherOnDiskStructureText(const QString &file, OnDiskStructure found, OnDiskStructure supported);

// The engine's version as its first version line gives it ("LI-V4.0.5.3140 Firebird 4.0" gives
// "Firebird 4.0.5.3140"); the line as it is when it holds no version.
QString engineVersionText(const QString &versionLine);
