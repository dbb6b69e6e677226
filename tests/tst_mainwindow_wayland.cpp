// The program as a native Wayland client under real compositors: weston (no xdg-activation, no tray)
// and KDE's kwin_wayland (xdg-activation; its scripting on D-Bus minimises windows and reads their
// state from outside), with waybar's StatusNotifier tray and panel where a tray is needed. The first
// copy is the window probe asking the single-instance guard as the program does; every second start
// is the program itself.

#include "DesktopSession.h"
#include "TestPaths.h"
#include "TestSupport.h"
#include "WindowProbe.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using TestSupport::WaylandCompositor;

namespace {

// Qt's own messages that a Wayland session may print, and nothing of the program's: the README lists
// them under "Desktops".
// Qt's Wayland platform where it cannot reach the compositor, before the program falls back to X11.
const QStringList QtOwnMessages{QStringLiteral("Failed to create wl_display"),
                                QStringLiteral("Could not load the Qt platform plugin \"wayland\"")};

bool isMainWindow(const QJsonObject &window)
{
    return window[QLatin1String("caption")].toString().startsWith(QLatin1String("Clasificatorul"));
}

// The program's windows as KWin holds them, read and changed through KWin's scripting on D-Bus; each
// script reports back by calling this object on the test's bus.
class KWinWindows final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.nosolex.WaylandTest")
public:
    // compositor: KWin's process, whose answers the scripts wait for.
    KWinWindows(const QString &busAddress, const QProcess &compositor)
        : m_bus(QDBusConnection::connectToBus(busAddress, QStringLiteral("kwin-windows"))),
          m_compositor(compositor)
    {
        m_ready = m_bus.registerService(QStringLiteral("org.nosolex.WaylandTest")) &&
                  m_bus.registerObject(QStringLiteral("/"), this, QDBusConnection::ExportScriptableSlots);
    }
    ~KWinWindows() override { QDBusConnection::disconnectFromBus(QStringLiteral("kwin-windows")); }

    bool isReady() const { return m_ready; }

    bool kwinOnBus() const
    {
        return m_bus.interface() && m_bus.interface()->isServiceRegistered(QStringLiteral("org.kde.KWin"));
    }

    // A StatusNotifier tray: its watcher on the bus, with a host registered.
    bool trayHostOnBus()
    {
        if (!m_bus.interface() ||
            !m_bus.interface()->isServiceRegistered(QStringLiteral("org.kde.StatusNotifierWatcher")))
            return false;
        return watcher().property("IsStatusNotifierHostRegistered").toBool();
    }

    // The tray's items, as "service/path".
    QStringList trayItems() { return watcher().property("RegisteredStatusNotifierItems").toStringList(); }

    // What the tray host does when the user clicks an item's icon.
    bool activateTrayItem(const QString &item)
    {
        const qsizetype slash = item.indexOf(u'/');
        QDBusInterface icon(item.left(slash), item.mid(slash), QStringLiteral("org.kde.StatusNotifierItem"),
                            m_bus);
        return icon.call(QStringLiteral("Activate"), 0, 0).type() == QDBusMessage::ReplyMessage;
    }

