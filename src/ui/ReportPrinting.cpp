/*
 * Opens the printing support module once, looks up its entry function and keeps the object it
 * returns for every later call.
 */
#include "ui/ReportPrinting.h"

#include "shell/AppError.h"
#include "shell/ProjectTools.h"

#include <QFile>

#include <dlfcn.h>

ReportPrinting &reportPrinting()
{
    static ReportPrinting *loaded = nullptr;
    if (loaded)
        return *loaded;
    QString shown;
    const QString path = ProgramDirectoryFile(QString::fromLatin1(ReportPrintingModule), &shown);
    // Kept loaded until the process ends: the printing support's windows and settings stay.
    void *module = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    using Entry = ReportPrinting *(*)();
    const auto entry = module ? reinterpret_cast<Entry>(::dlsym(module, ReportPrintingEntry)) : nullptr;
    // A missing module and a missing entry both end here; loaded stays null, so the next call
    // tries again, and dlerror's reason may be empty.
    if (!entry) {
        const char *reason = ::dlerror();
        throw AppError(QStringLiteral("Modulul de imprimare %1 nu poate fi incarcat: %2")
                           .arg(shown, QString::fromLocal8Bit(reason ? reason : "")));
    }
    loaded = entry();
    return *loaded;
}
