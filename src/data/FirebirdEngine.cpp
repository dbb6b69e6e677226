#include "data/FirebirdEngine.h"

#include <QRegularExpression>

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
