// A stand-in for the program in the instance guard tests: asks the guard, says what it answered,
// and while admitted reports every request to come forward with the token it came with
// ("activated xdg=<token> x11=<id>"). A refused copy hands over XDG_ACTIVATION_TOKEN and
// DESKTOP_STARTUP_ID as the program does.
//   instance_probe <limit> [program path]

#include "shell/CheckPrevious.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int limit = args.value(1).toInt();
    InstanceActivationServer activation;
    QObject::connect(
        &activation, &InstanceActivationServer::activationRequested, [](const ActivationToken &token) {
            std::printf("activated xdg=%s x11=%s\n", qPrintable(token.wayland), qPrintable(token.x11));
            std::fflush(stdout);
        });
    if (CheckPreviousInstance(activation.name(), limit, args.value(2), ActivationTokenFromEnvironment())) {
        std::puts("refused");
        return 0;
    }
    std::puts("admitted");
    std::fflush(stdout);
    return app.exec();
}
