#include "shell/ProjectTools.h"

#include "shell/AppError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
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

// Whether c would break a line, or make a viewer show the line otherwise than it is written: the
// control characters, the line and paragraph separators and the marks that reorder text.
bool breaksTheLine(char16_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 || c == 0x200E || c == 0x200F ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// The text as one line of the log: what comes from outside (paths, settings values, the engine's
// messages) may hold any character, and no one who writes a settings file may add lines of their own.
QString oneLine(const QString &text)
{
    QString line;
    line.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!breaksTheLine(u))
            line += c;
        else if (u == u'\n')
            line += QStringLiteral("\\n");
        else if (u == u'\r')
            line += QStringLiteral("\\r");
        else if (u == u'\t')
            line += QStringLiteral("\\t");
        else if (u < 0x100)
            line += QStringLiteral("\\x%1").arg(uint(u), 2, 16, QChar(u'0'));
        else
            line += QStringLiteral("\\u%1").arg(uint(u), 4, 16, QChar(u'0'));
    }
    return line;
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
    return text + oneLine(body);
}

namespace {

QString errnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// The log lies in whatever directory the program was started in, which may be shared with other
// users: only a file this process made, or one of its user's or root's, receives its text. A
// link is never followed and nothing is waited for (a FIFO in its place); a file with other names
// elsewhere could be anyone's file under a name in this directory.
int openLog(const char *name, QString &refusal)
{
    constexpr int Flags = O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    bool created = true;
    int fd = ::open(name, Flags | O_CREAT | O_EXCL, 0666);
    if (fd < 0 && errno == EEXIST) {
        created = false;
        fd = ::open(name, Flags);
    }
    if (fd < 0) {
        refusal =
            errno == ELOOP ? QStringLiteral("it is a symbolic link, which is not followed") : errnoText();
        return -1;
    }
    struct stat info;
    if (::fstat(fd, &info) != 0)
        refusal = errnoText();
    else if (!S_ISREG(info.st_mode))
        refusal = QStringLiteral("it is not a regular file");
    else if (!created && info.st_uid != ::geteuid() && info.st_uid != 0)
        refusal = QStringLiteral("it belongs to user %1, neither this user nor root").arg(info.st_uid);
    else if (info.st_nlink != 1)
        refusal = QStringLiteral("it has other names (hard links) besides this one");
    if (!refusal.isEmpty()) {
        ::close(fd);
        return -1;
    }
    // Appending blocks no more than any write to a regular file does.
    ::fcntl(fd, F_SETFL, O_WRONLY | O_APPEND);
    return fd;
}

} // namespace

void WriteLogLine(const QString &text)
{
    const QString name = QString::fromLatin1(LogFileName);
    QString refusal;
    const int fd = openLog(LogFileName, refusal);
    if (fd < 0)
        throw AppError(QStringLiteral("I/O error: cannot open %1: %2").arg(name, refusal));
    const QByteArray line = oneLine(text).toUtf8() + "\r\n";
    qsizetype written = 0;
    while (written < line.size()) {
        const ssize_t n = ::write(fd, line.constData() + written, size_t(line.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += n;
    }
    const QString failure = written == line.size() ? QString() : errnoText();
    ::close(fd);
    if (!failure.isEmpty())
        throw AppError(QStringLiteral("I/O error: cannot write %1: %2").arg(name, failure));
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
