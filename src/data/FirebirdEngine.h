#pragma once

#include <QList>
#include <QString>

// The Firebird engine that opens local database files, and what its on-disk structure means for
// them. Each Debian release pairs its client library with one engine (firebirdReleases() says
// which), and an engine reads only its own ODS. The build finds that engine in the client's
// configuration and the package depends on it; local files are attached through it alone, so that
// a missing engine is named as such rather than surfacing as a failed network connection to a
// server on localhost.

// The version of a database file's on-disk structure.
struct OnDiskStructure
{
    int major = 0;
    int minor = 0;

    bool isValid() const { return major > 0; }
    // "13.0"
    QString text() const;
    friend bool operator==(OnDiskStructure, OnDiskStructure) = default;
};

// A Firebird release: the version of its engine, the on-disk structure that engine writes (it reads
// every lower minor version of the same major one too), and, for a release that a Debian release
// the program is built for pairs its client library with, that Debian release and the package
// holding the engine.
struct FirebirdRelease
{
    int major = 0;
    int minor = 0;
    OnDiskStructure ods;
    // The Debian release's code name, "bookworm"; null for a release no such Debian release carries.
    const char *debian = nullptr;
    // "firebird3.0-server-core"; null with debian.
    const char *enginePackage = nullptr;

    // As the program names the release to the user: "Firebird 3.0".
    QString displayName() const;
};

// Every Firebird release the program knows, oldest first: each one's on-disk structure is told by
// its release notes, and what a Debian release carries by the Debian archive. A further Debian
// release is one more row here.
const QList<FirebirdRelease> &firebirdReleases();

// The release whose engine writes files of this structure; null when no release is known to.
const FirebirdRelease *releaseOfOds(OnDiskStructure ods);

// The release of the engine that says it reads structures up to supported: the newest one of that
// major version whose own structure's minor is not above it (Firebird 3.0 says 12.2 and writes
// 12.0, Firebird 5.0 says 13.1); null when no release is known to.
const FirebirdRelease *releaseReading(OnDiskStructure supported);

// The release the Debian release of this code name ("trixie") pairs its client library with; null
// for a Debian release the program is not built for.
const FirebirdRelease *releaseOfDebian(const QString &codeName);

// The engine provider local files are attached through, "Engine13"; empty when the build found
// none, and the client's own list of providers decides.
QString embeddedEngineProvider();

// The explanation added when the engine of local files could not be loaded, where the client says
// no more than "unavailable database": which engine, and the package it comes in.
QString missingEngineText();

// The name of the release whose engine writes files of this structure, "Firebird 4.0"; empty when
// no release is known to.
QString engineWriting(OnDiskStructure ods);

// The explanation added to the engine's refusal of a file of another structure: which engine made
// the file, which one this program has, and that nosolex-mkdb rebuilds it.
QString otherOnDiskStructureText(const QString &file, OnDiskStructure found, OnDiskStructure supported);

// The engine's version as its first version line gives it ("LI-V4.0.5.3140 Firebird 4.0" gives
// "Firebird 4.0.5.3140"); the line as it is when it holds no version.
QString engineVersionText(const QString &versionLine);
