// The real program on a real X server with a tray host: the window comes up with the full
// classification, the tray icon hides and shows it, minimising sends it to the tray, and a second
// start hands over to the first copy. There is no window manager: where one would mark the window
// iconic, the test does it.

#include "ProcessRun.h"
#include "TestSupport.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <dlfcn.h>

namespace {

// What a condition may take on a busy machine (parallel tests, other programs): far more than it
// ever needs, so that only a condition that never comes fails the test.
constexpr int Patience = 600000;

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

    QRect geometry(const QString &window) const
    {
        QRect rect;
        for (const QString &line :
             xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window})) {
            const QString value = line.section(u'=', 1);
            if (line.startsWith(QLatin1String("X=")))
                rect.moveLeft(value.toInt());
            else if (line.startsWith(QLatin1String("Y=")))
                rect.moveTop(value.toInt());
            else if (line.startsWith(QLatin1String("WIDTH=")))
                rect.setWidth(value.toInt());
            else if (line.startsWith(QLatin1String("HEIGHT=")))
                rect.setHeight(value.toInt());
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

    void click(const QRect &rect) const
    {
        const QPoint centre = rect.center();
        xdotool({QStringLiteral("mousemove"), QString::number(centre.x()), QString::number(centre.y()),
                 QStringLiteral("click"), QStringLiteral("1")});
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

private:
    QString m_display;
    QProcessEnvironment m_environment;
};

} // namespace

class TestMainWindowX11 : public QObject
{
    Q_OBJECT
private slots:
    void trayMinimiseAndSecondStart();
};

void TestMainWindowX11::trayMinimiseAndSecondStart()
{
    if (!TestSupport::haveFullDatabase())
        QSKIP("the full classification database has not been built");
    for (const char *tool : {"xdotool", "trayer", "import"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(QString::fromLatin1(tool))));
    }
    TestSupport::XvfbServer xvfb;
    if (!xvfb.isRunning())
        QSKIP("Xvfb could not be started");
    X11Session x11(xvfb.display());

    QTemporaryDir work;
    QTemporaryDir instances;
    QVERIFY(!TestSupport::copyDatabase(QStringLiteral(FULL_DB), work.path()).isEmpty());
    QProcessEnvironment environment = x11.environment();
    environment.insert(QStringLiteral("NOSOLEX_INSTANCE_DIR"), instances.path());

    QProcess trayer;
    trayer.setProcessEnvironment(environment);
    trayer.start(QStringLiteral("trayer"),
                 {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                  QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("pixel"),
                  QStringLiteral("--width"), QStringLiteral("60"), QStringLiteral("--height"),
                  QStringLiteral("24")});
    QVERIFY(trayer.waitForStarted(-1));
    QTRY_VERIFY_WITH_TIMEOUT(
        !x11.xdotool({QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("^panel$")})
                .isEmpty() ||
            trayer.state() != QProcess::Running,
        Patience);
    QVERIFY2(trayer.state() == QProcess::Running, trayer.readAllStandardError().constData());

    QProcess program;
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(work.path());
    program.start(QStringLiteral(NOSOLEXD_PATH), {});
    QVERIFY(program.waitForStarted(-1));

    QString window;
    QTRY_VERIFY_WITH_TIMEOUT(!(window = x11.visibleMainWindow()).isEmpty(), Patience);
    QString trayIcon;
    QTRY_VERIFY_WITH_TIMEOUT(!(trayIcon = x11.visibleTrayIcon()).isEmpty(), Patience);
    QCOMPARE(x11.geometry(window).size(), QSize(600, 454));

    QVERIFY(QDir().mkpath(QStringLiteral(ARTIFACT_DIR)));
    const QString shot = QDir(QStringLiteral(ARTIFACT_DIR)).filePath(QStringLiteral("mainwindow_x11.png"));
    x11.run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), shot});
    QVERIFY(QFile::exists(shot));

    // A click on the tray icon hides the window, a second one brings it back.
    x11.click(x11.geometry(trayIcon));
    QTRY_VERIFY_WITH_TIMEOUT(x11.visibleMainWindow().isEmpty(), Patience);
    x11.click(x11.geometry(trayIcon));
    QTRY_COMPARE_WITH_TIMEOUT(x11.visibleMainWindow(), window, Patience);

    // Minimising sends it into the tray.
    QVERIFY(x11.setWmState(window, 3));
    QTRY_VERIFY_WITH_TIMEOUT(x11.visibleMainWindow().isEmpty(), Patience);
    QCOMPARE(program.state(), QProcess::Running);
    QVERIFY(!x11.visibleTrayIcon().isEmpty());

    // A second start hands over: it ends at once and the first copy's window is back and active.
    QProcess second;
    second.setProcessEnvironment(environment);
    second.setWorkingDirectory(work.path());
    second.start(QStringLiteral(NOSOLEXD_PATH), {});
    QVERIFY(second.waitForFinished(-1));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(x11.visibleMainWindow(), window, Patience);
    x11.setWmState(window, 1);
    QTRY_COMPARE_WITH_TIMEOUT(x11.xdotool({QStringLiteral("getwindowfocus")}).value(0), window, Patience);

    program.terminate();
    QVERIFY(program.waitForFinished(-1));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    trayer.terminate();
    trayer.waitForFinished(-1);
}

QTEST_GUILESS_MAIN(TestMainWindowX11)
#include "tst_mainwindow_x11.moc"
