#pragma once

// A Firebird 3 server of the distribution's package (/usr/sbin/firebird) for one test or bench:
// a root directory of its own in a scratch directory (configuration, security database, lock
// files, databases), listening on a free loopback port only, never a system service. It dies
// with the object, and with the process that started it, whatever way that process ends.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <sys/prctl.h>

namespace TestSupport {

class FirebirdServer
{
public:
    static constexpr const char *SysdbaPassword = "server-test-sysdba";

    FirebirdServer()
    {
        m_root = m_dir.path();
        const QString engine = engineRoot();
        if (engine.isEmpty() || !QFile::exists(serverProgram())) {
            m_error = QStringLiteral("the Firebird server package (firebird3.0-server) is not installed");
            return;
        }
        QDir().mkpath(m_root + QStringLiteral("/lock"));
        QDir().mkpath(m_root + QStringLiteral("/data"));
        QDir().mkpath(m_root + QStringLiteral("/tmp"));
        for (const char *entry : {"plugins", "intl", "firebird.msg", "plugins.conf"})
            QFile::link(engine + u'/' + QLatin1String(entry), m_root + u'/' + QLatin1String(entry));
        m_port = freePort();
        QFile config(m_root + QStringLiteral("/firebird.conf"));
        if (!config.open(QIODevice::WriteOnly)) {
            m_error = config.errorString();
            return;
        }
        config.write(QStringLiteral("RemoteServicePort = %1\n"
                                    "RemoteBindAddress = 127.0.0.1\n"
                                    "SecurityDatabase = %2/security3.fdb\n"
                                    "TempDirectories = %2/tmp\n")
                         .arg(m_port)
                         .arg(m_root)
                         .toUtf8());
        config.close();
        QFile aliases(m_root + QStringLiteral("/databases.conf"));
        if (aliases.open(QIODevice::WriteOnly))
            aliases.write(QStringLiteral("nosolex = %1/data/nosolex.fdb\n"
                                         "security.db = %1/security3.fdb\n{\n  RemoteAccess = false\n}\n")
                              .arg(m_root)
                              .toUtf8());
        aliases.close();

        // The security database, made with the embedded engine before the server exists.
        const QString created = run(QStringLiteral("isql-fb"),
                                    {QStringLiteral("-q"), QStringLiteral("-user"), QStringLiteral("SYSDBA")},
                                    QStringLiteral("create database '%1/security3.fdb';\n"
                                                   "create user SYSDBA password '%2' using plugin Srp;\n"
                                                   "commit;\n")
                                        .arg(m_root, QLatin1String(SysdbaPassword)),
                                    embeddedEnvironment());
        if (!QFile::exists(m_root + QStringLiteral("/security3.fdb")) ||
            created.contains(QStringLiteral("failed"))) {
            m_error = QStringLiteral("could not make the security database: ") + created;
            return;
        }
        m_ready = true;
    }

    ~FirebirdServer() { stop(); }
    Q_DISABLE_COPY_MOVE(FirebirdServer)

    bool isReady() const { return m_ready; }
    QString error() const { return m_error; }
    QString root() const { return m_root; }
    int port() const { return m_port; }
    // Where the alias "nosolex" points.
    QString aliasPath() const { return m_root + QStringLiteral("/data/nosolex.fdb"); }
    // A database name as a client passes it: this server's address, port and the path or alias.
    QString databaseName(const QString &pathOrAlias) const
    {
        return QStringLiteral("127.0.0.1/%1:%2").arg(m_port).arg(pathOrAlias);
    }

    bool start()
    {
        if (!m_ready)
            return false;
        stop();
        m_process = std::make_unique<QProcess>();
        m_process->setProcessEnvironment(embeddedEnvironment());
        m_process->setProcessChannelMode(QProcess::MergedChannels);
        m_process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        m_process->start(serverProgram(), {});
        if (!m_process->waitForStarted()) {
            m_error = m_process->errorString();
            return false;
        }
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 120000) {
            if (m_process->state() != QProcess::Running) {
                m_error = QStringLiteral("the server ended: ") + QString::fromLocal8Bit(m_process->readAll());
                return false;
            }
            QTcpSocket probe;
            probe.connectToHost(QStringLiteral("127.0.0.1"), quint16(m_port));
            if (probe.waitForConnected(1000)) {
                probe.disconnectFromHost();
                return true;
            }
            QThread::msleep(100);
        }
        m_error = QStringLiteral("the server did not listen on port %1").arg(m_port);
        return false;
    }

