#pragma once

#include <QList>
#include <QString>

#include <exception>

// The program's one error type: database and input/output failures carry the full text that
// the user and the start-up log are shown.
class AppError final : public std::exception
{
public:
    // clientCodes: the database client's error numbers behind the text, when it came from there.
    explicit AppError(QString message, QList<qint64> clientCodes = {})
        : m_message(std::move(message)), m_utf8(m_message.toUtf8()), m_clientCodes(std::move(clientCodes))
    {
    }

    const QString &message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }
    const QList<qint64> &clientCodes() const noexcept { return m_clientCodes; }

private:
    QString m_message;
    QByteArray m_utf8;
    QList<qint64> m_clientCodes;
};

// The text a handler shows or logs for any exception: an AppError's message as it stands, anything
// else by what() (a library's text in the locale's encoding).
inline QString errorText(const std::exception &error)
{
    if (const auto *appError = dynamic_cast<const AppError *>(&error))
        return appError->message();
    return QString::fromLocal8Bit(error.what());
}
