#pragma once

#include <QString>

#include <exception>

// The program's one error type: database and input/output failures carry the full text that
// the user and the start-up log are shown.
class AppError final : public std::exception
{
public:
    explicit AppError(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}

    const QString &message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// The text a handler shows or logs for any exception: an AppError's message as it stands, anything
// else by what() (a library's text in the locale's encoding).
inline QString errorText(const std::exception &error)
{
    if (const auto *appError = dynamic_cast<const AppError *>(&error))
        return appError->message();
    return QString::fromLocal8Bit(error.what());
}
