#include "DatabaseDamage.h"
#include "DatabaseFixtures.h"
#include "TestSupport.h"
#include "shell/ProjectTools.h"
#include "ui/DictionaryFormUnit.h"
#include "ui/StartUpFormUnit.h"
#include "ui/StartUpSequence.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

class TestStartUp : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void logLineFormat_data();
    void logLineFormat();
    void writeLogLineCreatesThenAppends();
    void failureMessageInProcess();

    void failedStartOfTheProgram_data();
    void failedStartOfTheProgram();
    void startsFromEitherPlace_data();
    void startsFromEitherPlace();

private:
    struct Place
    {
        QTemporaryDir root;
        QString cwd;
        QString bin;
        QString program;
    };
    std::unique_ptr<Place> makePlace();
    std::unique_ptr<QProcess> launch(const Place &place, const QStringList &extraEnv = {});
    QStringList visibleWindows(qint64 pid, const QString &name = QString());
    bool waitFor(const std::function<bool()> &condition);

    std::unique_ptr<TestSupport::XvfbServer> m_xvfb;
};

void TestStartUp::initTestCase()
{
    m_xvfb = std::make_unique<TestSupport::XvfbServer>();
}

void TestStartUp::logLineFormat_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("expected");
    const QString when = QStringLiteral("05/03/2026 07:08:09 - ");
    QTest::newRow("slash and colon") << "en_GB"
                                     << "boom" << when + "boom";
    QTest::newRow("German dots") << "de_DE"
                                 << "boom"
                                 << "05.03.2026 07:08:09 - boom";
    // Day and month always take two digits, whatever the locale's own short format does.
    QTest::newRow("Finnish time dots") << "fi_FI"
                                       << "x"
                                       << "05.03.2026 07.08.09 - x";
    QTest::newRow("two CR LF") << "en_GB"
                               << "one\r\ntwo\r\nthree" << when + "one; two; three";
    QTest::newRow("lone CR and LF stay") << "en_GB"
                                         << "a\rb\nc" << when + "a\rb\nc";
    QTest::newRow("empty message") << "en_GB"
                                   << "" << when;
}

void TestStartUp::logLineFormat()
{
    QFETCH(QString, locale);
    QFETCH(QString, message);
    QFETCH(QString, expected);
    const QDateTime when(QDate(2026, 3, 5), QTime(7, 8, 9));
    QCOMPARE(FormatLogLine(when, message, QLocale(locale)), expected);
}

void TestStartUp::writeLogLineCreatesThenAppends()
{
    QTemporaryDir dir;
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());
    WriteLogLine(QStringLiteral("first"));
    WriteLogLine(QString::fromUtf8("a doua ţ"));
    QDir::setCurrent(previous);
    QCOMPARE(fileBytes(dir.filePath(QStringLiteral("nosolexd.log"))),
             QString::fromUtf8("first\r\na doua ţ\r\n").toUtf8());
}

void TestStartUp::failureMessageInProcess()
{
    QTemporaryDir dir;
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());

    QString shownText;
    bool splashVisible = false;
    bool mainWindowVisible = true;
    QTimer probe;
    probe.setInterval(20);
    connect(&probe, &QTimer::timeout, this, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            shownText = box->text();
            splashVisible = StartUpForm && StartUpForm->isVisible();
            mainWindowVisible = DictionaryForm && DictionaryForm->isVisible();
            box->accept();
        }
    });
    probe.start();
    const bool started = StartUp();
    probe.stop();
    QDir::setCurrent(previous);

    QVERIFY(!started);
    QVERIFY2(shownText.startsWith(QStringLiteral("Eroare la pornirea aplicatiei.\r\n")),
             qPrintable(shownText));
    QVERIFY(shownText.contains(QStringLiteral("nosolex.gdb")));
    QVERIFY(splashVisible);
    QVERIFY(!mainWindowVisible);
    const QByteArray log = fileBytes(dir.filePath(QStringLiteral("nosolexd.log")));
    QCOMPARE(log.count("\r\n"), 1);
    // The log holds the message on one line; the box shows it unchanged.
    QVERIFY(shownText.endsWith(QString::fromUtf8(log.mid(log.indexOf(" - ") + 3))
                                   .trimmed()
                                   .replace(QStringLiteral("; "), QStringLiteral("\r\n"))));
    ShutDown();
}

