/*
 * Reads the [database] group of the settings files into a ConnectionSettings and refuses any value
 * the Firebird client could not take before any attach is tried. readConnectionSettings checks the
 * name against the database-name limit and user, password and role against the parameter limit,
 * and returns nothing when no name results.
 */
#include "data/ConnectionSettings.h"

#include "data/Firebird.h"
#include "data/SettingsFile.h"
#include "shell/AppError.h"

namespace {

// A value the client could not take is refused here, before any attach, naming where it was set.
QString checkedValue(const SettingsGroup &group, const char *key, int limit)
{
    const QString name = QString::fromLatin1(key);
    const auto found = group.constFind(name);
    if (found == group.constEnd())
        return {};
    // The limit counts UTF-8 bytes, not characters: a value of 200 letters "ă" is 400 bytes and is
    // refused under a limit of 255.
    const qsizetype bytes = found->text.toUtf8().size();
    if (bytes > limit)
        throw AppError(QStringLiteral("The settings file %1 sets %2 in [database] to %3 bytes; the Firebird "
                                      "client takes at most %4 bytes.")
                           .arg(found->file, name)
                           .arg(bytes)
                           .arg(limit));
    return found->text;
}

} // namespace

QStringList connectionSettingsFiles()
{
    return settingsFiles();
}

std::optional<ConnectionSettings> readConnectionSettings()
{
    const SettingsGroup group = readSettingsGroup(QStringLiteral("database"));
    ConnectionSettings settings{checkedValue(group, "name", FbConnection::MaxDatabaseNameBytes),
                                checkedValue(group, "user", FbConnection::MaxParameterBytes),
                                checkedValue(group, "password", FbConnection::MaxParameterBytes),
                                checkedValue(group, "role", FbConnection::MaxParameterBytes)};
    // A name that is unset and one set to an empty text both mean that no database is chosen.
    if (settings.name.isEmpty())
        return std::nullopt;
    return settings;
}
