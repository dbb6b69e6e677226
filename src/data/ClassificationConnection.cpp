#include "data/ClassificationConnection.h"

#include "data/DatabaseContract.h"
#include "data/MainDataModuleUnit.h"
#include "data/PrivateDatabaseCopy.h"
#include "shell/AppError.h"
#include "shell/ProjectTools.h"

namespace {

// The administrator named the database exactly: there is no second place to look.
void connectConfiguredDatabase(FbDatabase &database, const ConnectionSettings &settings)
{
    database.setDBName(settings.name);
    if (!settings.user.isEmpty())
        database.setConnectParams(settings.user, settings.password, DatabaseContract::Dialect);
    database.setRole(settings.role);
    database.setConnected(true);
}

} // namespace

QString connectClassification(TMainDataModule &module, const std::optional<ConnectionSettings> &settings)
{
    if (settings) {
        connectConfiguredDatabase(module.Database, *settings);
        return {};
    }
    FbDatabase &database = module.Database;
    // Anyone who may write in the current directory could have put a classification there: one
    // that belongs to another ordinary user, or a link that another user could have planted, is
    // passed over, as if it were missing.
    QString firstFailure;
    database.setFileOwners(FileOwners::UserOrRoot);
    try {
        database.setConnected(true);
    } catch (const AppError &error) {
        // A damaged database is refused where it was found.
        if (module.isDamaged())
            throw;
        firstFailure = error.message();
    }
    QString passedOver = database.passedOverReason();
    if (!firstFailure.isEmpty()) {
        // Not in the current directory: try beside the program. Should that fail too, both
        // places' errors are the message, the second's first.
        database.setFileOwners(FileOwners::Anyone);
        try {
            database.setDBName(ProgramDirectoryFile(DatabaseContract::databaseFileName()));
        } catch (const AppError &refusal) {
            // The connection was made but the list or the tree did not open: that is the cause,
            // and the refused name change only follows it.
            throw AppError(firstFailure + QStringLiteral("\r\n") + refusal.message());
        }
    }
    try {
        database.setConnected(true);
    } catch (const AppError &error) {
        if (firstFailure.isEmpty())
            throw;
        QString shown;
        const QString name = ProgramDirectoryFile(DatabaseContract::databaseFileName(), &shown);
        QString message = error.message();
        message.replace(name, shown);
        throw AppError(message + QStringLiteral("\r\n") + firstFailure);
    }
    return passedOver;
}
