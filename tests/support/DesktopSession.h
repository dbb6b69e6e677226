#pragma once

// What the desktop tests share: a private D-Bus session bus, and a real Wayland compositor (weston or KDE's
// kwin_wayland) on a socket of its own, optionally with waybar's panel and StatusNotifier tray.

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace TestSupport {

// A D-Bus session bus of the test's own, stopped with the object.
class SessionBus
{
public:
    explicit SessionBus(const QProcessEnvironment &environment)
    {
        m_process.setProcessEnvironment(environment);
        m_process.start(
            QStringLiteral("dbus-daemon"),
            {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!m_process.waitForStarted(-1))
            return;
        QByteArray address;
        while (!address.contains('\n') && m_process.waitForReadyRead(-1))
            address += m_process.readAllStandardOutput();
        m_address = QString::fromUtf8(address.trimmed());
    }
    ~SessionBus() { stopProcess(m_process); }
    Q_DISABLE_COPY_MOVE(SessionBus)

    bool isRunning() const { return !m_address.isEmpty(); }
    QString address() const { return m_address; }

private:
    QProcess m_process;
    QString m_address;
};

// A Wayland compositor without any screen: weston with its desktop shell in a window of a private X
// server (no xdg-activation, no tray) or kwin_wayland --virtual (xdg-activation, scripting on
// D-Bus). Every one gets a runtime and a configuration directory of its own, so that nothing of the
// user's desktop is read.
class WaylandCompositor
{
public:
    enum class Kind
    {
        Weston,
        KWin
    };

    WaylandCompositor(Kind kind, const QProcessEnvironment &base, const QSize &screen = QSize(1280, 800))
    {
        m_environment = base;
        for (const char *name :
             {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE", "XDG_CURRENT_DESKTOP",
              "QT_SCALE_FACTOR", "XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"})
            m_environment.remove(QString::fromLatin1(name));
        QFile::setPermissions(m_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        m_environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_runtime.filePath(QStringLiteral("config")));
        QDir(m_runtime.path()).mkpath(QStringLiteral("config"));

        QProcessEnvironment own = m_environment;
        QString program;
        QStringList arguments;
        const QString width = QString::number(screen.width());
        const QString height = QString::number(screen.height());
        switch (kind) {
        case Kind::Weston:
            // Nested on a private X server rather than headless: only there has it a keyboard, without
            // which it gives no window the focus.
            m_xvfb = std::make_unique<XvfbServer>();
            if (!m_xvfb->isRunning()) {
                m_failure = QStringLiteral("Xvfb did not start");
                return;
            }
            own.insert(QStringLiteral("DISPLAY"), m_xvfb->display());
            program = QStringLiteral("weston");
            // weston 12 renamed its backends and the choice of renderer.
            arguments =
                westonVersion() >= 12
                    ? QStringList{QStringLiteral("--backend=x11"), QStringLiteral("--renderer=pixman")}
                    : QStringList{QStringLiteral("--backend=x11-backend.so"), QStringLiteral("--use-pixman")};
            arguments += {QStringLiteral("--socket=") + SocketName,
                          QStringLiteral("--shell=desktop-shell.so"), QStringLiteral("--width=") + width,
                          QStringLiteral("--height=") + height, QStringLiteral("--idle-time=0")};
            break;
        case Kind::KWin:
            // The installed binary carries a file capability that a container may refuse to run; a
            // copy has none and starts. Its software painter spares the test machine's processors.
            program = m_runtime.filePath(QStringLiteral("kwin_wayland"));
            QFile::copy(QStandardPaths::findExecutable(QStringLiteral("kwin_wayland")), program);
            own.insert(QStringLiteral("KWIN_COMPOSE"), QStringLiteral("Q"));
            arguments = {QStringLiteral("--virtual"),
                         QStringLiteral("--socket"),
                         SocketName,
                         QStringLiteral("--width"),
                         width,
                         QStringLiteral("--height"),
                         height,
                         QStringLiteral("--no-lockscreen"),
                         QStringLiteral("--no-global-shortcuts"),
                         QStringLiteral("--no-kactivities")};
            break;
        }
        m_process.setProcessEnvironment(own);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(program, arguments);
        if (!m_process.waitForStarted(-1)) {
            m_failure = QStringLiteral("%1 did not start: %2").arg(program, m_process.errorString());
            return;
        }
        // Up once a client can connect and list what it offers.
        const bool up = waitWhileRunning(m_process, [&] {
            return QFile::exists(m_runtime.filePath(SocketName)) && !listGlobals(SocketName).isEmpty();
        });
        if (!up || m_process.state() == QProcess::NotRunning) {
            m_failure = QStringLiteral("%1 did not come up: %2")
                            .arg(program, QString::fromLocal8Bit(m_process.readAll()));
            return;
        }
        m_environment.insert(QStringLiteral("WAYLAND_DISPLAY"), SocketName);
        m_environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
        m_globals = listGlobals(SocketName);
    }
    ~WaylandCompositor()
    {
        stopProcess(m_panel);
        stopProcess(m_process);
    }

    // weston's private X server, where a test may take a screenshot.
    QString xDisplay() const { return m_xvfb ? m_xvfb->display() : QString(); }
    Q_DISABLE_COPY_MOVE(WaylandCompositor)

    bool isRunning() const { return m_failure.isEmpty() && m_process.state() == QProcess::Running; }
    QString failure() const { return m_failure; }
    // For the programs run on this compositor: its socket, the runtime directory, a Wayland session.
    QProcessEnvironment environment() const { return m_environment; }
    bool offers(const QString &interface) const { return m_globals.contains(interface); }
    // What the compositor printed so far.
    QString output() { return m_output += QString::fromLocal8Bit(m_process.readAll()); }

    // waybar along the top edge, holding a strip of the screen and the StatusNotifier tray; the
    // caller waits for its tray on the bus. False when it could not be started.
    bool startPanel()
    {
        const QString config = m_runtime.filePath(QStringLiteral("panel.json"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write(R"({"layer": "top", "position": "top", "height": 30, "modules-right": ["tray"],)"
                   R"( "tray": {"icon-size": 20, "spacing": 4}})");
        file.close();
        const QString style = m_runtime.filePath(QStringLiteral("panel.css"));
        QFile css(style);
        if (!css.open(QIODevice::WriteOnly))
            return false;
        css.write("window#waybar { background: #303030; }\n");
        css.close();
        m_panel.setProcessEnvironment(m_environment);
        m_panel.setProcessChannelMode(QProcess::MergedChannels);
        m_panel.start(QStringLiteral("waybar"),
                      {QStringLiteral("--config"), config, QStringLiteral("--style"), style});
        return m_panel.waitForStarted(-1);
    }
    QProcess &panel() { return m_panel; }
    const QProcess &process() const { return m_process; }

    static bool isInstalled(Kind kind)
    {
        const char *program = kind == Kind::Weston ? "weston" : "kwin_wayland";
        return !QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty() &&
               !QStandardPaths::findExecutable(QStringLiteral("wayland-info")).isEmpty();
    }

private:
    static inline const QString SocketName = QStringLiteral("wayland-nosolex");

    // The major version of the installed weston ("weston 10.0.1").
    static int westonVersion()
    {
        QProcess version;
        version.start(QStringLiteral("weston"), {QStringLiteral("--version")});
        if (!version.waitForFinished(-1))
            return 0;
        const QString text =
            QString::fromUtf8(version.readAllStandardOutput() + version.readAllStandardError());
        return text.section(u' ', 1, 1).section(u'.', 0, 0).toInt();
    }

    // The interfaces the compositor offers, as wayland-info lists them; empty while it cannot be reached.
    QStringList listGlobals(const QString &socket) const
    {
        QProcess info;
        QProcessEnvironment environment = m_environment;
        environment.insert(QStringLiteral("WAYLAND_DISPLAY"), socket);
        info.setProcessEnvironment(environment);
        info.start(QStringLiteral("wayland-info"), {});
        if (!info.waitForFinished(-1) || info.exitStatus() != QProcess::NormalExit || info.exitCode() != 0)
            return {};
        QStringList globals;
        for (const QString &line : QString::fromUtf8(info.readAllStandardOutput()).split(u'\n')) {
            const qsizetype start = line.indexOf(QLatin1String("interface: '"));
            if (start < 0)
                continue;
            const qsizetype from = start + 12;
            globals.append(line.mid(from, line.indexOf(u'\'', from) - from));
        }
        return globals;
    }

    std::unique_ptr<XvfbServer> m_xvfb;
    QTemporaryDir m_runtime;
    QProcessEnvironment m_environment;
    QProcess m_process;
    QProcess m_panel;
    QString m_failure;
    QString m_output;
    QStringList m_globals;
};

} // namespace TestSupport
