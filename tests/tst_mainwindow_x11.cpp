// The real program on a real X server with a tray host: the window comes up with the full
// classification, the tray icon hides and shows it, minimising sends it to the tray, and a second
// start hands over to the first copy. There is no window manager: where one would mark the window
// iconic, the test does it.

#include "DesktopSession.h"
#include "ProcessRun.h"
#include "TestPaths.h"
#include "TestSupport.h"
#include "WindowProbe.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <dlfcn.h>

#include <memory>

namespace {

const QString MainCaption =
    QStringLiteral("Clasificatorul International al Maladiilor, Revizia a 10-a O.M.S.");

class X11Session
{
public:
    explicit X11Session(const QString &display) : m_display(display)
    {
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert(QStringLiteral("DISPLAY"), display);
        m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    }

    QProcessEnvironment environment() const { return m_environment; }

    QString run(const QString &program, const QStringList &arguments) const
    {
        TestSupport::RunOptions options;
        options.environment = m_environment;
        options.mergeErrors = false;
        return TestSupport::runProcess(program, arguments, options).output.trimmed();
    }

    QStringList xdotool(const QStringList &arguments) const
    {
        return run(QStringLiteral("xdotool"), arguments).split(u'\n', Qt::SkipEmptyParts);
    }

    // A window's place on the screen (xwininfo's absolute position: xdotool adds the offset within
    // the parent once more for a window that a window manager or a tray host has reparented).
    QRect geometry(const QString &window) const
    {
        QRect rect;
        const QString info = run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window});
        for (const QString &raw : info.split(u'\n')) {
            const QString line = raw.trimmed();
            const int value = line.section(u':', 1).trimmed().toInt();
            if (line.startsWith(QLatin1String("Absolute upper-left X:")))
                rect.moveLeft(value);
            else if (line.startsWith(QLatin1String("Absolute upper-left Y:")))
                rect.moveTop(value);
            else if (line.startsWith(QLatin1String("Width:")))
                rect.setWidth(value);
            else if (line.startsWith(QLatin1String("Height:")))
                rect.setHeight(value);
        }
        return rect;
    }

    // The program's visible windows by caption, told apart by size: the main window and the icon
    // embedded in the tray carry the same name.
    QString visibleMainWindow() const
    {
        for (const QString &window : xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                              QStringLiteral("--name"), MainCaption})) {
            if (geometry(window).width() > 100)
                return window;
        }
        return {};
    }

    QString visibleTrayIcon() const
    {
        for (const QString &window : xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                              QStringLiteral("--class"), QStringLiteral("nosolexd")})) {
            const QRect rect = geometry(window);
            if (rect.width() > 0 && rect.width() <= 64 && rect.height() <= 64)
                return window;
        }
        return {};
    }

    void click(const QRect &rect) const { clickAt(rect.center()); }

    void clickAt(const QPoint &point) const
    {
        xdotool({QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y()),
                 QStringLiteral("click"), QStringLiteral("1")});
    }

    // Clicks near one side of the icon, then near the other: two clicks in a row are never taken
    // for a double click (which hides and restores at once), however quickly they follow.
    void clickAlternately(const QRect &icon) const
    {
        const int inset = std::max(1, icon.width() / 5);
        m_leftSide = !m_leftSide;
        clickAt(QPoint(m_leftSide ? icon.left() + inset : icon.right() - inset, icon.center().y()));
    }

    // What a window manager does when it iconifies a window: WM_STATE becomes IconicState (3).
    bool setWmState(const QString &window, long state) const
    {
        void *xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (!xlib)
            return false;
        using OpenDisplay = void *(*)(const char *);
        using InternAtom = unsigned long (*)(void *, const char *, int);
        using ChangeProperty = int (*)(void *, unsigned long, unsigned long, unsigned long, int, int,
                                       const unsigned char *, int);
        using Flush = int (*)(void *);
        using CloseDisplay = int (*)(void *);
        const auto openDisplay = reinterpret_cast<OpenDisplay>(dlsym(xlib, "XOpenDisplay"));
        const auto internAtom = reinterpret_cast<InternAtom>(dlsym(xlib, "XInternAtom"));
        const auto changeProperty = reinterpret_cast<ChangeProperty>(dlsym(xlib, "XChangeProperty"));
        const auto flush = reinterpret_cast<Flush>(dlsym(xlib, "XFlush"));
        const auto closeDisplay = reinterpret_cast<CloseDisplay>(dlsym(xlib, "XCloseDisplay"));
        bool done = false;
        if (openDisplay && internAtom && changeProperty && flush && closeDisplay) {
            if (void *display = openDisplay(m_display.toLocal8Bit().constData())) {
                const unsigned long wmState = internAtom(display, "WM_STATE", 0);
                const long data[2] = {state, 0};
                changeProperty(display, window.toULong(), wmState, wmState, 32, 0,
                               reinterpret_cast<const unsigned char *>(data), 2);
                flush(display);
                closeDisplay(display);
                done = true;
            }
        }
        dlclose(xlib);
        return done;
    }

    // A root window property as xprop prints it, empty when it is not set.
    QString rootProperty(const QString &name) const
    {
        return propertyValue(run(QStringLiteral("xprop"), {QStringLiteral("-root"), name}));
    }

    QString windowProperty(const QString &window, const QString &name) const
    {
        return propertyValue(run(QStringLiteral("xprop"), {QStringLiteral("-id"), window, name}));
    }

    // xprop's "NAME(TYPE) = value" or "NAME(TYPE): value"; "NAME:  not found." when unset.
    static QString propertyValue(const QString &output)
    {
        const qsizetype close = output.indexOf(QLatin1String("):"));
        const qsizetype equals = output.indexOf(QLatin1String(") ="));
        if (equals >= 0 && (close < 0 || equals < close))
            return output.mid(equals + 3).trimmed();
        if (close >= 0)
            return output.mid(close + 2).trimmed();
        return {};
    }

    static QList<int> numbers(const QString &text)
    {
        QList<int> values;
        for (const QString &part : text.split(u',', Qt::SkipEmptyParts))
            values.append(part.trimmed().toInt());
        return values;
    }

    // The screen area that windows may use: the window manager's work area, or the whole screen.
    QRect workArea(const QSize &screen) const
    {
        const QList<int> area = numbers(rootProperty(QStringLiteral("_NET_WORKAREA")));
        return area.size() >= 4 ? QRect(area[0], area[1], area[2], area[3]) : QRect(QPoint(0, 0), screen);
    }

    // The outer frame of a top-level window, title bar included: the window itself without a
    // window manager.
    QRect frameGeometry(const QString &window) const
    {
        const QRect client = geometry(window);
        const QList<int> extents = numbers(windowProperty(window, QStringLiteral("_NET_FRAME_EXTENTS")));
        if (extents.size() < 4)
            return client;
        return client.adjusted(-extents[0], -extents[2], extents[1], extents[3]);
    }

    QString visibleWindowNamed(const QString &name) const
    {
        const QStringList found = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                           QStringLiteral("--name"), QStringLiteral("^%1$").arg(name)});
        return found.value(0);
    }

    // Starts the tray host along the top edge and waits for its panel. The host now and then ends
    // at once on a server that has just started, so it is started again whenever it has ended,
    // until its panel is there.
    bool startTrayHost(QProcess &trayer, const QProcessEnvironment &environment,
                       const QStringList &extra = {}) const
    {
        trayer.setProcessEnvironment(environment);
        return TestSupport::waitUntil([&] {
            if (trayer.state() == QProcess::NotRunning) {
                if (trayer.processId() != 0 || trayer.exitCode() != 0 ||
                    trayer.error() != QProcess::UnknownError)
                    qInfo("tray host ended before its panel was up (status %d): %s", trayer.exitCode(),
                          trayer.readAllStandardError().constData());
                trayer.start(QStringLiteral("trayer"),
                             QStringList{QStringLiteral("--edge"), QStringLiteral("top"),
                                         QStringLiteral("--align"), QStringLiteral("right"),
                                         QStringLiteral("--widthtype"), QStringLiteral("pixel"),
                                         QStringLiteral("--width"), QStringLiteral("60"),
                                         QStringLiteral("--height"), QStringLiteral("24")} +
                                 extra);
                trayer.waitForStarted(-1);
            }
            return trayer.state() == QProcess::Running &&
                   !xdotool({QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("^panel$")})
                        .isEmpty();
        });
    }

