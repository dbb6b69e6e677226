// The Debian package: built with CPack from this build tree, unpacked into a scratch root, its
// files and desktop entry checked, its postinst run against the scratch root, and the program
// started the way the desktop entry starts it.

#include "TestSupport.h"

#include "ui/StartUpSequence.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QString findTool(const char *name)
{
    return QStandardPaths::findExecutable(QLatin1String(name));
}

struct Run
{
    int exitCode = -1;
    QString output;
};

// No time limit: a hung tool is CTest's to stop.
Run run(const QString &program, const QStringList &arguments, const QString &workingDir = {},
        const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setProcessEnvironment(environment);
    if (!workingDir.isEmpty())
        process.setWorkingDirectory(workingDir);
    process.start(program, arguments);
    if (!process.waitForStarted(-1))
        return {-1, process.errorString()};
    process.waitForFinished(-1);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAll())};
}

QByteArray digest(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// The keys of the [Desktop Entry] group; a repeated key or a line outside key=value is an error.
QHash<QString, QString> desktopEntry(const QString &path, QString *error)
{
    QHash<QString, QString> keys;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *error = file.errorString();
        return keys;
    }
    QString group;
    for (const QString &raw : QString::fromUtf8(file.readAll()).split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            group = line;
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (equals <= 0) {
            *error = QStringLiteral("not a key: ") + line;
            return keys;
        }
        if (group != QLatin1String("[Desktop Entry]"))
            continue;
        const QString key = line.left(equals).trimmed();
        if (keys.contains(key)) {
            *error = QStringLiteral("repeated key: ") + key;
            return keys;
        }
        keys.insert(key, line.mid(equals + 1).trimmed());
    }
    return keys;
}

} // namespace

class TestPackage final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void packageHoldsTheProgramAndItsFiles_data();
    void packageHoldsTheProgramAndItsFiles();
    void controlFields();
    void desktopEntry();
    void postinstBuildsTheDatabaseWhereTheEntryStartsTheProgram();

private:
    QString m_root;
    QString m_deb;
    QTemporaryDir m_work;
};

void TestPackage::initTestCase()
{
    const QString cpack = findTool("cpack");
    const QString dpkgDeb = findTool("dpkg-deb");
    if (cpack.isEmpty() || dpkgDeb.isEmpty())
        QSKIP("cpack or dpkg-deb is not installed");
    QVERIFY(m_work.isValid());

    // The build tree is the one that made the program under test.
    QDir buildDir = QFileInfo(QStringLiteral(NOSOLEXD_PATH)).dir();
    QVERIFY(buildDir.cdUp());
    const QString config = buildDir.filePath(QStringLiteral("CPackConfig.cmake"));
    QVERIFY2(QFile::exists(config), qPrintable(config));

    const QString packages = m_work.filePath(QStringLiteral("packages"));
    const Run built = run(cpack, {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
                                  config, QStringLiteral("-B"), packages});
    QVERIFY2(built.exitCode == 0, qPrintable(built.output));
    const QStringList debs = QDir(packages).entryList({QStringLiteral("*.deb")}, QDir::Files);
    QCOMPARE(debs.size(), 1);
    QVERIFY2(debs.first().startsWith(QLatin1String("nosolex_")), qPrintable(debs.first()));
    m_deb = QDir(packages).filePath(debs.first());

    m_root = m_work.filePath(QStringLiteral("root"));
    const Run unpacked = run(dpkgDeb, {QStringLiteral("-x"), m_deb, m_root});
    QVERIFY2(unpacked.exitCode == 0, qPrintable(unpacked.output));
}

void TestPackage::packageHoldsTheProgramAndItsFiles_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("executable");
    QTest::addColumn<QString>("sameAs"); // source file it must equal, if any
    const QString source = QStringLiteral(SOURCE_DIR "/");
    QTest::newRow("program") << "usr/bin/nosolexd" << true << QString();
    QTest::newRow("database builder") << "usr/bin/nosolex-mkdb" << true << QString();
    QTest::newRow("server preparation")
        << "usr/bin/nosolex-prepare-server" << true << source + "tools/mkdb/prepare-server.sh";
    QTest::newRow("desktop entry") << "usr/share/applications/nosolexd.desktop" << false
                                   << source + "resources/nosolexd.desktop";
    QTest::newRow("icon") << "usr/share/icons/hicolor/scalable/apps/nosolex.svg" << false
                          << source + "resources/icons/nosolex.svg";
    QTest::newRow("Romanian titles") << "usr/share/nosolex/titles-ro.tsv" << false
                                     << source + "data/titles-ro.tsv";
    QTest::newRow("sample classification")
        << "usr/share/nosolex/sample-icd10.xml" << false << source + "data/sample-icd10.xml";
    QTest::newRow("README") << "usr/share/doc/nosolex/README.md" << false << source + "README.md";
}

