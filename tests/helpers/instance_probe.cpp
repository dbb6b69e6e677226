// A stand-in for the program in the instance guard tests: asks the guard, says what it answered,
// and while admitted reports every request to come forward.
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
    QObject::connect(&activation, &InstanceActivationServer::activationRequested, [] {
        std::puts("activated");
        std::fflush(stdout);
    });
    if (CheckPreviousInstance(activation.name(), limit, args.value(2))) {
        std::puts("refused");
        return 0;
    }
    std::puts("admitted");
    std::fflush(stdout);
    return app.exec();
}
