#include "ui/StartUpSequence.h"

#include "data/ClassificationConnection.h"
#include "data/MainDataModuleUnit.h"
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

void connectDatabase()
{
    const std::optional<ConnectionSettings> settings = readConnectionSettings();
    MainDataModule = new TMainDataModule(qApp);
    DictionaryForm->ConnectDataModule(MainDataModule);
    const QString passedOver = connectClassification(*MainDataModule, settings);
    if (passedOver.isEmpty())
        return;
    try {
        WriteLogLine(FormatLogLine(
            QDateTime::currentDateTime(),
            passedOver + QStringLiteral("; the database beside the program was opened instead")));
    } catch (const AppError &) {
        // The start goes on without the line when the log refuses it: only a failed start must be
        // reported, and its own line names the file passed over.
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