    // The windows of a process, after an optional change made to the main window in the same script.
    QJsonArray windowsOf(qint64 pid, const QString &changeMainWindow = QString())
    {
        const int serial = ++m_serial;
        const QString script =
            QStringLiteral(
                "var out = [];\n"
                "var clients = workspace.windowList ? workspace.windowList() : workspace.clientList();\n"
                "for (var i = 0; i < clients.length; ++i) {\n"
                "    var c = clients[i];\n"
                "    if (c.pid != %1) continue;\n"
                "    if (c.caption.indexOf('Clasificatorul') == 0) { %2 }\n"
                "    var f = c.frameGeometry;\n"
                "    var client = c.clientGeometry ? c.clientGeometry : c.bufferGeometry;\n"
                "    var a = workspace.clientArea(KWin.PlacementArea, c);\n"
                "    out.push({id: '' + c.internalId, caption: c.caption, minimized: c.minimized,\n"
                "              active: c.active, x: f.x, y: f.y, w: f.width, h: f.height,\n"
                "              cw: client.width, ch: client.height,\n"
                "              ax: a.x, ay: a.y, aw: a.width, ah: a.height});\n"
                "}\n"
                "callDBus('org.nosolex.WaylandTest', '/', 'org.nosolex.WaylandTest', 'report', '%3',\n"
                "         JSON.stringify(out));\n")
                .arg(pid)
                .arg(changeMainWindow)
                .arg(serial);
        const QString path = m_scripts.filePath(QStringLiteral("script%1.js").arg(serial));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return {};
        file.write(script.toUtf8());
        file.close();
        const QString plugin = QStringLiteral("nosolex%1").arg(serial);
        QDBusInterface scripting(QStringLiteral("org.kde.KWin"), QStringLiteral("/Scripting"),
                                 QStringLiteral("org.kde.kwin.Scripting"), m_bus);
        const QDBusReply<int> id = scripting.call(QStringLiteral("loadScript"), path, plugin);
        if (!id.isValid())
            return {};
        // Runs every script loaded and not yet running: this one.
        scripting.call(QStringLiteral("start"));
        TestSupport::waitWhileRunning(m_compositor, [&] { return m_reports.contains(serial); });
        scripting.call(QStringLiteral("unloadScript"), plugin);
        return QJsonDocument::fromJson(m_reports.take(serial).toUtf8()).array();
    }

    QJsonObject mainWindowOf(qint64 pid, const QString &change = QString())
    {
        for (const QJsonValue window : windowsOf(pid, change)) {
            if (isMainWindow(window.toObject()))
                return window.toObject();
        }
        return {};
    }

public slots:
    Q_SCRIPTABLE void report(const QString &serial, const QString &json)
    {
        m_reports.insert(serial.toInt(), json);
    }

private:
    QDBusInterface watcher()
    {
        return QDBusInterface(QStringLiteral("org.kde.StatusNotifierWatcher"),
                              QStringLiteral("/StatusNotifierWatcher"),
                              QStringLiteral("org.kde.StatusNotifierWatcher"), m_bus);
    }

    QDBusConnection m_bus;
    const QProcess &m_compositor;
    bool m_ready = false;
    int m_serial = 0;
    QHash<int, QString> m_reports;
    QTemporaryDir m_scripts;
};

// The probe's answer to "state" as name=value pairs.
QHash<QString, QString> probeState(TestSupport::WindowProbe &probe)
{
    QHash<QString, QString> state;
    const QString line = probe.ask(QStringLiteral("state"), QStringLiteral("state "));
    for (const QString &pair : line.split(u' ', Qt::SkipEmptyParts)) {
        const qsizetype equals = pair.indexOf(u'=');
        if (equals > 0)
            state.insert(pair.left(equals), pair.mid(equals + 1));
    }
    return state;
}

// The lines of a program's standard error that are not among Qt's own known messages.
QStringList unexpectedMessages(const QString &errors)
{
    QStringList unexpected;
    for (const QString &line : errors.split(u'\n', Qt::SkipEmptyParts)) {
        const bool known = std::any_of(QtOwnMessages.begin(), QtOwnMessages.end(),
                                       [&](const QString &message) { return line.contains(message); });
        if (!known)
            unexpected.append(line);
    }
    return unexpected;
}

// Whether weston's screen, on its X server, shows the main window: the blue of the list's current
// row and of the tree's books, which nothing else on that screen has, covers more than a few pixels.
bool windowOnScreen(const QString &display)
{
    QProcess shot;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    shot.setProcessEnvironment(environment);
    shot.start(QStringLiteral("import"),
               {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("png:-")});
    if (!shot.waitForFinished(-1))
        return false;
    const QImage screen =
        QImage::fromData(shot.readAllStandardOutput(), "PNG").convertToFormat(QImage::Format_RGB32);
    int blue = 0;
    for (int y = 0; y < screen.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(screen.constScanLine(y));
        for (int x = 0; x < screen.width(); ++x)
            blue += qBlue(line[x]) > 150 && qRed(line[x]) < 100 && qGreen(line[x]) < 160;
    }
    return blue > 400;
}