void TestPackage::packageHoldsTheProgramAndItsFiles()
{
    QFETCH(QString, path);
    QFETCH(bool, executable);
    QFETCH(QString, sameAs);
    const QFileInfo file(QDir(m_root).filePath(path));
    QVERIFY2(file.isFile(), qPrintable(path));
    QCOMPARE(file.isExecutable(), executable);
    if (!sameAs.isEmpty())
        QCOMPARE(digest(file.filePath()), digest(sameAs));
}

void TestPackage::controlFields()
{
    const Run fields = run(findTool("dpkg-deb"), {QStringLiteral("-f"), m_deb, QStringLiteral("Package"),
                                                  QStringLiteral("Maintainer"), QStringLiteral("Depends")});
    QVERIFY2(fields.exitCode == 0, qPrintable(fields.output));
    QVERIFY2(fields.output.contains(QLatin1String("Package: nosolex\n")), qPrintable(fields.output));
    QVERIFY2(fields.output.contains(QRegularExpression(QStringLiteral("Maintainer: .+<.+@.+>"))),
             qPrintable(fields.output));
    // The run-time pieces that no linker sees: the X11 platform plugin and the SVG icon engine
    // (Qt), the embedded engine (Firebird) and the fonts the windows are drawn with.
    for (const char *package : {"libqt6widgets6", "libqt6svg6", "qt6-qpa-plugins", "libfbclient2",
                                "firebird3.0-server-core", "fonts-liberation"})
        QVERIFY2(fields.output.contains(QRegularExpression(QStringLiteral("[ ,]%1( |,|$)").arg(package),
                                                           QRegularExpression::MultilineOption)),
                 package);

    QTemporaryDir control;
    const Run extracted = run(findTool("dpkg-deb"), {QStringLiteral("-e"), m_deb, control.path()});
    QVERIFY2(extracted.exitCode == 0, qPrintable(extracted.output));
    for (const char *script : {"postinst", "postrm"})
        QVERIFY2(QFileInfo(control.filePath(QLatin1String(script))).isExecutable(), script);
}

