#include "ui/StartUpSequence.h"

#include "data/ClassificationConnection.h"
#include "data/Firebird.h"
#include "data/MainDataModuleUnit.h"
#include "shell/AppError.h"
#include "shell/ProjectTools.h"
#include "shell/StartUpTimeline.h"
#include "ui/AboutFormUnit.h"
#include "ui/Application.h"
#include "ui/DetailsFormUnit.h"
#include "ui/DictionaryFormUnit.h"
#include "ui/FirstFrameWatch.h"
#include "ui/PrintDiseasesFormUnit.h"
#include "ui/StartUpFormUnit.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QIcon>
#include <QMessageBox>
#include <QTableView>
#include <QWindow>

#include <exception>
#include <optional>
#include <thread>

QString StartUpErrorText(const QString &message)
{
    return QStringLiteral("Eroare la pornirea aplicatiei.\r\n") + message;
}

namespace {

// The database stage's connection: the database the settings name, else nosolex.gdb in the
// current directory and then beside the program. It runs on a thread of its own, started before
// the windows are made, so that the engine's loading (its search for the ICU libraries above all)
// and the reading of the list, the tree and the notes overlap the making of the windows. What
// touches the process as a whole (the settings, the environment and the locale the engine needs,
// the log) stays on the main thread; the module is bound to the windows once its rows are read.
class DatabaseConnection final
{
public:
    DatabaseConnection()
    {
        try {
            m_settings = readConnectionSettings();
            MainDataModule = new TMainDataModule(qApp);
            try {
                prepareEmbeddedEngine();
            } catch (const AppError &) {
                // Without a private directory for its locks the engine is not started: the
                // attachment meets the same error and reports it where it belongs.
            }
        } catch (...) {
            m_error = std::current_exception();
            return;
        }
        m_thread = std::thread([this] {
            try {
                connect();
            } catch (...) {
                m_error = std::current_exception();
            }
        });
    }

    ~DatabaseConnection() { wait(); }
    Q_DISABLE_COPY_MOVE(DatabaseConnection)

    void wait()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

    // Waits for the connection; throws its error, or notes in the log the file passed over.
    void finish()
    {
        wait();
        if (m_error)
            std::rethrow_exception(m_error);
        if (m_passedOver.isEmpty())
            return;
        try {
            WriteLogLine(FormatLogLine(QDateTime::currentDateTime(),
                                       m_passedOver + QStringLiteral("; the database beside the program was "
                                                                     "opened instead")));
        } catch (const AppError &) {
            // The start goes on without the line when the log refuses it: only a failed start
            // must be reported, and its own line names the file passed over.
        }
    }

private:
    void connect() { m_passedOver = connectClassification(*MainDataModule, m_settings); }

    std::optional<ConnectionSettings> m_settings;
    QString m_passedOver;
    std::exception_ptr m_error;
    std::thread m_thread;
};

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

    DatabaseConnection connection;
    StartUpForm = new TStartUpForm;
    StartUpForm->show();
    StartUpForm->repaint();
    // Let the window system map and draw the splash before the slow steps run.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    StartUpStage("splash-shown");

    DictionaryForm = new TDictionaryForm;
    PrintDiseasesForm = new TPrintDiseasesForm(qApp);
    StartUpStage("windows-built");
    if (TApplication::TerminationRequested())
        return false;

    QString failure;
    try {
        DetailsForm = new TDetailsForm;
        AboutForm = new TAboutForm(DictionaryForm);
        connection.finish();
        StartUpStage("database-ready");
        DictionaryForm->ConnectDataModule(MainDataModule);
        FbConnection &engine = MainDataModule->Database.connection();
        AboutForm->showDatabaseEngine(engine.engineVersion(), engine.onDiskStructure());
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

void ShowMainWindow()
{
    DictionaryForm->show();
    StartUpStage("main-window-shown");
    if (startUpTimeline().isInfoEnabled() && DictionaryForm->windowHandle())
        new FirstFrameWatch(DictionaryForm->windowHandle(), DictionaryForm->firstFrameWidget(),
                            [] { StartUpStage("first-frame"); });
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