// A token from the compositor, as a launcher asks for one for the program it starts.
QString activationToken(const QProcessEnvironment &environment)
{
    QProcess helper;
    helper.setProcessEnvironment(environment);
    helper.start(QStringLiteral(ACTIVATION_TOKEN_PATH), {QStringLiteral("nosolexd")});
    if (!helper.waitForFinished(-1) || helper.exitStatus() != QProcess::NormalExit || helper.exitCode() != 0)
        return {};
    return QString::fromUtf8(helper.readAllStandardOutput()).trimmed();
}

// A Wayland desktop for the program: a session bus, the compositor, optionally waybar with its tray
// along the top, and KWin's windows read through its scripting. The first copy is the probe in a
// directory with its own copy of the fixture database, asking the instance guard as the program at
// NOSOLEXD_PATH does; the second starts are the program. Both keep their standard error.
class WaylandDesktop
{
public:
    WaylandDesktop(WaylandCompositor::Kind kind, bool panel, const QSize &screen = QSize(1280, 800))
        : m_bus(QProcessEnvironment::systemEnvironment()),
          m_compositor(kind, withBus(QProcessEnvironment::systemEnvironment(), m_bus.address()), screen)
    {
        m_failure = QStringLiteral("the session bus did not start");
        if (!m_bus.isRunning())
            return;
        m_failure = m_compositor.failure();
        if (!m_compositor.isRunning())
            return;
        if (kind == WaylandCompositor::Kind::KWin || panel) {
            m_kwin = std::make_unique<KWinWindows>(m_bus.address(), m_compositor.process());
            m_failure = QStringLiteral("KWin did not come on the bus");
            if (!m_kwin->isReady() || (kind == WaylandCompositor::Kind::KWin &&
                                       !TestSupport::waitWhileRunning(
                                           m_compositor.process(), [this] { return m_kwin->kwinOnBus(); })))
                return;
        }
        m_failure = QStringLiteral("waybar's tray did not come up");
        if (panel && (!m_compositor.startPanel() ||
                      !TestSupport::waitWhileRunning(m_compositor.panel(),
                                                     [this] { return m_kwin->trayHostOnBus(); }) ||
                      m_compositor.panel().state() == QProcess::NotRunning))
            return;
        m_failure = QStringLiteral("the fixture database could not be copied");
        if (!m_work.isValid() ||
            TestSupport::copyDatabase(QStringLiteral(FIXTURE_DB), m_work.path()).isEmpty() ||
            !QDir(m_work.path()).mkdir(QStringLiteral("instances")) ||
            !QFile::setPermissions(m_work.filePath(QStringLiteral("instances")),
                                   QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
            return;
        m_failure.clear();
    }

    bool isReady() const { return m_failure.isEmpty(); }
    const char *failure() const { return m_failureText = m_failure.toLocal8Bit(), m_failureText.constData(); }
    KWinWindows *kwin() { return m_kwin.get(); }
    WaylandCompositor &compositor() { return m_compositor; }

    // Starts the first copy and waits for its window on the screen and in the focus (unless it runs on
    // X11, where no window manager gives it one). settings: name=value to set, a name alone to remove.
    bool startFirstCopy(const QStringList &settings = {})
    {
        QProcessEnvironment environment = programEnvironment(m_compositor.environment());
        for (const QString &setting : settings) {
            if (setting.contains(u'='))
                environment.insert(setting.section(u'=', 0, 0), setting.section(u'=', 1));
            else
                environment.remove(setting);
        }
        m_first = std::make_unique<TestSupport::WindowProbe>(
            environment, m_work.path(), false, QStringLiteral(WINDOW_PROBE_PATH),
            QStringList{QStringLiteral("--instance-guard"), QStringLiteral(NOSOLEXD_PATH)},
            m_work.filePath(QStringLiteral("first-copy.err")));
        return m_first->waitFor({QStringLiteral("started"), QStringLiteral("failed"),
                                 QStringLiteral("refused")}) == u"started" &&
               whileRunning([this] {
                   const auto now = state();
                   return now.value(QStringLiteral("visible")) == u"1" &&
                          (now.value(QStringLiteral("platform")) != u"wayland" ||
                           now.value(QStringLiteral("active")) == u"1");
               });
    }
    TestSupport::WindowProbe &first() { return *m_first; }
    // Waits for what the running first copy is to bring about; false at once should it end.
    template<typename Condition> bool whileRunning(Condition condition)
    {
        return TestSupport::waitWhileRunning(m_first->process(), condition);
    }
    qint64 firstPid() { return m_first->process().processId(); }
    QHash<QString, QString> state() { return probeState(*m_first); }

    // A second start of the program, optionally with a launcher's token: its exit code.
    int startSecondCopy(const QString &token = QString())
    {
        QProcessEnvironment environment = programEnvironment(m_compositor.environment());
        if (!token.isEmpty())
            environment.insert(QStringLiteral("XDG_ACTIVATION_TOKEN"), token);
        QProcess second;
        second.setProcessEnvironment(environment);
        second.setWorkingDirectory(m_work.path());
        second.start(QStringLiteral(NOSOLEXD_PATH), {});
        const bool finished = second.waitForFinished(-1);
        const QString errors = QString::fromLocal8Bit(second.readAllStandardError());
        if (!finished || second.exitStatus() != QProcess::NormalExit) {
            m_secondFailure = QStringLiteral("the second copy %1 (signal %2): %3")
                                  .arg(finished ? QStringLiteral("crashed") : second.errorString())
                                  .arg(second.exitCode())
                                  .arg(errors);
            return -1;
        }
        m_secondErrors += errors;
        m_secondFailure =
            QStringLiteral("the second copy exited with %1: %2").arg(second.exitCode()).arg(errors);
        return second.exitCode();
    }
    // Why the last second copy did not end as one that handed over.
    const QString &secondCopyFailure() const { return m_secondFailure; }

    // Ends the first copy; what both copies printed on standard error beyond Qt's known messages.
    QStringList finish()
    {
        m_first->send(QStringLiteral("quit"));
        m_first->process().waitForFinished(-1);
        QFile errors(m_work.filePath(QStringLiteral("first-copy.err")));
        const QString first =
            errors.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(errors.readAll()) : QString();
        return unexpectedMessages(first + m_secondErrors);
    }

private:
    static QProcessEnvironment withBus(QProcessEnvironment environment, const QString &address)
    {
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
        return environment;
    }
    QProcessEnvironment programEnvironment(QProcessEnvironment environment) const
    {
        environment.insert(QStringLiteral("NOSOLEX_INSTANCE_DIR"),
                           m_work.filePath(QStringLiteral("instances")));
        return environment;
    }

    TestSupport::SessionBus m_bus;
    WaylandCompositor m_compositor;
    std::unique_ptr<KWinWindows> m_kwin;
    QTemporaryDir m_work;
    std::unique_ptr<TestSupport::WindowProbe> m_first;
    QString m_secondErrors;
    QString m_secondFailure;
    QString m_failure;
    mutable QByteArray m_failureText;
};

} // namespace

class TestMainWindowWayland : public QObject
{
    Q_OBJECT
private slots:
    void secondStartBringsBackTheMinimisedWindow_data();
    void secondStartBringsBackTheMinimisedWindow();
    void secondStartBringsBackTheTrayHiddenWindow();
    void detailsInsideUsableArea_data();
    void detailsInsideUsableArea();
    void windowSystemChoice_data();
    void windowSystemChoice();
};

void TestMainWindowWayland::secondStartBringsBackTheMinimisedWindow_data()
{
    QTest::addColumn<WaylandCompositor::Kind>("kind");
    QTest::newRow("weston") << WaylandCompositor::Kind::Weston;
    QTest::newRow("kwin") << WaylandCompositor::Kind::KWin;
}

void TestMainWindowWayland::secondStartBringsBackTheMinimisedWindow()
{
    QFETCH(WaylandCompositor::Kind, kind);
    if (!WaylandCompositor::isInstalled(kind))
        QSKIP("the compositor is not installed");
    WaylandDesktop desktop(kind, false);
    QVERIFY2(desktop.isReady(), desktop.failure());
    KWinWindows *kwin = desktop.kwin();
    QVERIFY(desktop.startFirstCopy());

    // A native Wayland client, without a tray to go to, at its designed size.
    const auto state = desktop.state();
    QCOMPARE(state.value(QStringLiteral("platform")), QStringLiteral("wayland"));
    // At its designed size; on a bare KWin (no decoration plugin, unlike any Plasma desktop) Qt 6.8
    // draws the frame itself, within the size KWin hands back to it.
    const QString designed = QStringLiteral("600x454");
    QVERIFY2(state.value(QStringLiteral("size")) == designed ||
                 (kwin && state.value(QStringLiteral("whole")) == designed),
             qPrintable(state.value(QStringLiteral("size")) + u' ' + state.value(QStringLiteral("whole"))));
    QCOMPARE(state.value(QStringLiteral("tray")), QStringLiteral("0"));
    if (kwin) {
        QJsonObject window;
        QVERIFY(desktop.whileRunning(
            [&] { return !(window = kwin->mainWindowOf(desktop.firstPid())).isEmpty(); }));
        QCOMPARE(window[QLatin1String("cw")].toInt(), 600);
        QCOMPARE(window[QLatin1String("ch")].toInt(), 454);
        QVERIFY(window[QLatin1String("active")].toBool());
    }

    for (int start = 1; start <= 20; ++start) {
        const QString round = QStringLiteral("start %1: ").arg(start);
        // Minimised as the user does: through KWin itself, or through the window's own title bar,
        // which Qt draws under weston.
        if (kwin) {
            QVERIFY2(desktop.whileRunning([&] {
                return kwin
                    ->mainWindowOf(desktop.firstPid(),
                                   QStringLiteral("c.minimized = true;"))[QLatin1String("minimized")]
                    .toBool();
            }),
                     qPrintable(round + QStringLiteral("not minimised")));
        }
        // KWin takes the focus from a minimised window; weston takes it off the screen, but now and
        // then leaves it the keyboard, and passes over a minimise that comes while it still shows the
        // window appearing: asked again until the window is gone from its screen.
        if (kwin) {
            QVERIFY2(
                desktop.whileRunning([&] { return desktop.state().value(QStringLiteral("active")) == u"0"; }),
                qPrintable(round + QStringLiteral("still active after the minimise")));
        } else {
            QVERIFY2(desktop.whileRunning([&] {
                desktop.first().ask(QStringLiteral("minimise"), QStringLiteral("minimised"));
                return !windowOnScreen(desktop.compositor().xDisplay());
            }),
                     qPrintable(round + QStringLiteral("still on the screen after the minimise")));
        }

        // Under KWin every other start comes with a token, as from the desktop's launcher: KWin then
        // activates the very window it holds; without one the window is mapped afresh.
        const bool withToken = kwin && start % 2 == 1;
        QString token;
        QString idBefore;
        if (withToken) {
            token = activationToken(desktop.compositor().environment());
            QVERIFY2(!token.isEmpty() && !token.startsWith(QLatin1String("not-granted")), qPrintable(token));
            idBefore = kwin->mainWindowOf(desktop.firstPid())[QLatin1String("id")].toString();
        }
        QVERIFY2(desktop.startSecondCopy(token) == 0, qPrintable(desktop.secondCopyFailure()));
        QCOMPARE(desktop.first().waitFor({QStringLiteral("activation ")}),
                 QStringLiteral("activation xdg=%1 x11=").arg(token));
        // Back on the screen and in the compositor's focus.
        QVERIFY2(desktop.whileRunning([&] {
            const auto now = desktop.state();
            return now.value(QStringLiteral("visible")) == u"1" &&
                   now.value(QStringLiteral("active")) == u"1";
        }),
                 qPrintable(round + QStringLiteral("not brought back")));
        if (!kwin)
            QVERIFY2(desktop.whileRunning([&] { return windowOnScreen(desktop.compositor().xDisplay()); }),
                     qPrintable(round + QStringLiteral("not on weston's screen")));
        if (kwin) {
            QVERIFY2(desktop.whileRunning([&] {
                const QJsonObject window = kwin->mainWindowOf(desktop.firstPid());
                return !window.isEmpty() && !window[QLatin1String("minimized")].toBool() &&
                       window[QLatin1String("active")].toBool() &&
                       (!withToken || window[QLatin1String("id")].toString() == idBefore);
            }),
                     qPrintable(round + QStringLiteral("KWin holds the window minimised or inactive")));
        }
    }
    QCOMPARE(desktop.first().process().state(), QProcess::Running);
    const QStringList unexpected = desktop.finish();
    QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(u'\n')));
}

