#include "ui/StartUpSequence.h"

#include "data/ConnectionSettings.h"
#include "data/DatabaseContract.h"
#include "data/MainDataModuleUnit.h"
#include "data/PrivateDatabaseCopy.h"
#include "shell/AppError.h"
#include "shell/ProjectTools.h"
#include "ui/AboutFormUnit.h"
#include "ui/Application.h"
#include "ui/DetailsFormUnit.h"
#include "ui/DictionaryFormUnit.h"
#include "ui/PrintDiseasesFormUnit.h"
#include "ui/StartUpFormUnit.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QIcon>
#include <QMessageBox>

QString StartUpErrorText(const QString &message)
{
    return QStringLiteral("Eroare la pornirea aplicatiei.\r\n") + message;
}

namespace {

// The administrator named the database exactly: there is no second place to look.
void connectConfiguredDatabase(const ConnectionSettings &settings)
{
    FbDatabase &database = MainDataModule->Database;
    database.setDBName(settings.name);
    if (!settings.user.isEmpty())
        database.setConnectParams(settings.user, settings.password, DatabaseContract::Dialect);
    database.setRole(settings.role);
    database.setConnected(true);
}

void connectDatabase()
{
    const std::optional<ConnectionSettings> settings = readConnectionSettings();
    MainDataModule = new TMainDataModule(qApp);
    DictionaryForm->ConnectDataModule(MainDataModule);
    if (settings) {
        connectConfiguredDatabase(*settings);
        return;
    }
    FbDatabase &database = MainDataModule->Database;
    // Anyone who may write in the current directory could have put a classification there: one
    // that belongs to another ordinary user, or a link that another user could have planted, is
    // passed over, as if it were missing.
    QString firstFailure;
    database.setFileOwners(FileOwners::UserOrRoot);
    try {
        database.setConnected(true);
    } catch (const AppError &error) {
        // A damaged database is refused where it was found.
        if (MainDataModule->isDamaged())
            throw;
        firstFailure = error.message();
    }
    const QString passedOver = database.passedOverReason();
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
        if (!passedOver.isEmpty()) {
            try {
                WriteLogLine(
                    FormatLogLine(QDateTime::currentDateTime(),
                                  passedOver + QStringLiteral("; the database beside the program was "
                                                              "opened instead")));
            } catch (const AppError &) {
                // The start goes on without the line when the log refuses it: only a failed start
                // must be reported, and its own line names the file passed over.
            }
        }
    } catch (const AppError &error) {
        if (firstFailure.isEmpty())
            throw;
        QString shown;
        const QString name = ProgramDirectoryFile(DatabaseContract::databaseFileName(), &shown);
        QString message = error.message();
        message.replace(name, shown);
        throw AppError(message + QStringLiteral("\r\n") + firstFailure);
    }
}

bool failureReported = false;

void reportFailure(const QString &message)
{
    failureReported = true;
    try {
        WriteLogLine(FormatLogLine(QDateTime::currentDateTime(), message));
    } catch (const AppError &logError) {
        // The failure ends the program unlogged, through the default handling of errors; its
        // report still names the cause that could not be logged, or the user would never learn it.
        throw AppError(logError.message() + QStringLiteral("\r\n") + StartUpErrorText(message));
    }
    QMessageBox box(QMessageBox::Critical, QString::fromUtf8(ApplicationTitle), StartUpErrorText(message),
                    QMessageBox::Ok);
    box.exec();
}

} // namespace

bool StartUp()
{
    SaveThreadLocale();
    QApplication::setApplicationDisplayName(QString::fromUtf8(ApplicationTitle));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/nosolex.svg")));
    QGuiApplication::setDesktopFileName(QStringLiteral("nosolexd"));

    StartUpForm = new TStartUpForm;
    StartUpForm->show();
    StartUpForm->repaint();
    // Let the window system map and draw the splash before the slow steps run.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

    DictionaryForm = new TDictionaryForm;
    PrintDiseasesForm = new TPrintDiseasesForm(qApp);
    if (TApplication::TerminationRequested())
        return false;

    QString failure;
    try {
        connectDatabase();
        DetailsForm = new TDetailsForm;
        AboutForm = new TAboutForm(DictionaryForm);
        FbConnection &connection = MainDataModule->Database.connection();
        AboutForm->showDatabaseEngine(connection.engineVersion(), connection.onDiskStructure());
        delete StartUpForm;
        StartUpForm = nullptr;
        return !TApplication::TerminationRequested();
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    // The user ended the program while it started: that is no failure to report.
    if (TApplication::TerminationRequested())
        return false;
    reportFailure(failure);
    return false;
}

bool StartUpFailed()
{
    return failureReported;
}

void ShutDown()
{
    delete AboutForm;
    AboutForm = nullptr;
    delete DetailsForm;
    DetailsForm = nullptr;
    delete DictionaryForm;
    DictionaryForm = nullptr;
    delete StartUpForm;
    StartUpForm = nullptr;
    delete MainDataModule;
    MainDataModule = nullptr;
    delete PrintDiseasesForm;
    PrintDiseasesForm = nullptr;
}