private:
    mutable bool m_leftSide = false;
    QString m_display;
    QProcessEnvironment m_environment;
};

// A desktop on a private X server: optionally openbox, then a tray host along the top edge that
// reserves its strip, then the program over its own copy of a fixture database.
class Desktop
{
public:
    explicit Desktop(bool windowManager, const QString &database = QStringLiteral(FIXTURE_DB))
        : m_x11(m_xvfb.display())
    {
        if (!m_xvfb.isRunning()) {
            m_failure = QStringLiteral("Xvfb did not start");
            return;
        }
        m_environment = m_x11.environment();
        m_environment.insert(QStringLiteral("NOSOLEX_INSTANCE_DIR"), m_instances.path());
        if (windowManager) {
            m_windowManager.setProcessEnvironment(m_environment);
            m_windowManager.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
            m_failure = QStringLiteral("openbox did not come up");
            if (!m_windowManager.waitForStarted())
                return;
            if (!TestSupport::waitWhileRunning(m_windowManager, [this] {
                    return !m_x11.rootProperty(QStringLiteral("_NET_SUPPORTING_WM_CHECK")).isEmpty();
                }))
                return;
        }
        m_failure = QStringLiteral("the tray host did not come up");
        if (!m_x11.startTrayHost(m_trayer, m_environment,
                                 {QStringLiteral("--SetPartialStrut"), QStringLiteral("true")}))
            return;
        m_failure = QStringLiteral("the fixture database could not be copied");
        if (TestSupport::copyDatabase(database, m_work.path()).isEmpty())
            return;
        m_failure.clear();
        m_ready = true;
    }
    ~Desktop()
    {
        for (QProcess *process : {&m_program, &m_trayer, &m_windowManager})
            TestSupport::stopProcess(*process);
    }
    Q_DISABLE_COPY_MOVE(Desktop)

