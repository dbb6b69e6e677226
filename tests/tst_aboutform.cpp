// The About window and the start-up splash: closing keys, the address links, the single instance
// of About, and the splash's lifetime in the real start-up sequence.

#include "TestPaths.h"
#include "TestSupport.h"
#include "UrlCatcher.h"

#include "data/DatabaseContract.h"
#include "data/Firebird.h"
#include "shell/ProjectTools.h"
#include "ui/AboutFormUnit.h"
#include "ui/DictionaryFormUnit.h"
#include "ui/StartUpFormUnit.h"
#include "ui/StartUpSequence.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QtTest>

// Notes whether the splash was shown and painted before the main window existed.
class SplashWatcher final : public QObject
{
    Q_OBJECT
public:
    // Set when the splash gets a Show event while DictionaryForm is still null, that is, before
    // start-up has made the main window.
    bool shownFirst = false;
    // The same check for a Paint event: the splash was actually drawn, not only flagged visible,
    // before the main window existed.
    bool paintedFirst = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Events of other objects, and the splash's events once DictionaryForm is set, are
        // ignored; returning false lets every event reach its target unchanged.
        if (qobject_cast<TStartUpForm *>(watched) && DictionaryForm == nullptr) {
            if (event->type() == QEvent::Show)
                shownFirst = true;
            else if (event->type() == QEvent::Paint)
                paintedFirst = true;
        }
        return false;
    }
};

class TestAboutForm final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void closingKeys_data();
    void closingKeys();
    void addressLabelsOpenTheirText_data();
    void addressLabelsOpenTheirText();
    void secondShowingIsTheSameWindow();
    void bothWindowsShowTheProgramIcon();
    void splashIsOrdinaryBorderlessAndItsLabelsDoNothing();
    void splashGoneAfterSuccessfulStart();
    void splashStaysUnderTheErrorMessage();

private:
    // Runs exec() of the About window while `action` acts on it once it is up.
    int execAbout(const std::function<void()> &action);

    // The parent of the About window made in initTestCase and remade after the start-up test; it
    // is never shown.
    QWidget m_owner;
    // Receives every http and https address that QDesktopServices is asked to open, in place of
    // the system's browser.
    TestSupport::UrlCatcher m_catcher;
    QTemporaryDir m_instanceDir;
    // The current directory at the start; the start-up tests change into a temporary directory and
    // must come back here.
    QString m_startDir;
};

void TestAboutForm::initTestCase()
{
    QVERIFY(m_instanceDir.isValid());
    // Set once in initTestCase, so it holds for every test function, the start-up ones included,
    // while m_instanceDir lives.
    qputenv("NOSOLEX_INSTANCE_DIR", m_instanceDir.path().toLocal8Bit());
    m_startDir = QDir::currentPath();
    SaveThreadLocale();
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &m_catcher, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &m_catcher, "open");
    // One About window is shared by the test functions; splashGoneAfterSuccessfulStart deletes it
    // so that StartUp can make its own.
    AboutForm = new TAboutForm(&m_owner);
}

void TestAboutForm::cleanupTestCase()
{
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    delete AboutForm;
    AboutForm = nullptr;
    QDir::setCurrent(m_startDir);
}

int TestAboutForm::execAbout(const std::function<void()> &action)
{
    // The modal loop is entered only after this timer is set; it acts as soon as the window is up.
    auto *timer = new QTimer(this);
    timer->setInterval(10);
    connect(timer, &QTimer::timeout, this, [timer, action] {
        // Ticks that come before the dialog is modal and visible do nothing; the action runs once
        // and the timer deletes itself, so it cannot act on a later exec().
        if (QApplication::activeModalWidget() != AboutForm || !AboutForm->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        action();
    });
    timer->start();
    return AboutForm->exec();
}

void TestAboutForm::closingKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Enter") << int(Qt::Key_Return);
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter);
    QTest::newRow("Esc") << int(Qt::Key_Escape);
}

void TestAboutForm::closingKeys()
{
    QFETCH(int, key);
    const int result = execAbout([key] {
        // The key goes to the focused widget, which must be OkButton, so the keys are tested as a
        // user at the open dialog would press them.
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : AboutForm;
        QCOMPARE(target, static_cast<QWidget *>(AboutForm->OkButton));
        QTest::keyClick(target, Qt::Key(key));
    });
    // Both keys press the one button, whose result is OK.
    QCOMPARE(result, int(QDialog::Accepted));
    QVERIFY(!AboutForm->isVisible());
}