void TestMainWindowWayland::secondStartBringsBackTheTrayHiddenWindow()
{
    if (!WaylandCompositor::isInstalled(WaylandCompositor::Kind::KWin) ||
        QStandardPaths::findExecutable(QStringLiteral("waybar")).isEmpty())
        QSKIP("kwin_wayland or waybar is not installed");
    // KWin with a StatusNotifier tray (waybar's), as on KDE Plasma.
    WaylandDesktop desktop(WaylandCompositor::Kind::KWin, true);
    QVERIFY2(desktop.isReady(), desktop.failure());
    KWinWindows *kwin = desktop.kwin();
    QVERIFY(desktop.startFirstCopy());
    QCOMPARE(desktop.state().value(QStringLiteral("tray")), QStringLiteral("1"));
    QVERIFY(desktop.whileRunning([&] { return !kwin->trayItems().isEmpty(); }));

    const auto shown = [&] {
        const QJsonObject window = kwin->mainWindowOf(desktop.firstPid());
        return !window.isEmpty() && !window[QLatin1String("minimized")].toBool() &&
               window[QLatin1String("active")].toBool() &&
               desktop.state().value(QStringLiteral("visible")) == u"1";
    };
    for (int start = 1; start <= 20; ++start) {
        const QString round = QStringLiteral("start %1: ").arg(start);
        // A click on the icon, as the tray host passes it on, hides the window into the tray.
        QVERIFY(kwin->activateTrayItem(kwin->trayItems().value(0)));
        QVERIFY2(desktop.whileRunning([&] {
            return kwin->mainWindowOf(desktop.firstPid()).isEmpty() &&
                   desktop.state().value(QStringLiteral("hidden-in-tray")) == u"1";
        }),
                 qPrintable(round + QStringLiteral("not hidden in the tray")));
        const QString token = start % 2 ? activationToken(desktop.compositor().environment()) : QString();
        QVERIFY2(desktop.startSecondCopy(token) == 0, qPrintable(desktop.secondCopyFailure()));
        QVERIFY2(desktop.whileRunning(shown), qPrintable(round + QStringLiteral("not brought back")));
        QCOMPARE(desktop.state().value(QStringLiteral("hidden-in-tray")), QStringLiteral("0"));
    }
    const QStringList unexpected = desktop.finish();
    QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(u'\n')));
}