    bool isReady() const { return m_ready; }
    // Settings for the program and the helpers started after this call.
    void addEnvironment(const QString &name, const QString &value) { m_environment.insert(name, value); }
    QProcessEnvironment environment() const { return m_environment; }
    const char *failure() const { return m_failureText = m_failure.toLocal8Bit(), m_failureText.constData(); }
    const X11Session &x11() const { return m_x11; }
    QProcess &program() { return m_program; }

    // Starts the program and waits for its main window and its tray icon.
    bool startProgram()
    {
        m_program.setProcessEnvironment(m_environment);
        m_program.setWorkingDirectory(m_work.path());
        m_program.setProcessChannelMode(QProcess::ForwardedChannels);
        m_program.start(QStringLiteral(NOSOLEXD_PATH), {});
        return m_program.waitForStarted(-1) && whileRunning([this] {
                   m_window = m_x11.visibleMainWindow();
                   return !m_window.isEmpty();
               }) &&
               whileRunning([this] {
                   m_trayIcon = m_x11.visibleTrayIcon();
                   return !m_trayIcon.isEmpty();
               });
    }

    // Waits for what the running program is to bring about; false at once should it end.
    template<typename Condition> bool whileRunning(Condition condition) const
    {
        return TestSupport::waitWhileRunning(m_program, condition);
    }

    QString window() const { return m_window; }
    QString trayIcon() const { return m_trayIcon; }