std::unique_ptr<TestStartUp::Place> TestStartUp::makePlace()
{
    auto place = std::make_unique<Place>();
    place->cwd = place->root.filePath(QStringLiteral("work"));
    place->bin = place->root.filePath(QStringLiteral("bin"));
    QDir().mkpath(place->cwd);
    QDir().mkpath(place->bin);
    QDir().mkpath(place->root.filePath(QStringLiteral("instances")));
    QDir().mkpath(place->root.filePath(QStringLiteral("locks")));
    // A copy of the program, so that its own directory holds only what the test puts there.
    place->program = QDir(place->bin).filePath(QStringLiteral("nosolexd"));
    QFile::copy(QStringLiteral(NOSOLEXD_PATH), place->program);
    return place;
}

std::unique_ptr<QProcess> TestStartUp::launch(const Place &place, const QStringList &extraEnv)
{
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_xvfb->display());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("NOSOLEX_INSTANCE_DIR"), place.root.filePath(QStringLiteral("instances")));
    env.insert(QStringLiteral("FIREBIRD_LOCK"), place.root.filePath(QStringLiteral("locks")));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("en_GB.UTF-8"));
    for (const QString &assignment : extraEnv)
        env.insert(assignment.section(u'=', 0, 0), assignment.section(u'=', 1));
    process->setProcessEnvironment(env);
    process->setWorkingDirectory(place.cwd);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(place.program, {});
    return process;
}

QStringList TestStartUp::visibleWindows(qint64 pid, const QString &name)
{
    QProcess xdotool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_xvfb->display());
    xdotool.setProcessEnvironment(env);
    QStringList args{QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                     QString::number(pid)};
    if (!name.isEmpty())
        args << QStringLiteral("--name") << name;
    xdotool.start(QStringLiteral("xdotool"), args);
    xdotool.waitForFinished();
    return QString::fromUtf8(xdotool.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

bool TestStartUp::waitFor(const std::function<bool()> &condition)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > 120000)
            return false;
        QThread::msleep(100);
    }
    return true;
}

void TestStartUp::failedStartOfTheProgram_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no database anywhere") << "missing"
                                          << ""
                                          << "No such file or directory";
    QTest::newRow("empty file") << "empty"
                                << "bin"
                                << "bin/nosolex.gdb";
    QTest::newRow("random bytes") << "random"
                                  << "bin"
                                  << "bin/nosolex.gdb";
    QTest::newRow("no tree view, found first") << "noview"
                                               << "cwd"
                                               << "Cannot perform operation -- DB is currently open.";
    QTest::newRow("no tree view, found second") << "noview"
                                                << "bin"
                                                << "COMPLETE_DISEASES_TREE";
    QTest::newRow("code longer than ten") << "longcode"
                                          << "bin"
                                          << "truncation";
    QTest::newRow("damaged disease name") << "damaged"
                                          << "bin"
                                          << "deteriorata";
    QTest::newRow("lock directory not writable") << "lockdir"
                                                 << "cwd"
                                                 << "";
}

