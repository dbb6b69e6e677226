// The program as a native Wayland client under real compositors: weston (no xdg-activation, no tray)
// and KDE's kwin_wayland (xdg-activation; its scripting on D-Bus minimises windows and reads their
// state from outside), sway with waybar's StatusNotifier tray. The first copy is the window probe
// asking the single-instance guard as the program does; every second start is the program itself.

#include "DesktopSession.h"
#include "TestSupport.h"
#include "WindowProbe.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using TestSupport::Patience;
using TestSupport::waitUntil;
using TestSupport::WaylandCompositor;

namespace {

const QString MainCaption =
    QStringLiteral("Clasificatorul International al Maladiilor, Revizia a 10-a O.M.S.");

// Qt's own messages that a Wayland session may print, and nothing of the program's: the README lists
// them under "Desktops".
const QStringList QtOwnMessages{};

// The program's windows as KWin holds them, read and changed through KWin's scripting on D-Bus; each
// script reports back by calling this object on the test's bus.
class KWinWindows final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.nosolex.WaylandTest")
public:
    explicit KWinWindows(const QString &busAddress)
        : m_bus(QDBusConnection::connectToBus(busAddress, QStringLiteral("kwin-windows")))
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
        waitUntil([&] { return m_reports.contains(serial); });
        scripting.call(QStringLiteral("unloadScript"), plugin);
        return QJsonDocument::fromJson(m_reports.take(serial).toUtf8()).array();
    }

    QJsonObject mainWindowOf(qint64 pid, const QString &change = QString())
    {
        for (const QJsonValue &window : windowsOf(pid, change)) {
            if (window[QLatin1String("caption")].toString().startsWith(QLatin1String("Clasificatorul")))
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
    QDBusConnection m_bus;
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

// The first copy: the probe in a directory with its own copy of the fixture database, asking the
// instance guard as the program at NOSOLEXD_PATH, its standard error kept in a file.
class FirstCopy
{
public:
    FirstCopy(const QProcessEnvironment &base, const QTemporaryDir &work, const QString &errors)
        : m_probe(withInstanceDirectory(base, work), work.path(), false, QStringLiteral(WINDOW_PROBE_PATH),
                  {QStringLiteral("--instance-guard"), QStringLiteral(NOSOLEXD_PATH)}, errors)
    {
    }

    TestSupport::WindowProbe &probe() { return m_probe; }
    qint64 pid() { return m_probe.process().processId(); }

    static QProcessEnvironment withInstanceDirectory(QProcessEnvironment environment,
                                                     const QTemporaryDir &work)
    {
        environment.insert(QStringLiteral("NOSOLEX_INSTANCE_DIR"),
                           work.filePath(QStringLiteral("instances")));
        return environment;
    }

private:
    TestSupport::WindowProbe m_probe;
};

} // namespace

class TestMainWindowWayland : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void secondStartBringsBackTheMinimisedWindow_data();
    void secondStartBringsBackTheMinimisedWindow();

private:
    bool prepareWork(QTemporaryDir &work);
    // A second copy of the program: its exit code, its standard error appended to errors.
    int startSecondCopy(const QProcessEnvironment &environment, const QTemporaryDir &work, QString &errors);
};

void TestMainWindowWayland::initTestCase()
{
    QVERIFY(QDir().mkpath(QStringLiteral(ARTIFACT_DIR)));
}