    // Stopped hard, as a crash or a pulled cable would: clients learn of it on their next call.
    void stop()
    {
        if (!m_process)
            return;
        if (m_process->state() != QProcess::NotRunning) {
            m_process->kill();
            m_process->waitForFinished(60000);
        }
        m_process.reset();
    }

    bool isRunning() const { return m_process && m_process->state() == QProcess::Running; }

    // isql-fb as a client of this server; its whole output, with "failed" in it when it failed.
    QString isql(const QString &database, const QString &user, const QString &password, const QString &sql,
                 const QString &role = QString()) const
    {
        QStringList arguments{QStringLiteral("-q"), QStringLiteral("-user"), user,
                              QStringLiteral("-password"), password};
        if (!role.isEmpty())
            arguments << QStringLiteral("-role") << role;
        arguments << databaseName(database);
        return run(QStringLiteral("isql-fb"), arguments, sql, clientEnvironment());
    }

    // A user of the server, added as an administrator would, through the server's services.
    QString addUser(const QString &name, const QString &password) const
    {
        return run(QStringLiteral("gsec"),
                   {QStringLiteral("-user"), QStringLiteral("SYSDBA"), QStringLiteral("-password"),
                    QLatin1String(SysdbaPassword), QStringLiteral("-database"),
                    databaseName(QStringLiteral("security.db")), QStringLiteral("-add"), name,
                    QStringLiteral("-pw"), password},
                   QString(), clientEnvironment());
    }

    // The environment of a client process: the machine's own configuration, private lock files.
    QProcessEnvironment clientEnvironment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("FIREBIRD"));
        environment.insert(QStringLiteral("FIREBIRD_LOCK"), m_root + QStringLiteral("/client-lock"));
        return environment;
    }

    static QString run(const QString &program, const QStringList &arguments, const QString &input,
                       const QProcessEnvironment &environment)
    {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, arguments);
        process.write(input.toUtf8());
        process.closeWriteChannel();
        if (!process.waitForFinished(300000)) {
            process.kill();
            process.waitForFinished();
            return QStringLiteral("failed: %1 did not finish").arg(program);
        }
        const QString output = QString::fromLocal8Bit(process.readAll());
        return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0 &&
                       !output.contains(QStringLiteral("Statement failed"))
                   ? output
                   : QStringLiteral("failed (%1): %2").arg(process.exitCode()).arg(output);
    }

private:
    static QString serverProgram() { return QStringLiteral("/usr/sbin/firebird"); }

    static QString engineRoot()
    {
        for (const QString &candidate :
             {QStringLiteral("/usr/lib/x86_64-linux-gnu/firebird/3.0"),
              QStringLiteral("/usr/lib/aarch64-linux-gnu/firebird/3.0"),
              QStringLiteral("/usr/lib/firebird/3.0"), QStringLiteral("/opt/firebird")}) {
            if (QFile::exists(candidate + QStringLiteral("/plugins/libEngine12.so")))
                return candidate;
        }
        return {};
    }

    static int freePort()
    {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        return server.serverPort();
    }

    QProcessEnvironment embeddedEnvironment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("FIREBIRD"), m_root);
        environment.insert(QStringLiteral("FIREBIRD_LOCK"), m_root + QStringLiteral("/lock"));
        environment.insert(QStringLiteral("FIREBIRD_TMP"), m_root + QStringLiteral("/tmp"));
        return environment;
    }

    QTemporaryDir m_dir;
    QString m_root;
    QString m_error;
    int m_port = 0;
    bool m_ready = false;
    std::unique_ptr<QProcess> m_process;
};

} // namespace TestSupport
