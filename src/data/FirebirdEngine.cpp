#include "data/FirebirdEngine.h"

#include <QRegularExpression>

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

QString engineWriting(OnDiskStructure ods)
{
    // The structure each Firebird release writes, as its release notes give it.
    struct Release
    {
        int major;
        int minor;
        const char *name;
    };
    static constexpr Release releases[] = {
        {10, 0, "Firebird 1.0"}, {10, 1, "Firebird 1.5"}, {11, 0, "Firebird 2.0"}, {11, 1, "Firebird 2.1"},
        {11, 2, "Firebird 2.5"}, {12, 0, "Firebird 3.0"}, {13, 0, "Firebird 4.0"}, {13, 1, "Firebird 5.0"},
    };
    for (const Release &release : releases) {
        if (release.major == ods.major && release.minor == ods.minor)
            return QLatin1String(release.name);
    }
    return {};
}

QString otherOnDiskStructureText(const QString &file, OnDiskStructure found, OnDiskStructure supported)
{
    const QString maker = engineWriting(found);
    // An engine reads every minor version of its own major one: its release is that of the minor 0.
    const QString own = engineWriting({supported.major, 0});
    return QStringLiteral("Baza de date %1 a fost construita de %2 (ODS %3); motorul acestui program%4 "
                          "citeste doar ODS %5. Reconstruiti baza de date din fisierul OMS cu nosolex-mkdb.")
        .arg(file,
             maker.isEmpty() ? QStringLiteral("un motor Firebird pe care acest program nu il cunoaste")
                             : maker,
             found.text(), own.isEmpty() ? QString() : QStringLiteral(", ") + own + u',',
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