void TestStartUp::failedStartOfTheProgram()
{
    if (!m_xvfb->isRunning())
        QSKIP("Xvfb is not installed");
    QFETCH(QString, fault);
    QFETCH(QString, where);
    QFETCH(QString, expected);

    auto place = makePlace();
    const QString dbDir = where == u"bin" ? place->bin : place->cwd;
    const QString db = QDir(dbDir).filePath(QStringLiteral("nosolex.gdb"));
    QStringList env;
    if (fault == u"empty") {
        writeFile(db, QByteArray());
    } else if (fault == u"random") {
        QByteArray noise(65536, '\0');
        for (char &c : noise)
            c = char(QRandomGenerator::global()->bounded(256));
        writeFile(db, noise);
    } else if (fault == u"noview") {
        DatabaseFixtures::build(db, DatabaseFixtures::Fault::NoView);
    } else if (fault == u"longcode") {
        DatabaseFixtures::build(db, DatabaseFixtures::Fault::LongCode);
    } else if (fault == u"damaged") {
        TestSupport::copyDatabase(QStringLiteral(FIXTURE_DB), dbDir);
        QVERIFY(DatabaseDamage::flipByte(db, DatabaseDamage::Place::DiseaseName) >= 0);
    } else if (fault == u"lockdir") {
        TestSupport::copyDatabase(QStringLiteral(FIXTURE_DB), dbDir);
        const QString blocker = place->root.filePath(QStringLiteral("not-a-directory"));
        writeFile(blocker, "x");
        env << QStringLiteral("FIREBIRD_LOCK=") + blocker + QStringLiteral("/firebird");
    }
    // A log from an earlier failure: the new line goes after it.
    const QString log = QDir(place->cwd).filePath(QStringLiteral("nosolexd.log"));
    writeFile(log, "earlier line\r\n");

    auto process = launch(*place, env);
    QVERIFY(process->waitForStarted());
    QVERIFY2(waitFor([&] { return fileBytes(log).count("\r\n") >= 2; }), "no log line was written");
    // The error box is up, and the splash is still there beneath it.
    QVERIFY(waitFor([&] { return visibleWindows(process->processId()).size() >= 2; }));
    QCOMPARE(process->state(), QProcess::Running);
    process->terminate();
    QVERIFY(process->waitForFinished(60000));
    QCOMPARE(process->exitStatus(), QProcess::NormalExit);
    QVERIFY(process->exitCode() != 0);

    const QList<QByteArray> lines = fileBytes(log).split('\n');
    QCOMPARE(lines.size(), 3); // two lines and the empty rest after the last line end
    QCOMPARE(lines[0], QByteArray("earlier line\r"));
    const QString line = QString::fromUtf8(lines[1]);
    static const QRegularExpression format(
        QStringLiteral("^\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d - .+\r$"));
    QVERIFY2(format.match(line).hasMatch(), qPrintable(line));
    QVERIFY2(line.contains(expected, Qt::CaseInsensitive), qPrintable(line));
    QVERIFY(!line.contains(u'\n'));
    QVERIFY(!QFile::exists(QDir(place->bin).filePath(QStringLiteral("nosolexd.log"))) || where == u"");
}

void TestStartUp::startsFromEitherPlace_data()
{
    QTest::addColumn<QString>("where");
    QTest::newRow("current directory") << "cwd";
    QTest::newRow("program directory only") << "bin";
}

void TestStartUp::startsFromEitherPlace()
{
    if (!m_xvfb->isRunning())
        QSKIP("Xvfb is not installed");
    QFETCH(QString, where);
    auto place = makePlace();
    const QString db =
        TestSupport::copyDatabase(QStringLiteral(FIXTURE_DB), where == u"bin" ? place->bin : place->cwd);
    const QByteArray before = QCryptographicHash::hash(fileBytes(db), QCryptographicHash::Sha256);

    auto process = launch(*place);
    QVERIFY(process->waitForStarted());
    QVERIFY2(waitFor([&] {
                 return !visibleWindows(process->processId(), QStringLiteral("Revizia a 10-a")).isEmpty() ||
                        process->state() != QProcess::Running;
             }),
             "the main window did not appear");
    QCOMPARE(process->state(), QProcess::Running);
    process->terminate();
    QVERIFY(process->waitForFinished(60000));
    QCOMPARE(process->exitStatus(), QProcess::NormalExit);
    QCOMPARE(process->exitCode(), 0);
    QVERIFY(!QFile::exists(QDir(place->cwd).filePath(QStringLiteral("nosolexd.log"))));
    QCOMPARE(QCryptographicHash::hash(fileBytes(db), QCryptographicHash::Sha256), before);
}

QTEST_MAIN(TestStartUp)
#include "tst_startup.moc"
