#pragma once

// A Firebird server of the distribution's package for one test or bench: a root directory of its
// own in a scratch directory (configuration, security database, lock files, databases), listening
// on a free loopback port only, never a system service. It dies with the object, and with the
// process that started it, whatever way that process ends.

#include "ProcessRun.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <firebird/Interface.h>

#include <csignal>
#include <sys/prctl.h>

namespace TestSupport {

// The machine's Firebird as its client library knows it: the series of the client (that of the
// release firebirdReleases() pairs with the machine's Debian release), whose engine, server and
// tools come in packages named after it, and the directory of the engine's plugins and messages.
class FirebirdInstallation
{
public:
    static const FirebirdInstallation &machine()
    {
        static const FirebirdInstallation installation;
        return installation;
    }

    QString series() const { return m_series; }
    // Where the engine's plugins, character sets and messages lie, and the plugins themselves.
    QString installDirectory() const { return m_engineRoot; }
    QString pluginsDirectory() const { return m_plugins; }
    QString serverPackage() const { return QStringLiteral("firebird%1-server").arg(m_series); }
    bool serverPackageInstalled() const
    {
        return query({QStringLiteral("--show"), QStringLiteral("--showformat=${db:Status-Abbrev}"),
                      serverPackage()})
            .startsWith(QLatin1String("ii"));
    }

    // The program itself of the server or a tool ("firebird", "isql-fb", "gsec"), from the series'
    // packages; empty when they are not installed. Debian 13's /usr/sbin/firebird and
    // /usr/bin/isql-fb are scripts that choose a series and set FIREBIRD to its root, over the
    // root a test gives its own server.
    QString program(const QString &name) const
    {
        const QString files = query({QStringLiteral("--listfiles"), serverPackage(),
                                     QStringLiteral("firebird%1-utils").arg(m_series)});
        for (const QString &path : files.split(u'\n', Qt::SkipEmptyParts)) {
            if (!path.endsWith(u'/' + name))
                continue;
            QFile file(path);
            if (file.open(QIODevice::ReadOnly) && file.read(4) == "\x7f"
                                                                  "ELF")
                return path;
        }
        return {};
    }

    // Makes directory a root for the engine: the machine's plugins, character sets and messages,
    // and the configuration given. Firebird 4 looks for everything below its root, and refuses a
    // plugin whose file lies elsewhere than the path it was asked for (a link): the root's list of
    // plugins names each one by the path of its own file.
    bool makeRoot(const QString &directory, const QByteArray &configuration) const
    {
        if (!QDir().mkpath(directory))
            return false;
        for (const char *entry : {"intl", "firebird.msg"})
            QFile::link(m_engineRoot + u'/' + QLatin1String(entry), directory + u'/' + QLatin1String(entry));
        QFile machinePlugins(m_engineRoot + QStringLiteral("/plugins.conf"));
        QByteArray plugins =
            machinePlugins.open(QIODevice::ReadOnly) ? machinePlugins.readAll() : QByteArray();
        plugins.replace("$(dir_plugins)", QFile::encodeName(m_plugins));
        for (const QFileInfo &library :
             QDir(m_plugins).entryInfoList({QStringLiteral("lib*.so")}, QDir::Files)) {
            plugins += QStringLiteral("\nPlugin = %1 {\n\tModule = %2\n}\n")
                           .arg(library.completeBaseName().mid(3), library.filePath())
                           .toUtf8();
        }
        QFile pluginList(directory + QStringLiteral("/plugins.conf"));
        QFile config(directory + QStringLiteral("/firebird.conf"));
        return pluginList.open(QIODevice::WriteOnly) && pluginList.write(plugins) == plugins.size() &&
               config.open(QIODevice::WriteOnly) && config.write(configuration) == configuration.size();
    }

private:
    FirebirdInstallation()
    {
        Firebird::IMaster *master = Firebird::fb_get_master_interface();
        const unsigned version = master->getUtilInterface()->getClientVersion();
        m_series = QStringLiteral("%1.%2").arg(version >> 8).arg(version & 0xFF);
        // The installation's directory, whatever FIREBIRD says: that variable moves only the root
        // the configuration is read from.
        Firebird::IConfigManager *manager = master->getConfigManager();
        m_engineRoot = QFile::decodeName(manager->getInstallDirectory());
        m_plugins = QFile::decodeName(manager->getDirectory(Firebird::IConfigManager::DIR_PLUGINS));
    }