    // A second copy of the program, started in the same place; the exit code it ended with.
    // startupId: the launcher's startup notification id the copy is started with.
    int startSecondCopy(const QString &startupId = QString())
    {
        QProcess second;
        QProcessEnvironment environment = m_environment;
        if (!startupId.isEmpty())
            environment.insert(QStringLiteral("DESKTOP_STARTUP_ID"), startupId);
        second.setProcessEnvironment(environment);
        second.setWorkingDirectory(m_work.path());
        second.setProcessChannelMode(QProcess::ForwardedChannels);
        second.start(QStringLiteral(NOSOLEXD_PATH), {});
        if (!second.waitForFinished(120000) || second.exitStatus() != QProcess::NormalExit)
            return -1;
        return second.exitCode();
    }

private:
    TestSupport::XvfbServer m_xvfb;
    X11Session m_x11;
    QProcessEnvironment m_environment;
    QTemporaryDir m_work;
    QTemporaryDir m_instances;
    QProcess m_windowManager;
    QProcess m_trayer;
    QProcess m_program;
    QString m_window;
    QString m_trayIcon;
    bool m_ready = false;
    QString m_failure;
    mutable QByteArray m_failureText;
};

} // namespace

class TestMainWindowX11 : public QObject
{
    Q_OBJECT
private slots:
    void trayMinimiseAndSecondStart();
    void trayAndSecondStartsUnderAnyWindowManager_data();
    void trayAndSecondStartsUnderAnyWindowManager();
    void detailsFrameInAvailableArea_data();
    void detailsFrameInAvailableArea();
    void accessibleThroughAtSpi();
    void wordSearchThroughAtSpi();
};

namespace {

// The tools a desktop test drives; false (with the test skipped) when one is not installed.
bool haveTools(const QStringList &tools)
{
    for (const QString &tool : tools) {
        if (QStandardPaths::findExecutable(tool).isEmpty()) {
            QTest::qSkip(qPrintable(QStringLiteral("%1 is not installed").arg(tool)), __FILE__, __LINE__);
            return false;
        }
    }
    return true;
}

QStringList desktopTools(bool windowManager)
{
    QStringList tools{QStringLiteral("Xvfb"), QStringLiteral("xdotool"), QStringLiteral("xprop"),
                      QStringLiteral("xwininfo"), QStringLiteral("trayer")};
    if (windowManager)
        tools.append(QStringLiteral("openbox"));
    return tools;
}

// The rows of a test that runs once on a bare X server and once under a window manager.
void addWindowManagerRows()
{
    QTest::addColumn<bool>("windowManager");
    QTest::newRow("no window manager") << false;
    QTest::newRow("openbox") << true;
}

// A desktop with or without a window manager and the program shown on it; null, the test skipped
// or failed, when the tools are missing or the desktop or the program does not come up.
std::unique_ptr<Desktop> startedDesktop(bool windowManager)
{
    if (!haveTools(desktopTools(windowManager)))
        return nullptr;
    auto desktop = std::make_unique<Desktop>(windowManager);
    if (!desktop->isReady()) {
        QTest::qFail(desktop->failure(), __FILE__, __LINE__);
        return nullptr;
    }
    if (!desktop->startProgram()) {
        QTest::qFail("the program's window or tray icon did not come up", __FILE__, __LINE__);
        return nullptr;
    }
    return desktop;
}

} // namespace

