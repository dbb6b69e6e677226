#include "shell/ProjectTools.h"

#include "shell/AppError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <climits>
#include <fcntl.h>
#include <unistd.h>

locale_t SavedThreadLocale = LC_GLOBAL_LOCALE;

void SaveThreadLocale()
{
    SavedThreadLocale = uselocale(locale_t(nullptr));
}

namespace {

// US English for the form construction rule; "C" stands in where en_US is not generated.
locale_t usEnglishLocale()
{
    static const locale_t locale = [] {
        for (const char *name : {"en_US.UTF-8", "en_US.utf8", "C.UTF-8", "C"}) {
            if (locale_t l = newlocale(LC_ALL_MASK, name, locale_t(nullptr)))
                return l;
        }
        return LC_GLOBAL_LOCALE;
    }();
    return locale;
}

// The first character of a date or time format that is not part of a field: the regional
// separator. Qt formats quote literal text; such quotes are skipped.
QChar separatorOf(const QString &format, QChar fallback)
{
    for (QChar c : format) {
        if (!c.isLetter() && c != u'\'' && !c.isSpace())
            return c;
    }
    return fallback;
}

} // namespace

FormConstructionLocale::FormConstructionLocale()
{
    uselocale(usEnglishLocale());
}

FormConstructionLocale::~FormConstructionLocale()
{
    uselocale(SavedThreadLocale);
}

QString FormatLogLine(const QDateTime &when, const QString &message, const QLocale &locale)
{
    const QChar dateSep = separatorOf(locale.dateFormat(QLocale::ShortFormat), u'/');
    const QChar timeSep = separatorOf(locale.timeFormat(QLocale::LongFormat), u':');
    const QDate d = when.date();
    const QTime t = when.time();
    auto two = [](int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    QString text = two(d.day()) + dateSep + two(d.month()) + dateSep +
                   QStringLiteral("%1").arg(d.year(), 4, 10, QLatin1Char('0')) + u' ' + two(t.hour()) +
                   timeSep + two(t.minute()) + timeSep + two(t.second()) + QStringLiteral(" - ");
    QString body = message;
    body.replace(QStringLiteral("\r\n"), QStringLiteral("; "));
    return text + body;
}

void WriteLogLine(const QString &text)
{
    QFile file(QString::fromLatin1(LogFileName));
    const QIODevice::OpenMode mode = file.exists() ? QIODevice::Append : QIODevice::WriteOnly;
    if (!file.open(mode))
        throw AppError(
            QStringLiteral("I/O error: cannot open %1: %2").arg(file.fileName(), file.errorString()));
    const QByteArray line = text.toUtf8() + "\r\n";
    if (file.write(line) != line.size() || !file.flush())
        throw AppError(
            QStringLiteral("I/O error: cannot write %1: %2").arg(file.fileName(), file.errorString()));
}

QString ProgramDirectoryFile(const QString &fileName, QString *shownName)
{
    // Qt gives the program's path as text, which loses bytes that are not UTF-8; the kernel's
    // link holds them all.
    char raw[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", raw, sizeof raw);
    QByteArray directory(raw, length > 0 ? length : 0);
    directory.truncate(qMax(directory.lastIndexOf('/'), qsizetype(0)));
    const QString text = QFile::decodeName(directory);
    QString plain =
        QDir::toNativeSeparators(directory.isEmpty() ? QCoreApplication::applicationDirPath() : text) +
        QDir::separator() + fileName;
    if (shownName)
        *shownName = plain;
    if (directory.isEmpty() || (QFile::encodeName(text) == directory && !text.contains(u':')))
        return plain;
    static const int held = ::open(directory.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (held < 0)
        return plain;
    return QStringLiteral("/proc/self/fd/%1/%2").arg(held).arg(fileName);
}