void TestAboutForm::addressLabelsOpenTheirText_data()
{
    QTest::addColumn<QString>("label");
    QTest::newRow("institution") << QStringLiteral("SupportLabel");
    QTest::newRow("publisher") << QStringLiteral("PublisherLabel");
}

void TestAboutForm::addressLabelsOpenTheirText()
{
    QFETCH(QString, label);
    auto *link = AboutForm->findChild<QLabel *>(label);
    QVERIFY(link);
    // A bare host name: the scheme is the program's to add, once.
    QVERIFY(!link->text().isEmpty());
    QVERIFY(!link->text().contains(QLatin1String("://")));
    QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);

    m_catcher.urls.clear();
    bool stayedOpen = false;
    execAbout([&] {
        QTest::mouseClick(link, Qt::LeftButton);
        // Read right after the click and before OK closes the dialog: opening an address must
        // leave About up and modal.
        stayedOpen = AboutForm->isVisible() && QApplication::activeModalWidget() == AboutForm;
        AboutForm->OkButton->click();
    });
    QVERIFY(stayedOpen);
    QCOMPARE(m_catcher.urls.size(), 1);
    QCOMPARE(m_catcher.urls.first().toString(), QStringLiteral("http://") + link->text());
}

void TestAboutForm::secondShowingIsTheSameWindow()
{
    // QPointer becomes null if the window is deleted, so a delete-on-close window would fail the
    // check after the first exec().
    QPointer<TAboutForm> first = AboutForm;
    auto texts = [] {
        QStringList all;
        for (QLabel *label : AboutForm->findChildren<QLabel *>())
            all << label->objectName() + u'=' + label->text();
        return all;
    };
    QRect firstGeometry;
    QStringList firstTexts;
    // The first showing ends with close() rather than a key, the path that would delete a
    // delete-on-close window.
    execAbout([&] {
        firstGeometry = AboutForm->geometry();
        firstTexts = texts();
        AboutForm->close();
    });
    QVERIFY(first);
    QCOMPARE(AboutForm, first.data());
    QVERIFY(!AboutForm->testAttribute(Qt::WA_DeleteOnClose));

    // The second showing must keep the geometry and every label's name and text from the first.
    execAbout([&] {
        QCOMPARE(AboutForm->geometry(), firstGeometry);
        QCOMPARE(texts(), firstTexts);
        QTest::keyClick(AboutForm->OkButton, Qt::Key_Escape);
    });
    QCOMPARE(AboutForm, first.data());
    // The About window's fixed size; a layout change that resizes it fails here.
    QCOMPARE(AboutForm->size(), QSize(332, 251));
}

void TestAboutForm::bothWindowsShowTheProgramIcon()
{
    TStartUpForm splash;
    // Both icon labels are checked the same way: a 32 by 32 pixmap placed at 18,10 within its
    // InformationPanel.
    for (QLabel *image : {AboutForm->InformationPanel->ProgramIcon, splash.InformationPanel->ProgramIcon}) {
        const QPixmap pixmap = image->pixmap();
        QVERIFY2(!pixmap.isNull(), "the program icon is not in the resources");
        QCOMPARE(pixmap.deviceIndependentSize().toSize(), QSize(32, 32));
        QCOMPARE(image->geometry(), QRect(18, 10, 32, 32));
    }
}

void TestAboutForm::splashIsOrdinaryBorderlessAndItsLabelsDoNothing()
{
    TStartUpForm splash;
    const Qt::WindowFlags flags = splash.windowFlags();
    // Masking off the hint bits leaves the window type, which must be a plain Window, not a splash
    // screen or a tool window.
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Window);
    QVERIFY(flags.testFlag(Qt::FramelessWindowHint));
    QVERIFY(!flags.testFlag(Qt::WindowStaysOnTopHint));
    splash.show();
    QVERIFY(QTest::qWaitForWindowExposed(&splash));
    QCOMPARE(splash.size(), QSize(336, 212));

    m_catcher.urls.clear();
    // Clicks and double clicks on the splash's address labels must open nothing, unlike the same
    // labels in About.
    for (const char *name : {"SupportLabel", "PublisherLabel"}) {
        auto *label = splash.findChild<QLabel *>(QLatin1String(name));
        QVERIFY2(label, name);
        QTest::mouseClick(label, Qt::LeftButton);
        QTest::mouseDClick(label, Qt::LeftButton);
    }
    // Lets any queued open reach the catcher before its list is checked to be empty.
    QCoreApplication::processEvents();
    QVERIFY(m_catcher.urls.isEmpty());
    QVERIFY(splash.isVisible());
}