void TestMainWindowX11::trayMinimiseAndSecondStart()
{
    if (!TestSupport::haveFullDatabase())
        QSKIP("the full classification database has not been built");
    if (!haveTools(desktopTools(false) << QStringLiteral("import")))
        return;
    Desktop desktop(false, QStringLiteral(FULL_DB));
    QVERIFY2(desktop.isReady(), desktop.failure());
    QVERIFY(desktop.startProgram());
    const X11Session &x11 = desktop.x11();
    const QString window = desktop.window();
    const QString trayIcon = desktop.trayIcon();
    QCOMPARE(x11.geometry(window).size(), QSize(600, 454));

    QVERIFY(QDir().mkpath(QStringLiteral(ARTIFACT_DIR)));
    const QString shot = QDir(QStringLiteral(ARTIFACT_DIR)).filePath(QStringLiteral("mainwindow_x11.png"));
    x11.run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), shot});
    QVERIFY(QFile::exists(shot));

    // A click on the tray icon hides the window, a second one brings it back.
    x11.click(x11.geometry(trayIcon));
    QVERIFY(desktop.whileRunning([&] { return x11.visibleMainWindow().isEmpty(); }));
    x11.click(x11.geometry(trayIcon));
    QVERIFY(desktop.whileRunning([&] { return x11.visibleMainWindow() == window; }));

    // Minimising sends it into the tray.
    QVERIFY(x11.setWmState(window, 3));
    QVERIFY(desktop.whileRunning([&] { return x11.visibleMainWindow().isEmpty(); }));
    QCOMPARE(desktop.program().state(), QProcess::Running);
    QVERIFY(!x11.visibleTrayIcon().isEmpty());

    // A second start hands over: it ends at once and the first copy's window is back and active.
    QCOMPARE(desktop.startSecondCopy(), 0);
    QVERIFY(desktop.whileRunning([&] { return x11.visibleMainWindow() == window; }));
    x11.setWmState(window, 1);
    QVERIFY(desktop.whileRunning(
        [&] { return x11.xdotool({QStringLiteral("getwindowfocus")}).value(0) == window; }));

    QProcess &program = desktop.program();
    program.terminate();
    QVERIFY(program.waitForFinished(-1));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
}

void TestMainWindowX11::trayAndSecondStartsUnderAnyWindowManager_data()
{
    addWindowManagerRows();
}

void TestMainWindowX11::detailsFrameInAvailableArea_data()
{
    addWindowManagerRows();
}

void TestMainWindowX11::trayAndSecondStartsUnderAnyWindowManager()
{
    QFETCH(bool, windowManager);
    const std::unique_ptr<Desktop> started = startedDesktop(windowManager);
    if (!started)
        return;
    Desktop &desktop = *started;
    const X11Session &x11 = desktop.x11();
    const QString window = desktop.window();
    const QRect icon = x11.geometry(desktop.trayIcon());
    const auto shown = [&] { return x11.visibleMainWindow() == window; };
    const auto hidden = [&] { return x11.visibleMainWindow().isEmpty(); };

    // Every click on the tray icon turns the window over, however late the window manager answers.
    for (int click = 1; click <= 50; ++click) {
        x11.clickAlternately(icon);
        const bool hide = click % 2 == 1;
        QVERIFY2(
            desktop.whileRunning([&] { return hide ? hidden() : shown(); }),
            qPrintable(
                QStringLiteral("click %1 left the window %2").arg(click).arg(hide ? "shown" : "hidden")));
    }

    // Every refused second start brings the copy hidden in the tray back.
    for (int start = 1; start <= 20; ++start) {
        x11.clickAlternately(icon);
        QVERIFY2(desktop.whileRunning(hidden), qPrintable(QStringLiteral("start %1: not hidden").arg(start)));
        QCOMPARE(desktop.startSecondCopy(), 0);
        QVERIFY2(desktop.whileRunning(shown),
                 qPrintable(QStringLiteral("start %1: not brought back").arg(start)));
    }

    if (windowManager) {
        // The window manager's own minimise sends the window into the tray too: withdrawn, not
        // iconic, so no taskbar would list it; a click on the icon or a second start brings it back.
        for (int round = 1; round <= 6; ++round) {
            x11.xdotool({QStringLiteral("windowminimize"), window});
            QVERIFY2(desktop.whileRunning([&] {
                return hidden() && !x11.windowProperty(window, QStringLiteral("WM_STATE"))
                                        .contains(QLatin1String("Iconic"));
            }),
                     qPrintable(QStringLiteral("minimise %1: not in the tray").arg(round)));
            if (round % 2)
                x11.clickAlternately(icon);
            else
                QCOMPARE(desktop.startSecondCopy(), 0);
            QVERIFY2(desktop.whileRunning(shown),
                     qPrintable(QStringLiteral("minimise %1: not back").arg(round)));
        }
    }
    // A start from a launcher hands its startup id over: the window carries it for the window
    // manager, which knows by it that the user asked for the window.
    x11.clickAlternately(icon);
    QVERIFY(desktop.whileRunning(hidden));
    QCOMPARE(desktop.startSecondCopy(QStringLiteral("launcher-42_TIME1234")), 0);
    QVERIFY(desktop.whileRunning(shown));
    QVERIFY(desktop.whileRunning([&] {
        return x11.windowProperty(window, QStringLiteral("_NET_STARTUP_ID")) == u"\"launcher-42_TIME1234\"";
    }));
    QCOMPARE(desktop.program().state(), QProcess::Running);
}