void TestMainWindowWayland::detailsInsideUsableArea_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::newRow("1280x800") << QSize(1280, 800);
    // Shorter than the details window with the panel's strip taken off.
    QTest::newRow("1280x160") << QSize(1280, 160);
}

void TestMainWindowWayland::detailsInsideUsableArea()
{
    QFETCH(QSize, screen);
    if (!WaylandCompositor::isInstalled(WaylandCompositor::Kind::KWin) ||
        QStandardPaths::findExecutable(QStringLiteral("waybar")).isEmpty())
        QSKIP("kwin_wayland or waybar is not installed");
    WaylandDesktop desktop(WaylandCompositor::Kind::KWin, true, screen);
    QVERIFY2(desktop.isReady(), desktop.failure());
    KWinWindows *kwin = desktop.kwin();
    QVERIFY(desktop.startFirstCopy());

    // Twice: the first showing, and a showing after Escape has hidden it.
    for (int showing = 1; showing <= 2; ++showing) {
        QVERIFY(desktop.first()
                    .ask(QStringLiteral("details"), QStringLiteral("details "))
                    .startsWith(u"details "));
        QJsonObject details;
        QVERIFY(desktop.whileRunning([&] {
            for (const QJsonValue window : kwin->windowsOf(desktop.firstPid())) {
                if (!isMainWindow(window.toObject()))
                    details = window.toObject();
            }
            return !details.isEmpty();
        }));
        const QRect frame(details[QLatin1String("x")].toInt(), details[QLatin1String("y")].toInt(),
                          details[QLatin1String("w")].toInt(), details[QLatin1String("h")].toInt());
        const QRect area(details[QLatin1String("ax")].toInt(), details[QLatin1String("ay")].toInt(),
                         details[QLatin1String("aw")].toInt(), details[QLatin1String("ah")].toInt());
        QVERIFY2(area.top() >= 30, "the panel's strip is not reserved");
        QVERIFY2(area.contains(frame),
                 qPrintable(QStringLiteral("details at %1,%2 %3x%4 (client %9x%10) in %5,%6 %7x%8")
                                .arg(frame.x())
                                .arg(frame.y())
                                .arg(frame.width())
                                .arg(frame.height())
                                .arg(area.x())
                                .arg(area.y())
                                .arg(area.width())
                                .arg(area.height())
                                .arg(details[QLatin1String("cw")].toInt())
                                .arg(details[QLatin1String("ch")].toInt())));
        QCOMPARE(desktop.first().ask(QStringLiteral("escape"), QStringLiteral("escape")),
                 QStringLiteral("escape"));
        QVERIFY(desktop.whileRunning([&] { return kwin->windowsOf(desktop.firstPid()).size() == 1; }));
    }
    const QStringList unexpected = desktop.finish();
    QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(u'\n')));
}