void TestPackage::desktopEntry()
{
    const QString path = QDir(m_root).filePath(QStringLiteral("usr/share/applications/nosolexd.desktop"));
    const QString validator = findTool("desktop-file-validate");
    if (!validator.isEmpty()) {
        const Run valid = run(validator, {path});
        QVERIFY2(valid.exitCode == 0 && !valid.output.contains(QLatin1String("error")),
                 qPrintable(valid.output));
    }
    QString error;
    const QHash<QString, QString> keys = ::desktopEntry(path, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(keys.value(QStringLiteral("Type")), QStringLiteral("Application"));
    QVERIFY(!keys.value(QStringLiteral("Name")).isEmpty());
    QCOMPARE(keys.value(QStringLiteral("Terminal")), QStringLiteral("false"));
    // The entry names what the package ships: the program in the PATH and the themed icon.
    const QString exec = keys.value(QStringLiteral("Exec")).section(u' ', 0, 0);
    QVERIFY2(QFileInfo(QDir(m_root).filePath(QStringLiteral("usr/bin/") + exec)).isExecutable(),
             qPrintable(exec));
    const QString icon = keys.value(QStringLiteral("Icon"));
    QVERIFY(QFile::exists(
        QDir(m_root).filePath(QStringLiteral("usr/share/icons/hicolor/scalable/apps/%1.svg").arg(icon))));
    QVERIFY2(QDir::isAbsolutePath(keys.value(QStringLiteral("Path"))),
             "the program needs a fixed working directory");
}

void TestPackage::postinstBuildsTheDatabaseWhereTheEntryStartsTheProgram()
{
    QString error;
    const QHash<QString, QString> keys = ::desktopEntry(
        QDir(m_root).filePath(QStringLiteral("usr/share/applications/nosolexd.desktop")), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QString entryPath = keys.value(QStringLiteral("Path"));
    const QString program = keys.value(QStringLiteral("Exec")).section(u' ', 0, 0);

    // The maintainer script, pointed at the scratch root instead of /.
    QTemporaryDir control;
    QVERIFY(run(findTool("dpkg-deb"), {QStringLiteral("-e"), m_deb, control.path()}).exitCode == 0);
    QFile script(control.filePath(QStringLiteral("postinst")));
    QVERIFY(script.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(script.readAll());
    QVERIFY2(text.contains(entryPath),
             "postinst does not build the database where the entry starts the program");
    text.replace(QStringLiteral("/usr/share/nosolex"), m_root + QStringLiteral("/usr/share/nosolex"));
    text.replace(entryPath, m_root + entryPath);
    const QString scratchScript = m_work.filePath(QStringLiteral("postinst"));
    QFile out(scratchScript);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(text.toUtf8());
    out.close();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PATH"),
                       m_root + QStringLiteral("/usr/bin:") + environment.value(QStringLiteral("PATH")));
    const Run configured =
        run(QStringLiteral("/bin/sh"), {scratchScript, QStringLiteral("configure")}, {}, environment);
    QVERIFY2(configured.exitCode == 0, qPrintable(configured.output));
    const QString dataDir = m_root + entryPath;
    const QString database = dataDir + QStringLiteral("/nosolex.gdb");
    QVERIFY2(QFile::exists(database), qPrintable(configured.output));
    QVERIFY2(configured.output.contains(QLatin1String("SAMPLE")), qPrintable(configured.output));

    // An upgrade keeps the database that is there, which may be the full classification.
    const QByteArray before = digest(database);
    const Run again =
        run(QStringLiteral("/bin/sh"), {scratchScript, QStringLiteral("configure")}, {}, environment);
    QVERIFY2(again.exitCode == 0, qPrintable(again.output));
    QCOMPARE(digest(database), before);

    // Start the unpacked program as the desktop entry does and wait for its main window or its end.
    TestSupport::XvfbServer xvfb;
    const QString xdotool = findTool("xdotool");
    if (!xvfb.isRunning() || xdotool.isEmpty())
        QSKIP("Xvfb or xdotool is missing: the start from the desktop entry is not checked");
    QTemporaryDir instances;
    QProcessEnvironment appEnvironment = environment;
    appEnvironment.insert(QStringLiteral("DISPLAY"), xvfb.display());
    appEnvironment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    appEnvironment.insert(QStringLiteral("NOSOLEX_INSTANCE_DIR"), instances.path());
    QProcess app;
    app.setProcessEnvironment(appEnvironment);
    app.setWorkingDirectory(dataDir);
    app.setProcessChannelMode(QProcess::MergedChannels);
    app.start(m_root + QStringLiteral("/usr/bin/") + program, {});
    QVERIFY(app.waitForStarted(-1));

    QProcessEnvironment xEnvironment = QProcessEnvironment::systemEnvironment();
    xEnvironment.insert(QStringLiteral("DISPLAY"), xvfb.display());
    // A failed start writes its log line before its message box, which would wait for a click.
    const QString log = dataDir + QStringLiteral("/nosolexd.log");
    bool mainWindow = false;
    while (app.state() == QProcess::Running && !mainWindow && !QFile::exists(log)) {
        const Run search = run(xdotool,
                               {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                QStringLiteral("--name"), QString::fromUtf8(ApplicationTitle)},
                               {}, xEnvironment);
        mainWindow = search.exitCode == 0;
        if (!mainWindow)
            app.waitForFinished(200);
    }
    const bool stillRunning = app.state() == QProcess::Running;
    app.terminate();
    app.waitForFinished(-1);
    QFile failure(log);
    if (failure.open(QIODevice::ReadOnly))
        QFAIL(qPrintable(QStringLiteral("the start failed: ") + QString::fromLocal8Bit(failure.readAll())));
    QVERIFY2(mainWindow && stillRunning, qPrintable(QString::fromLocal8Bit(app.readAll())));
}

QTEST_GUILESS_MAIN(TestPackage)
#include "tst_package.moc"
