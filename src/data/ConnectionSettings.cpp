#include "data/ConnectionSettings.h"

#include "shell/AppError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace {

const char *const Keys[] = {"name", "user", "password", "role"};

// A value with a comma reads back from an INI file as a list; the text is what the administrator
// wrote.
QString textValue(const QVariant &value)
{
    return value.typeId() == QMetaType::QStringList ? value.toStringList().join(u',') : value.toString();
}

} // namespace

QStringList connectionSettingsFiles()
{
    QString system = qEnvironmentVariable("NOSOLEX_SYSTEM_CONFIG");
    if (system.isEmpty())
        system = QStringLiteral("/etc/nosolex.conf");
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return {system, config + QStringLiteral("/nosolex/nosolex.conf")};
}

QHash<QString, QString> readSettingsGroup(const QString &group, const QStringList &keys)
{
    QHash<QString, QString> values;
    for (const QString &path : connectionSettingsFiles()) {
        if (!QFileInfo::exists(path))
            continue;
        // QSettings reads an unreadable file as an empty one; an administrator's setting that
        // this user cannot see must not quietly become no setting at all.
        QFile probe(path);
        if (!probe.open(QIODevice::ReadOnly))
            throw AppError(
                QStringLiteral("Cannot read the settings file %1: %2").arg(path, probe.errorString()));
        probe.close();
        QSettings file(path, QSettings::IniFormat);
        if (file.status() != QSettings::NoError)
            throw AppError(QStringLiteral("The settings file %1 is not a valid INI file").arg(path));
        file.beginGroup(group);
        for (const QString &key : keys) {
            if (file.contains(key))
                values.insert(key, textValue(file.value(key)));
        }
    }
    return values;
}

std::optional<ConnectionSettings> readConnectionSettings()
{
    QStringList keys;
    for (const char *key : Keys)
        keys.append(QString::fromLatin1(key));
    const QHash<QString, QString> values = readSettingsGroup(QStringLiteral("database"), keys);
    if (values.value(QStringLiteral("name")).isEmpty())
        return std::nullopt;
    return ConnectionSettings{values.value(QStringLiteral("name")), values.value(QStringLiteral("user")),
                              values.value(QStringLiteral("password")), values.value(QStringLiteral("role"))};
}