void TestMainWindowX11::detailsFrameInAvailableArea()
{
    QFETCH(bool, windowManager);
    const std::unique_ptr<Desktop> started = startedDesktop(windowManager);
    if (!started)
        return;
    Desktop &desktop = *started;
    const X11Session &x11 = desktop.x11();
    const QString window = desktop.window();
    const QRect area = x11.workArea(QSize(1280, 800));
    if (windowManager)
        QVERIFY2(area.top() >= 24, "the tray host's strip is not reserved");

    const auto detailsWindow = [&] {
        for (const QString &candidate : TestSupport::visibleWindowsOf(
                 x11.environment().value(QStringLiteral("DISPLAY")), desktop.program().processId())) {
            if (candidate != window && x11.geometry(candidate).width() > 100)
                return candidate;
        }
        return QString();
    };
    // Twice: the first showing, and a showing after Escape has hidden the window the user moved.
    for (int showing = 1; showing <= 2; ++showing) {
        x11.xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
        x11.xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        QString details;
        QVERIFY(desktop.whileRunning([&] { return !(details = detailsWindow()).isEmpty(); }));
        // The whole frame, title bar included, sits in the top-left corner of the usable area.
        QVERIFY2(desktop.whileRunning([&] { return x11.frameGeometry(details).topLeft() == area.topLeft(); }),
                 qPrintable(QStringLiteral("frame at %1,%2, expected %3,%4")
                                .arg(x11.frameGeometry(details).x())
                                .arg(x11.frameGeometry(details).y())
                                .arg(area.x())
                                .arg(area.y())));
        if (windowManager)
            QVERIFY(x11.frameGeometry(details).height() > x11.geometry(details).height());
        QVERIFY(x11.frameGeometry(details).bottom() <= area.bottom());

        x11.xdotool({QStringLiteral("windowmove"), details, QStringLiteral("300"), QStringLiteral("200")});
        QVERIFY(desktop.whileRunning([&] { return x11.frameGeometry(details).topLeft() != area.topLeft(); }));
        x11.xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), details});
        x11.xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
        QVERIFY(desktop.whileRunning([&] { return detailsWindow().isEmpty(); }));
    }
}

namespace {

// The program's accessible objects as a screen reader reads them: "role<TAB>name" per object.
QStringList atSpiObjects(const QString &output)
{
    QStringList objects;
    for (const QString &line : output.split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(u'\t');
        if (fields.size() >= 3)
            objects.append(fields.at(1) + u'\t' + fields.at(2));
    }
    return objects;
}

} // namespace

// A screen reader's view of the program started on a desktop: a session bus of the test's own
// with the accessibility bus on it, and tests/helpers/atspi_probe.py to read and drive what it
// shows.
class ScreenReader
{
public:
    static constexpr const char *Launcher = "/usr/libexec/at-spi-bus-launcher";
    static constexpr const char *Python = "/usr/bin/python3";

    // Why the test cannot read the program so, empty when it can.
    static QString missing()
    {
        if (!QFileInfo(QString::fromLatin1(Launcher)).isExecutable())
            return QStringLiteral("at-spi2-core is not installed");
        QProcess check;
        check.start(QString::fromLatin1(Python), {QStringLiteral("-c"), QStringLiteral("import pyatspi")});
        if (!check.waitForFinished(-1) || check.exitStatus() != QProcess::NormalExit || check.exitCode() != 0)
            return QStringLiteral("python3-pyatspi is not installed");
        return {};
    }