bool TestMainWindowWayland::prepareWork(QTemporaryDir &work)
{
    if (!work.isValid() || TestSupport::copyDatabase(QStringLiteral(FIXTURE_DB), work.path()).isEmpty())
        return false;
    QDir(work.path()).mkdir(QStringLiteral("instances"));
    return QFile::setPermissions(work.filePath(QStringLiteral("instances")),
                                 QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

int TestMainWindowWayland::startSecondCopy(const QProcessEnvironment &environment, const QTemporaryDir &work,
                                           QString &errors)
{
    QProcess second;
    second.setProcessEnvironment(FirstCopy::withInstanceDirectory(environment, work));
    second.setWorkingDirectory(work.path());
    second.start(QStringLiteral(NOSOLEXD_PATH), {});
    if (!second.waitForFinished(-1) || second.exitStatus() != QProcess::NormalExit)
        return -1;
    errors += QString::fromLocal8Bit(second.readAllStandardError());
    return second.exitCode();
}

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
    TestSupport::SessionBus bus(QProcessEnvironment::systemEnvironment());
    QVERIFY(bus.isRunning());
    QProcessEnvironment base = QProcessEnvironment::systemEnvironment();
    base.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    WaylandCompositor compositor(kind, base);
    QVERIFY2(compositor.isRunning(), qPrintable(compositor.failure()));
    std::unique_ptr<KWinWindows> kwin;
    if (kind == WaylandCompositor::Kind::KWin) {
        kwin = std::make_unique<KWinWindows>(bus.address());
        QVERIFY(kwin->isReady());
        QVERIFY(waitUntil([&] { return kwin->kwinOnBus(); }));
    }

    QTemporaryDir work;
    QVERIFY(prepareWork(work));
    const QString errorFile = work.filePath(QStringLiteral("first-copy.err"));
    FirstCopy first(compositor.environment(), work, errorFile);
    QCOMPARE(first.probe().waitFor(
                 {QStringLiteral("started"), QStringLiteral("failed"), QStringLiteral("refused")}),
             QStringLiteral("started"));

    // A native Wayland client at its designed size.
    QHash<QString, QString> state;
    QVERIFY(waitUntil([&] {
        state = probeState(first.probe());
        return state.value(QStringLiteral("visible")) == u"1" &&
               state.value(QStringLiteral("active")) == u"1";
    }));
    QCOMPARE(state.value(QStringLiteral("platform")), QStringLiteral("wayland"));
    QCOMPARE(state.value(QStringLiteral("size")), QStringLiteral("600x454"));
    if (kwin) {
        QJsonObject window;
        QVERIFY(waitUntil([&] { return !(window = kwin->mainWindowOf(first.pid())).isEmpty(); }));
        QCOMPARE(window[QLatin1String("cw")].toInt(), 600);
        QCOMPARE(window[QLatin1String("ch")].toInt(), 454);
        QVERIFY(window[QLatin1String("active")].toBool());
    }

    QString secondErrors;
    for (int start = 1; start <= 20; ++start) {
        const QString round = QStringLiteral("start %1: ").arg(start);
        // Minimised as the user does: through KWin itself, or through the window's own title bar,
        // which Qt draws under weston.
        if (kwin) {
            QVERIFY2(waitUntil([&] {
                         const QJsonObject window =
                             kwin->mainWindowOf(first.pid(), QStringLiteral("c.minimized = true;"));
                         return window[QLatin1String("minimized")].toBool();
                     }),
                     qPrintable(round + QStringLiteral("not minimised")));
        } else {
            first.probe().ask(QStringLiteral("minimise"), QStringLiteral("minimised"));
        }
        // The compositor takes the focus from a minimised window.
        QVERIFY2(waitUntil([&] { return probeState(first.probe()).value(QStringLiteral("active")) == u"0"; }),
                 qPrintable(round + QStringLiteral("still active after the minimise")));

        QCOMPARE(startSecondCopy(compositor.environment(), work, secondErrors), 0);
        QVERIFY2(!first.probe().waitFor({QStringLiteral("activation ")}).isEmpty(),
                 qPrintable(round + QStringLiteral("no activation request")));
        // Back on the screen and in the compositor's focus.
        QVERIFY2(waitUntil([&] {
                     const auto now = probeState(first.probe());
                     return now.value(QStringLiteral("visible")) == u"1" &&
                            now.value(QStringLiteral("active")) == u"1";
                 }),
                 qPrintable(round + QStringLiteral("not brought back")));
        if (kwin) {
            QVERIFY2(waitUntil([&] {
                         const QJsonObject window = kwin->mainWindowOf(first.pid());
                         return !window.isEmpty() && !window[QLatin1String("minimized")].toBool() &&
                                window[QLatin1String("active")].toBool();
                     }),
                     qPrintable(round + QStringLiteral("KWin holds the window minimised or inactive")));
        }
    }
    QCOMPARE(first.probe().process().state(), QProcess::Running);
    first.probe().send(QStringLiteral("quit"));
    QVERIFY(first.probe().process().waitForFinished(-1));
    QFile errors(errorFile);
    QVERIFY(errors.open(QIODevice::ReadOnly));
    const QStringList unexpected =
        unexpectedMessages(QString::fromLocal8Bit(errors.readAll()) + secondErrors);
    QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(u'\n')));
}

QTEST_GUILESS_MAIN(TestMainWindowWayland)
#include "tst_mainwindow_wayland.moc"
