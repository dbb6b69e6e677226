/*
 * Saves each variable's value before its first change in this scope and restores it on
 * destruction: a variable that was set gets its old value back, and one that was unset is removed
 * again. Both set and unset call remember first, so a name changed twice still comes back to its
 * state from before the scope.
 */
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace TestSupport {

// Sets environment variables for one scope and puts the old values back.
class EnvironmentScope
{
public:
    EnvironmentScope() = default;
    Q_DISABLE_COPY_MOVE(EnvironmentScope)

    void set(const char *name, const QByteArray &value)
    {
        remember(name);
        qputenv(name, value);
    }
    void set(const char *name, const QString &value) { set(name, QFile::encodeName(value)); }
    void unset(const char *name)
    {
        remember(name);
        qunsetenv(name);
    }
    ~EnvironmentScope()
    {
        for (const auto &[name, value] : m_saved) {
            if (value)
                qputenv(name.constData(), *value);
            else
                qunsetenv(name.constData());
        }
    }

private:
    void remember(const char *name)
    {
        for (const auto &saved : m_saved) {
            if (saved.first == name)
                return;
        }
        // nullopt marks a variable that was absent, so it is not confused with one set to an empty
        // value.
        m_saved.emplace_back(QByteArray(name), qEnvironmentVariableIsSet(name)
                                                   ? std::optional<QByteArray>(qgetenv(name))
                                                   : std::nullopt);
    }
    std::vector<std::pair<QByteArray, std::optional<QByteArray>>> m_saved;
};

} // namespace TestSupport