void TestAboutForm::splashGoneAfterSuccessfulStart()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString database = TestSupport::copyDatabase(QStringLiteral(FIXTURE_DB), dir.path());
    QVERIFY(!database.isEmpty());
    // The copy, named nosolex.gdb by default, becomes the current directory's database for
    // StartUp.
    QVERIFY(QDir::setCurrent(dir.path()));

    SplashWatcher watcher;
    qApp->installEventFilter(&watcher);
    delete AboutForm; // start-up makes its own
    AboutForm = nullptr;
    // The watcher is installed only around StartUp, so only start-up's own events can set its
    // flags.
    const bool started = StartUp();
    qApp->removeEventFilter(&watcher);

    QVERIFY(started);
    QVERIFY(StartUpForm == nullptr);
    QVERIFY(AboutForm != nullptr);
    // The About window that start-up made must belong to the main window and stay hidden until it
    // is asked for.
    QCOMPARE(AboutForm->parentWidget(), static_cast<QWidget *>(DictionaryForm));
    QVERIFY(!AboutForm->isVisible());
    QVERIFY2(watcher.shownFirst, "splash not shown before the main window was made");
    QVERIFY2(watcher.paintedFirst, "splash not painted before the main window was made");
    // Every top-level widget is scanned, so a splash that was hidden but not deleted still fails
    // the test.
    for (QWidget *window : QApplication::topLevelWidgets())
        QVERIFY2(!qobject_cast<TStartUpForm *>(window), "a splash outlived the start");

    // About names the engine that opened the database and the database's on-disk structure, as an
    // attachment of its own to the same file learns them, beside the button and clear of it.
    FbConnection connection;
    connection.attach(database, DatabaseContract::builtInUser(), DatabaseContract::builtInPassword(),
                      DatabaseContract::Dialect);
    QCOMPARE(AboutForm->EngineLabel->text(),
             QStringLiteral("Motor: %1\nBaza de date: ODS %2")
                 .arg(connection.engineVersion(), connection.onDiskStructure().text()));
    connection.detach();
    QCOMPARE(AboutForm->EngineLabel->parentWidget(), AboutForm->ButtonPanel);
    QVERIFY(!AboutForm->EngineLabel->geometry().intersects(AboutForm->OkButton->geometry()));
    QVERIFY(AboutForm->ButtonPanel->rect().contains(AboutForm->EngineLabel->geometry()));
    // ShutDown releases what StartUp made; the test then restores the directory and a fresh About
    // window under m_owner for the tests that follow.
    ShutDown();
    QVERIFY(QDir::setCurrent(m_startDir));
    AboutForm = new TAboutForm(&m_owner);
}

void TestAboutForm::splashStaysUnderTheErrorMessage()
{
    // A nosolex.gdb beside the test program would turn the failing start into a success, so the
    // test is skipped then.
    if (QFile::exists(QCoreApplication::applicationDirPath() + QStringLiteral("/nosolex.gdb")))
        QSKIP("a database beside the test program would let the start succeed");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir::setCurrent(dir.path()));

    bool sawBox = false;
    bool splashVisible = false;
    bool boxIsMessage = false;
    // The error box opens its own modal loop inside StartUp; this timer looks for it from within
    // that loop, notes what is on screen and closes it.
    auto *timer = new QTimer(this);
    timer->setInterval(10);
    connect(timer, &QTimer::timeout, this, [&, timer] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        timer->stop();
        timer->deleteLater();
        sawBox = true;
        boxIsMessage = qobject_cast<QMessageBox *>(modal) != nullptr;
        // Read while the message box is still up, which shows the splash sits beneath it rather
        // than being gone.
        splashVisible = StartUpForm != nullptr && StartUpForm->isVisible();
        modal->close();
    });
    timer->start();
    const bool started = StartUp();

    QVERIFY(!started);
    QVERIFY(sawBox);
    QVERIFY(boxIsMessage);
    QVERIFY2(splashVisible, "the splash was not on screen while the error message was");
    // After the failed start the splash is still up; only ShutDown removes it and sets StartUpForm
    // back to null.
    QVERIFY(StartUpForm != nullptr);
    QVERIFY(StartUpForm->isVisible());
    ShutDown();
    QVERIFY(StartUpForm == nullptr);
    QVERIFY(QDir::setCurrent(m_startDir));
}

QTEST_MAIN(TestAboutForm)
#include "tst_aboutform.moc"
