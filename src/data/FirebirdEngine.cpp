#include "data/FirebirdEngine.h"

#include <QRegularExpression>

#include <ibase.h>

#include <algorithm>
#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <string>
#include <vector>

namespace {

bool isIcuLibraryName(const char *name)
{
    return std::strncmp(name, "libicuuc.so.", 12) == 0 || std::strncmp(name, "libicui18n.so.", 14) == 0;
}

// The file names of the ICU libraries the process holds, "libicuuc.so.72".
std::vector<std::string> loadedIcuLibraries()
{
    std::vector<std::string> names;
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *data) {
            const char *path = info->dlpi_name ? info->dlpi_name : "";
            const char *slash = std::strrchr(path, '/');
            const char *name = slash ? slash + 1 : path;
            if (isIcuLibraryName(name))
                static_cast<std::vector<std::string> *>(data)->emplace_back(name);
            return 0;
        },
        &names);
    return names;
}

} // namespace

// The engine's search for the ICU libraries, made short.
//
// The embedded engine finds ICU by trying library names, version after version: Firebird 3.0 from
// 5.2 and 4.0 upwards until it meets the installed one (Debian 12's, 72, after some 470 names),
// Firebird 4.0 from 79.9 downwards. Each name that is not there is a search of the whole library
// path and of the loader's cache: a fifth of a second at every start on Debian 12. Neither engine
// has a setting or a variable that names the version. The process holds the system's ICU already,
// which Qt links, so a name of an ICU library that no loaded object carries fails here at once, as
// its search would have failed; the engine goes on to the loaded one, and should it not take that
// one, it ends its search with its own error ("Could not find acceptable ICU library"). Every other
// name goes to the C library's dlopen, ahead of which the programs export this one (the link option
// of nosolex_data). Only the object the C library sees asking changes, for the search paths of a
// caller's own (RUNPATH), which neither Qt, the engine nor anything they load carries.
extern "C" __attribute__((visibility("default"))) void *dlopen(const char *file, int mode) noexcept
{
    using Open = void *(*)(const char *, int);
    static const auto next = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "dlopen"));
    if (file && isIcuLibraryName(file)) {
        static const std::vector<std::string> loaded = loadedIcuLibraries();
        if (!loaded.empty() && std::find(loaded.begin(), loaded.end(), file) == loaded.end())
            return nullptr;
    }
    return next ? next(file, mode) : nullptr;
}

QString OnDiskStructure::text() const
{
    return QStringLiteral("%1.%2").arg(major).arg(minor);
}

QString embeddedEngineProvider()
{
    return QStringLiteral(NOSOLEX_FIREBIRD_ENGINE);
}

QString missingEngineText()
{
    const QString package = QStringLiteral(NOSOLEX_FIREBIRD_ENGINE_PACKAGE);
    return QStringLiteral("Motorul Firebird al programului (%1) nu poate fi incarcat%2.")
        .arg(embeddedEngineProvider(),
             package.isEmpty() ? QString() : QStringLiteral(": instalati pachetul %1").arg(package));
}

QString FirebirdRelease::displayName() const
{
    return QStringLiteral("Firebird %1.%2").arg(major).arg(minor);
}

const QList<FirebirdRelease> &firebirdReleases()
{
    static const QList<FirebirdRelease> releases = {
        {1, 0, {10, 0}},
        {1, 5, {10, 1}},
        {2, 0, {11, 0}},
        {2, 1, {11, 1}},
        {2, 5, {11, 2}},
        {3, 0, {12, 0}, "bookworm", "firebird3.0-server-core"}, // Debian 12
        {4, 0, {13, 0}, "trixie", "firebird4.0-server-core"},   // Debian 13
        {5, 0, {13, 1}},
    };
    return releases;
}

const FirebirdRelease *releaseOfOds(OnDiskStructure ods)
{
    for (const FirebirdRelease &release : firebirdReleases()) {
        if (release.ods == ods)
            return &release;
    }
    return nullptr;
}

const FirebirdRelease *releaseReading(OnDiskStructure supported)
{
    const FirebirdRelease *reading = nullptr;
    for (const FirebirdRelease &release : firebirdReleases()) {
        if (release.ods.major == supported.major && release.ods.minor <= supported.minor &&
            (!reading || release.ods.minor >= reading->ods.minor))
            reading = &release;
    }
    return reading;
}

const FirebirdRelease *releaseOfDebian(const QString &codeName)
{
    for (const FirebirdRelease &release : firebirdReleases()) {
        if (release.debian && codeName == QLatin1String(release.debian))
            return &release;
    }
    return nullptr;
}

QString engineWriting(OnDiskStructure ods)
{
    const FirebirdRelease *release = releaseOfOds(ods);
    return release ? release->displayName() : QString();
}

QString otherOnDiskStructureText(const QString &file, OnDiskStructure found, OnDiskStructure supported)
{
    const QString maker = engineWriting(found);
    // A Debian release's client is made for the engine of its own series, which the build found
    // in the client's configuration; its release tells the engine apart where the engine's own
    // minor version does not (Firebird 3.0 says it reads 12.2).
    const FirebirdRelease *own = nullptr;
    for (const FirebirdRelease &release : firebirdReleases()) {
        if (release.major == isc_get_client_major_version() &&
            release.minor == isc_get_client_minor_version() && release.ods.major == supported.major)
            own = &release;
    }
    if (!own)
        own = releaseReading(supported);
    return QStringLiteral("Baza de date %1 a fost construita de %2 (ODS %3); motorul acestui program%4 "
                          "citeste doar ODS %5. Reconstruiti baza de date din fisierul OMS cu nosolex-mkdb.")
        .arg(file,
             maker.isEmpty() ? QStringLiteral("un motor Firebird pe care acest program nu il cunoaste")
                             : maker,
             found.text(), own ? QStringLiteral(", ") + own->displayName() + u',' : QString(),
             QString::number(supported.major));
}

QString engineVersionText(const QString &versionLine)
{
    // The implementation's prefix (LI for Linux on Intel) and "-V" or "-T" (a test build) precede
    // the version proper.
    static const QRegularExpression version(QStringLiteral("\\b[A-Z]{2}-[VT](\\d+(?:\\.\\d+)+)"));
    const QRegularExpressionMatch match = version.match(versionLine);
    return match.hasMatch() ? QStringLiteral("Firebird ") + match.captured(1) : versionLine.trimmed();
}
