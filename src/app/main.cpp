#include "shell/AppError.h"
#include "shell/CheckPrevious.h"
#include "shell/StartUpTimeline.h"
#include "ui/Application.h"
#include "ui/DictionaryFormUnit.h"
#include "ui/StartUpSequence.h"

#include <cstdio>

int main(int argc, char *argv[])
{
    StartUpStage("main");
    TApplication::BlockTerminationSignals();
    const ActivationToken token = ActivationTokenFromEnvironment();
    TApplication app(argc, argv);
    StartUpStage("application");
    TApplication::InstallTerminationHandlers();
    try {
        InstanceActivationServer activation;
        if (CheckPreviousInstance(activation.name(), 1, QString(), token))
            return 0;
        StartUpStage("admitted");

        const bool started = StartUp();
        // A start that a termination signal stopped ends in order, as a running program does.
        int status = StartUpFailed() ? 1 : 0;
        if (started) {
            QObject::connect(&activation, &InstanceActivationServer::activationRequested, DictionaryForm,
                             &TDictionaryForm::BringForward);
            ShowMainWindow();
            status = app.exec();
        }
        ShutDown();
        return status;
    } catch (const std::exception &error) {
        // Errors outside the guarded database stage end the program with their text.
        std::fprintf(stderr, "nosolexd: %s\n", error.what());
        TApplication::ShowException(errorText(error));
        return 2;
    }
}