    explicit ScreenReader(Desktop &desktop) : m_desktop(desktop), m_bus(desktop.environment())
    {
        if (!m_bus.isRunning())
            return;
        desktop.addEnvironment(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus.address());
        m_accessibility.setProcessEnvironment(desktop.environment());
        m_accessibility.start(QString::fromLatin1(Launcher), {QStringLiteral("--launch-immediately")});
        desktop.addEnvironment(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        m_running = m_accessibility.waitForStarted(-1);
    }
    ~ScreenReader() { TestSupport::stopProcess(m_accessibility); }
    Q_DISABLE_COPY_MOVE(ScreenReader)

    bool isRunning() const { return m_running; }
    // Runs the probe with the verb and its arguments for the program; what it printed in output.
    bool probe(const QStringList &arguments, QString *output = nullptr) const
    {
        QProcess process;
        process.setProcessEnvironment(m_desktop.environment());
        process.start(QString::fromLatin1(Python),
                      QStringList{QStringLiteral(SOURCE_DIR "/tests/helpers/atspi_probe.py")} + arguments);
        if (!process.waitForFinished(-1))
            return false;
        if (output)
            *output = QString::fromUtf8(process.readAllStandardOutput());
        return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }

private:
    Desktop &m_desktop;
    TestSupport::SessionBus m_bus;
    QProcess m_accessibility;
    bool m_running = false;
};

void TestMainWindowX11::accessibleThroughAtSpi()
{
    if (!haveTools(desktopTools(false) << QStringLiteral("dbus-daemon")))
        return;
    if (const QString missing = ScreenReader::missing(); !missing.isEmpty())
        QSKIP(qPrintable(missing));
    // The sample with notes: the details hold a reference to press.
    Desktop desktop(false, QStringLiteral(NOTES_FIXTURE_DB));
    QVERIFY2(desktop.isReady(), desktop.failure());
    ScreenReader reader(desktop);
    QVERIFY(reader.isRunning());
    QVERIFY(desktop.startProgram());
    const auto runProbe = [&reader](const QStringList &arguments, QString *output) {
        return reader.probe(arguments, output);
    };
    const QString program = QFileInfo(QStringLiteral(NOSOLEXD_PATH)).fileName();

    // The main window: every control named, "»" by what it does.
    const QString tree = QStringLiteral("tree\tCapitol/subcapitol (grupă)");
    const QString search = QStringLiteral("Căutare (după cod sau denumirea maladiei)");
    const QString details = QStringLiteral("push button\tAfișează detaliile");
    QString output;
    QVERIFY2(runProbe({QStringLiteral("dump"), program, QString(tree).replace(u'\t', u':'),
                       QString(details).replace(u'\t', u':'), QStringLiteral("table:") + search},
                      &output),
             qPrintable(output));
    const QStringList mainObjects = atSpiObjects(output);
    for (const QString &expected :
         {tree, details, QStringLiteral("table\t") + search, QStringLiteral("text\t") + search,
          QStringLiteral("push button\tImprimare lista"), QStringLiteral("push button\tSetare imprimanta")})
        QVERIFY2(mainObjects.contains(expected), qPrintable(expected));

    // "»" pressed through its action opens the details window, whose text is named and whose
    // two links are links that take the focus.
    QVERIFY(runProbe({QStringLiteral("press"), program, QStringLiteral("Afișează detaliile")}, nullptr));
    QVERIFY2(runProbe({QStringLiteral("dump"), program, QStringLiteral("link:Vezi originalul"),
                       QStringLiteral("link:Raporteaza greseala")},
                      &output),
             qPrintable(output));
    int links = 0;
    for (const QString &line : output.split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(u'\t');
        if (fields.size() >= 4 && fields.at(1) == u"link") {
            ++links;
            QVERIFY2(fields.at(3).split(u',').contains(QStringLiteral("focusable")), qPrintable(line));
        }
        if (fields.size() >= 3 && fields.at(2).startsWith(QLatin1String("Denumire\\n")))
            QVERIFY2(fields.at(2).contains(QLatin1String("\\nCod\\n")), qPrintable(line));
    }
    // The two links and the reference of the first row's group, A00-A09, to A15-A19.
    QCOMPARE(links, 3);
    QVERIFY(output.contains(QLatin1String("\tDenumire\\n")));
    QVERIFY2(output.contains(QLatin1String("\tlink\tA15-A19\t")), qPrintable(output));

    // Pressed as a screen reader presses it, the reference shows the group's first code.
    QVERIFY(runProbe({QStringLiteral("press"), program, QStringLiteral("A15-A19")}, nullptr));
    QVERIFY(desktop.whileRunning([&] {
        return runProbe({QStringLiteral("dump"), program, QStringLiteral("link:Vezi originalul")}, &output) &&
               output.contains(QLatin1String("\\nCod\\nA15.0"));
    }));
}

void TestMainWindowX11::wordSearchThroughAtSpi()
{
    if (!haveTools(desktopTools(true) << QStringLiteral("dbus-daemon")))
        return;
    if (const QString missing = ScreenReader::missing(); !missing.isEmpty())
        QSKIP(qPrintable(missing));
    // A window manager gives the window the keyboard.
    Desktop desktop(true);
    QVERIFY2(desktop.isReady(), desktop.failure());
    // Settings of the test's own, where the box's choice is kept.
    QTemporaryDir config;
    desktop.addEnvironment(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    desktop.addEnvironment(QStringLiteral("NOSOLEX_SYSTEM_CONFIG"), config.filePath(QStringLiteral("none")));
    ScreenReader reader(desktop);
    QVERIFY(reader.isRunning());
    QVERIFY(desktop.startProgram());
    const QString program = QFileInfo(QStringLiteral(NOSOLEXD_PATH)).fileName();
    const QString search = QStringLiteral("Căutare (după cod sau denumirea maladiei)");
    QString output;

    // The box is named by its words; off, the exact search finds nothing for words in another
    // order, and the status line says what the search by words would find and the key for it.
    QVERIFY2(
        reader.probe({QStringLiteral("dump"), program, QStringLiteral("check box:după cuvinte")}, &output),
        qPrintable(output));
    QVERIFY(reader.probe({QStringLiteral("type"), program, search, QStringLiteral("clasica holera")}));
    QVERIFY2(
        reader.probe({QStringLiteral("dump"), program,
                      QStringLiteral("label:Nicio denumire nu conține textul; căutarea după cuvinte (Alt+U) "
                                     "ar găsi 1 cod")},
                     &output),
        qPrintable(output));

    // Ticked as a screen reader ticks it: the list holds the code, and the cell's description says
    // which of its words the search found.
    QVERIFY(reader.probe({QStringLiteral("press"), program, QStringLiteral("după cuvinte")}));
    QVERIFY2(desktop.whileRunning([&] {
        return reader.probe({QStringLiteral("cells"), program, search, QStringLiteral("1")}, &output) &&
               output.contains(QStringLiteral("\tHoleră clasică\tCuvinte găsite: Holeră, clasică\n"));
    }),
             qPrintable(output));

    // A word no code holds: the list keeps the codes with the others, and the status line says so.
    QVERIFY(reader.probe({QStringLiteral("type"), program, search, QStringLiteral(" zzqq")}));
    QVERIFY2(
        reader.probe({QStringLiteral("dump"), program, QStringLiteral("label:Potrivire parțială*")}, &output),
        qPrintable(output));
    QVERIFY(TestSupport::fileBytes(config.filePath(QStringLiteral("nosolex/nosolex.conf")))
                .contains("words=true"));
}

QTEST_GUILESS_MAIN(TestMainWindowX11)
#include "tst_mainwindow_x11.moc"
