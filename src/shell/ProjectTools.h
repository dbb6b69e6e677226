#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <cstdint>
#include <locale.h>

// The thread locale as it was when the program started; the windows built under the
// form construction rule switch to US English for their construction and back to this.
extern locale_t SavedThreadLocale;

// Stores the calling thread's current locale in SavedThreadLocale.
void SaveThreadLocale();

// Switches the calling thread to US English for its lifetime and back to SavedThreadLocale
// afterwards. POSIX uselocale() is per thread, as the Windows thread locale is.
class FormConstructionLocale final
{
public:
    FormConstructionLocale();
    ~FormConstructionLocale();
    Q_DISABLE_COPY_MOVE(FormConstructionLocale)
};

// The start-up log's name, resolved against the current directory.
inline constexpr const char *LogFileName = "nosolexd.log";

// "dd/mm/yyyy hh:nn:ss - " with the regional date and time separators of the locale, then the
// message with every CR LF turned into "; " and any other character that would break the line or
// reorder it on screen (a lone CR or LF, a tab, any control character, a line or paragraph
// separator, a bidirectional mark) written as an escape: \n, \r, \t, \xHH or \uHHHH.
QString FormatLogLine(const QDateTime &when, const QString &message,
                      const QLocale &locale = QLocale::system());

// Appends text, as one line (escaped as FormatLogLine escapes the message), and CR LF to
// nosolexd.log in the current directory; throws AppError, saying why, when
// the file cannot be opened or written, or may not be: a symbolic link, no regular file, a file of
// another user (root's is taken), a file with other hard links.
void WriteLogLine(const QString &text);

// The name under which this process opens fileName in its program file's own directory: that
// directory's path and fileName, or, when the path holds bytes that are not text or a ':' that
// the database client would read as "host:path", a name through a descriptor of the directory
// that stays open until the process ends. shownName, when given, gets the path to show the user.
QString ProgramDirectoryFile(const QString &fileName, QString *shownName = nullptr);

// True when the top bit of a 16-bit key state word is set (key held); the toggle bit is ignored.
constexpr bool IsKeyDown(std::uint16_t keyState)
{
    return (keyState & 0x8000u) != 0;
}