void TestMainWindowWayland::windowSystemChoice_data()
{
    QTest::addColumn<QStringList>("settings"); // name=value; a name alone removes the variable
    QTest::addColumn<QString>("platform");
    // GNOME's name does not turn it to X11 (Qt 6.4 would, with a warning of its own).
    QTest::newRow("GNOME") << QStringList{QStringLiteral("XDG_CURRENT_DESKTOP=GNOME")}
                           << QStringLiteral("wayland");
    QTest::newRow("KDE") << QStringList{QStringLiteral("XDG_CURRENT_DESKTOP=KDE")}
                         << QStringLiteral("wayland");
    QTest::newRow("the user's choice")
        << QStringList{QStringLiteral("QT_QPA_PLATFORM=xcb")} << QStringLiteral("xcb");
    // XWayland where the compositor cannot be reached; Qt says why on standard error, in its own words.
    QTest::newRow("no compositor") << QStringList{QStringLiteral("WAYLAND_DISPLAY=wayland-gone")}
                                   << QStringLiteral("xcb");
}

// Under weston, whose X server stands in for XWayland: the window system the program takes in a
// Wayland session with an X display at hand.
void TestMainWindowWayland::windowSystemChoice()
{
    QFETCH(QStringList, settings);
    QFETCH(QString, platform);
    if (!WaylandCompositor::isInstalled(WaylandCompositor::Kind::Weston))
        QSKIP("weston is not installed");
    WaylandDesktop desktop(WaylandCompositor::Kind::Weston, false);
    QVERIFY2(desktop.isReady(), desktop.failure());
    QStringList environment{QStringLiteral("DISPLAY=") + desktop.compositor().xDisplay()};
    environment += settings;
    QVERIFY(desktop.startFirstCopy(environment));
    QCOMPARE(desktop.state().value(QStringLiteral("platform")), platform);
    const QStringList unexpected = desktop.finish();
    QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(u'\n')));
}

QTEST_GUILESS_MAIN(TestMainWindowWayland)
#include "tst_mainwindow_wayland.moc"