    static QString query(const QStringList &arguments)
    {
        QProcess dpkg;
        dpkg.start(QStringLiteral("dpkg-query"), arguments);
        dpkg.waitForFinished(-1);
        return QString::fromLocal8Bit(dpkg.readAllStandardOutput());
    }

    QString m_series;
    QString m_engineRoot;
    QString m_plugins;
};

class FirebirdServer
{
public:
    static constexpr const char *SysdbaPassword = "server-test-sysdba";

    FirebirdServer()
    {
        m_root = m_dir.path();
        const FirebirdInstallation &firebird = FirebirdInstallation::machine();
        m_server = firebird.program(QStringLiteral("firebird"));
        m_isql = firebird.program(QStringLiteral("isql-fb"));
        m_gsec = firebird.program(QStringLiteral("gsec"));
        if (m_server.isEmpty() || m_isql.isEmpty() || m_gsec.isEmpty()) {
            m_error = QStringLiteral("the Firebird server package (%1) is not installed")
                          .arg(firebird.serverPackage());
            return;
        }
        QDir().mkpath(m_root + QStringLiteral("/lock"));
        QDir().mkpath(m_root + QStringLiteral("/data"));
        QDir().mkpath(m_root + QStringLiteral("/tmp"));
        m_port = freePort();
        if (!firebird.makeRoot(m_root, QStringLiteral("RemoteServicePort = %1\n"
                                                      "RemoteBindAddress = 127.0.0.1\n"
                                                      "SecurityDatabase = %2/security.fdb\n"
                                                      "TempDirectories = %2/tmp\n")
                                           .arg(m_port)
                                           .arg(m_root)
                                           .toUtf8())) {
            m_error = QStringLiteral("could not make the server's root in ") + m_root;
            return;
        }
        QFile aliases(m_root + QStringLiteral("/databases.conf"));
        if (aliases.open(QIODevice::WriteOnly))
            aliases.write(QStringLiteral("nosolex = %1/data/nosolex.fdb\n"
                                         "security.db = %1/security.fdb\n{\n  RemoteAccess = false\n}\n")
                              .arg(m_root)
                              .toUtf8());
        aliases.close();

        // The security database, made with the embedded engine before the server exists.
        const QString created =
            run(m_isql, {QStringLiteral("-q"), QStringLiteral("-user"), QStringLiteral("SYSDBA")},
                QStringLiteral("create database '%1/security.fdb';\n"
                               "create user SYSDBA password '%2' using plugin Srp;\n"
                               "commit;\n")
                    .arg(m_root, QLatin1String(SysdbaPassword)),
                embeddedEnvironment());
        if (!QFile::exists(m_root + QStringLiteral("/security.fdb")) ||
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
        m_process->start(m_server, {});
        if (!m_process->waitForStarted()) {
            m_error = m_process->errorString();
            return false;
        }
        // However long a busy machine makes it take; a server that cannot start ends, and so does
        // the wait, as soon as the process has.
        const bool listening = waitWhileRunning(*m_process, [this] {
            QTcpSocket probe;
            probe.connectToHost(QStringLiteral("127.0.0.1"), quint16(m_port));
            if (!probe.waitForConnected(1000))
                return false;
            probe.disconnectFromHost();
            return true;
        });
        if (!listening) {
            m_error = QStringLiteral("the server ended or never listened: ") +
                      QString::fromLocal8Bit(m_process->readAll());
            return false;
        }
        return true;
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
        return run(m_isql, arguments, sql, clientEnvironment());
    }

    // A user of the server, added as an administrator would, through the server's services.
    QString addUser(const QString &name, const QString &password) const
    {
        return run(m_gsec,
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

    // A tool's whole output, or why it failed, "failed" first.
    static QString run(const QString &program, const QStringList &arguments, const QString &input,
                       const QProcessEnvironment &environment)
    {
        RunOptions options;
        options.environment = environment;
        options.input = input.toUtf8();
        // A tool that hangs is CTest's to stop.
        const ProcessRun tool = runProcess(program, arguments, options);
        if (!tool.error.isEmpty())
            return QStringLiteral("failed: %1: %2").arg(program, tool.error);
        return tool.exitCode == 0 && !tool.output.contains(QStringLiteral("Statement failed"))
                   ? tool.output
                   : QStringLiteral("failed (%1): %2").arg(tool.exitCode).arg(tool.output);
    }

private:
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
    QString m_server;
    QString m_isql;
    QString m_gsec;
    QString m_root;
    QString m_error;
    int m_port = 0;
    bool m_ready = false;
    std::unique_ptr<QProcess> m_process;
};

} // namespace TestSupport
