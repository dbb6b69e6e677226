// The Debian package: built with CPack from this build tree, unpacked into a scratch root, its
// files, modes and desktop entry checked, installed and purged by dpkg in a scratch root, and the
// unpacked program started the way the desktop entry starts it, by a user other than root.

#include "FirebirdServer.h"
#include "OtherUsers.h"
#include "ProcessRun.h"
#include "ScratchTmp.h"
#include "TestPaths.h"
#include "TestSupport.h"

#include "data/MainDataModuleUnit.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <limits>

#include <unistd.h>

namespace {

QString findTool(const char *name)
{
    return QStandardPaths::findExecutable(QLatin1String(name));
}

using Run = TestSupport::ProcessRun;

Run run(const QString &program, const QStringList &arguments, const QString &workingDir = {},
        const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    TestSupport::RunOptions options;
    options.environment = environment;
    options.workingDirectory = workingDir;
    Run result = TestSupport::runProcess(program, arguments, options);
    if (!result.error.isEmpty())
        result.output = result.error;
    return result;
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

struct Entry
{
    QString mode; // as ls shows it, "-rw-r--r--"
    QString owner;
    QString linkTarget;
};

// The package's own record of its files (modes and owners as dpkg will install them), by path
// without the leading "./"; directories end in "/".
QHash<QString, Entry> packageListing(const QString &deb, QString *error)
{
    QProcess process;
    process.start(findTool("dpkg-deb"), {QStringLiteral("-c"), deb});
    process.waitForFinished(-1);
    QHash<QString, Entry> entries;
    if (process.exitCode() != 0) {
        *error = QString::fromLocal8Bit(process.readAllStandardError());
        return entries;
    }
    static const QRegularExpression line(
        QStringLiteral(R"(^(\S{10}) (\S+)\s+\d+ \S+ \S+ \./(.*?)(?: -> (.*))?$)"));
    for (const QString &text : QString::fromUtf8(process.readAllStandardOutput()).split(u'\n')) {
        const QRegularExpressionMatch match = line.match(text);
        if (match.hasMatch())
            entries.insert(match.captured(3), {match.captured(1), match.captured(2), match.captured(4)});
    }
    return entries;
}

// Whether the Depends field among the control fields names the package.
bool dependsOn(const QString &fields, const QString &package)
{
    static const QRegularExpression depends(QStringLiteral("^Depends: (.*)$"),
                                            QRegularExpression::MultilineOption);
    const QString list = depends.match(fields).captured(1);
    return list.contains(
        QRegularExpression(QStringLiteral("(^|[ ,|])%1( |,|$)").arg(QRegularExpression::escape(package))));
}

// The package that holds a file of this machine, as dpkg knows it; empty for none.
QString packageHolding(const QString &path)
{
    const Run search = run(findTool("dpkg-query"), {QStringLiteral("--search"), path});
    static const QRegularExpression owner(QStringLiteral("^([a-z0-9][a-z0-9+.-]+)(?::[a-z0-9]+)?: "));
    const QRegularExpressionMatch match = owner.match(search.output);
    return search.exitCode == 0 && match.hasMatch() ? match.captured(1) : QString();
}

// The program as the entry names it, in the scratch root's /usr/bin, and its arguments without
// the field codes that a launcher would fill in.
QStringList entryCommand(const QHash<QString, QString> &keys, const QString &root)
{
    QStringList words = keys.value(QStringLiteral("Exec")).split(u' ', Qt::SkipEmptyParts);
    words.removeIf([](const QString &word) { return word.startsWith(u'%'); });
    if (!words.isEmpty())
        words.first() = QDir(root).filePath(QStringLiteral("usr/bin/") + words.first());
    return words;
}

// What the program started as another user printed: the preload probe's reports on its standard
// output, the loader's and its own complaints on its error output.
struct ProgramOutput
{
    QByteArray output;
    QByteArray errors;
    QByteArray text() const { return output + "--- error output:\n" + errors; }
};

// Reads the program's outputs until reported() holds of the probe's reports, or until that can no
// longer come: the program ended, or the loader said that it could not load the probe.
bool waitForReport(QProcess &program, ProgramOutput &seen,
                   const std::function<bool(const QByteArray &)> &reported)
{
    const auto settled = [&] {
        seen.output += program.readAllStandardOutput();
        seen.errors += program.readAllStandardError();
        return reported(seen.output) || seen.errors.contains("cannot be preloaded") ||
               program.state() != QProcess::Running;
    };
    // No limit of its own: a program that hangs is the test runner's to stop.
    return QTest::qWaitFor(settled, std::numeric_limits<int>::max()) && reported(seen.output);
}

} // namespace

class TestPackage final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void packageHoldsTheProgramAndItsFiles_data();
    void packageHoldsTheProgramAndItsFiles();
    void nothingInThePackageIsWritableByOthers();
    void controlFields();
    void dependsOnWhatTheProgramLoads();
    void desktopEntry();
    void manualPages_data();
    void manualPages();
    void appStreamMetadata();
    void versionOfTheProjectEverywhere();
    void lintianFindsNoErrorAndTheReadmeExplainsEachWarning();
    void databaseBuildLeavesNothingInTmp();
    void installKeepsAndPurgeRemovesTheOldDatabase();
    void startsFromTheDesktopEntryAsAnotherUser();
    void searchToolFindsTheDatabaseBesideItself();
    void failedStartLogsWhereTheEntryStartsTheProgram_data();
    void failedStartLogsWhereTheEntryStartsTheProgram();

private:
    // A user other than root in a home of its own, as a desktop session would have it.
    struct Session
    {
        QString home;
        QString runtime;
        QProcessEnvironment environment;
    };
    bool makeSession(Session *session, const QString &name);
    QString startAsOtherUser(QProcess &app, const Session &session, const QString &workingDir);
    int expectedRows();

    QString m_root;
    QString m_deb;
    QHash<QString, QString> m_entry;
    QTemporaryDir m_work;
    QString m_preloadProbe;
    bool m_haveNobody = false;
    uid_t m_nobodyUid = 0;
    gid_t m_nobodyGid = 0;
};

void TestPackage::initTestCase()
{
    const QString cpack = findTool("cpack");
    const QString dpkgDeb = findTool("dpkg-deb");
    if (cpack.isEmpty() || dpkgDeb.isEmpty())
        QSKIP("cpack or dpkg-deb is not installed");
    QVERIFY(m_work.isValid());
    // Other users must reach the scratch root, as they reach /usr, and the probe preloaded into
    // the program they start.
    QVERIFY(TestSupport::openToAll(m_work.path()));
    m_preloadProbe = TestSupport::copyForAll(QStringLiteral(PRELOAD_PROBE_PATH), m_work.path());
    QVERIFY(!m_preloadProbe.isEmpty());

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
    qInfo("%s: %lld bytes", qPrintable(debs.first()), QFileInfo(m_deb).size());

    m_root = m_work.filePath(QStringLiteral("root"));
    const Run unpacked = run(dpkgDeb, {QStringLiteral("-x"), m_deb, m_root});
    QVERIFY2(unpacked.exitCode == 0, qPrintable(unpacked.output));

    QString error;
    m_entry = ::desktopEntry(QDir(m_root).filePath(QStringLiteral("usr/share/applications/nosolexd.desktop")),
                             &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    m_nobodyUid = TestSupport::nobodyUid();
    m_nobodyGid = TestSupport::nogroupGid();
    m_haveNobody = m_nobodyUid != uid_t(-1) && m_nobodyGid != gid_t(-1);
}

void TestPackage::packageHoldsTheProgramAndItsFiles_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("sameAs"); // source file it must equal, or the target of a link
    const QString source = QStringLiteral(SOURCE_DIR "/");
    QTest::newRow("program") << "usr/lib/nosolex/nosolexd"
                             << "-rwxr-xr-x" << QString();
    // Read by every user, written by none.
    QTest::newRow("database beside the program") << "usr/lib/nosolex/nosolex.gdb"
                                                 << "-rw-r--r--" << QString();
    QTest::newRow("program in the PATH") << "usr/bin/nosolexd"
                                         << "lrwxrwxrwx"
                                         << "../lib/nosolex/nosolexd";
    QTest::newRow("search tool") << "usr/lib/nosolex/nosolex-find"
                                 << "-rwxr-xr-x" << QString();
    QTest::newRow("search tool in the PATH") << "usr/bin/nosolex-find"
                                             << "lrwxrwxrwx"
                                             << "../lib/nosolex/nosolex-find";
    QTest::newRow("database builder") << "usr/bin/nosolex-mkdb"
                                      << "-rwxr-xr-x" << QString();
    QTest::newRow("server preparation") << "usr/bin/nosolex-prepare-server"
                                        << "-rwxr-xr-x" << source + "tools/mkdb/prepare-server.sh";
    QTest::newRow("desktop entry") << "usr/share/applications/nosolexd.desktop"
                                   << "-rw-r--r--" << source + "resources/nosolexd.desktop";
    QTest::newRow("icon") << "usr/share/icons/hicolor/scalable/apps/nosolex.svg"
                          << "-rw-r--r--" << source + "resources/icons/nosolex.svg";
    QTest::newRow("Romanian titles") << "usr/share/nosolex/titles-ro.tsv"
                                     << "-rw-r--r--" << source + "data/titles-ro.tsv";
    QTest::newRow("sample classification") << "usr/share/nosolex/sample-icd10.xml"
                                           << "-rw-r--r--" << source + "data/sample-icd10.xml";
    QTest::newRow("Qt's texts in Romanian")
        << "usr/share/nosolex/translations/qtbase_ro.qm"
        << "-rw-r--r--"
        << QFileInfo(QStringLiteral(NOSOLEXD_PATH))
               .absoluteDir()
               .absoluteFilePath(QStringLiteral("../translations/qtbase_ro.qm"));
    QTest::newRow("README") << "usr/share/doc/nosolex/README.md"
                            << "-rw-r--r--" << source + "README.md";
    QTest::newRow("copyright") << "usr/share/doc/nosolex/copyright"
                               << "-rw-r--r--" << source + "resources/debian/copyright";
    QTest::newRow("changelog") << "usr/share/doc/nosolex/changelog.Debian.gz"
                               << "-rw-r--r--" << QString();
    QTest::newRow("AppStream metadata") << "usr/share/metainfo/" APPSTREAM_ID ".metainfo.xml"
                                        << "-rw-r--r--" << QString();
    for (const char *page : {"nosolexd", "nosolex-find", "nosolex-mkdb", "nosolex-prepare-server"})
        QTest::addRow("manual page of %s", page)
            << QStringLiteral("usr/share/man/man1/%1.1.gz").arg(page) << "-rw-r--r--" << QString();
}

void TestPackage::packageHoldsTheProgramAndItsFiles()
{
    QFETCH(QString, path);
    QFETCH(QString, mode);
    QFETCH(QString, sameAs);
    QString error;
    const QHash<QString, Entry> listing = packageListing(m_deb, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY2(listing.contains(path), qPrintable(path));
    const Entry entry = listing.value(path);
    QCOMPARE(entry.mode, mode);
    QCOMPARE(entry.owner, QStringLiteral("root/root"));

    const QFileInfo file(QDir(m_root).filePath(path));
    if (mode.startsWith(u'l')) {
        QCOMPARE(entry.linkTarget, sameAs);
        QVERIFY2(file.isSymLink(), qPrintable(path));
        QVERIFY(file.isExecutable());
    } else {
        QVERIFY2(file.isFile() && !file.isSymLink(), qPrintable(path));
        if (!sameAs.isEmpty())
            QCOMPARE(digest(file.filePath()), digest(sameAs));
    }
}

void TestPackage::nothingInThePackageIsWritableByOthers()
{
    QString error;
    const QHash<QString, Entry> listing = packageListing(m_deb, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(!listing.isEmpty());
    for (auto it = listing.cbegin(); it != listing.cend(); ++it) {
        const QString &mode = it.value().mode;
        QCOMPARE(it.value().owner, QStringLiteral("root/root"));
        if (mode.startsWith(u'l'))
            continue;
        QVERIFY2(mode[5] != u'w' && mode[8] != u'w', qPrintable(it.key() + u' ' + mode));
        QVERIFY2(mode[3] != u's' && mode[6] != u's', qPrintable(it.key() + u' ' + mode));
    }
    // Nothing is made on the machine any more, so the package owns nothing in /var.
    for (auto it = listing.cbegin(); it != listing.cend(); ++it)
        QVERIFY2(!it.key().startsWith(QLatin1String("var/")), qPrintable(it.key()));
}

void TestPackage::controlFields()
{
    const Run fields = run(findTool("dpkg-deb"), {QStringLiteral("-f"), m_deb, QStringLiteral("Package"),
                                                  QStringLiteral("Maintainer"), QStringLiteral("Depends"),
                                                  QStringLiteral("Description")});
    QVERIFY2(fields.exitCode == 0, qPrintable(fields.output));
    QVERIFY2(fields.output.contains(QLatin1String("Package: nosolex\n")), qPrintable(fields.output));
    QVERIFY2(fields.output.contains(QRegularExpression(QStringLiteral("Maintainer: .+<.+@.+>"))),
             qPrintable(fields.output));
    // The names that Debian 12 and 13 share; those that differ are the packages of what the program
    // loads (dependsOnWhatTheProgramLoads). The fonts the windows are drawn with no program loads.
    for (const char *package : {"libqt6widgets6", "libfbclient2", "fonts-liberation"})
        QVERIFY2(dependsOn(fields.output, QLatin1String(package)), package);
    // Whoever installs a package built without the WHO file is told that it holds the sample.
    QCOMPARE(fields.output.contains(QLatin1String("SAMPLE")), PACKAGE_HOLDS_SAMPLE);

    QTemporaryDir control;
    const Run extracted = run(findTool("dpkg-deb"), {QStringLiteral("-e"), m_deb, control.path()});
    QVERIFY2(extracted.exitCode == 0, qPrintable(extracted.output));
    for (const char *script : {"postinst", "postrm"})
        QVERIFY2(QFileInfo(control.filePath(QLatin1String(script))).isExecutable(), script);
}

// What the program loads at run time, which no linker sees, must come with the package: Qt's
// plugins (the X11 platform, the SVG icon engine) and the Firebird engine with its character sets.
// Their packages differ between releases (Debian 13 moved the SVG plugins into qt6-svg-plugins
// and its engine is firebird4.0-server-core), so the running program says which they are.
void TestPackage::dependsOnWhatTheProgramLoads()
{
    if (::geteuid() != 0 || !m_haveNobody || findTool("setpriv").isEmpty())
        QSKIP("needs root, setpriv and the user nobody to start the program as another user");
    TestSupport::XvfbServer xvfb;
    QVERIFY2(xvfb.isRunning(), "Xvfb could not be started");
    Session session;
    QVERIFY(makeSession(&session, QStringLiteral("loads")));
    session.environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    session.environment.insert(QStringLiteral("DISPLAY"), xvfb.display());
    // The program's own mappings say what it loaded; nothing of the test's is loaded into it.
    session.environment.remove(QStringLiteral("LD_PRELOAD"));

    QProcess app;
    const QString failed = startAsOtherUser(app, session, session.home);
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    const QStringList places{QLibraryInfo::path(QLibraryInfo::PluginsPath) + u'/',
                             TestSupport::FirebirdInstallation::machine().installDirectory() + u'/'};
    const QStringList kinds{QStringLiteral("/platforms/libqxcb"), QStringLiteral("/iconengines/libqsvgicon"),
                            QStringLiteral("/plugins/libEngine")};
    QStringList loaded;
    const auto loadedAll = [&] {
        QFile maps(QStringLiteral("/proc/%1/maps").arg(app.processId()));
        if (!maps.open(QIODevice::ReadOnly))
            return false;
        for (const QByteArray &line : maps.readAll().split('\n')) {
            // A library loaded has its code mapped executable; Qt maps a plugin only to be read while
            // it looks through a directory of plugins for the one it wants, and that is no load.
            const QList<QByteArray> columns = line.simplified().split(' ');
            const QString path = QString::fromLocal8Bit(line.mid(line.indexOf('/')));
            if (line.contains('/') && columns.size() > 1 && columns.at(1).contains('x') &&
                !loaded.contains(path) &&
                std::any_of(places.cbegin(), places.cend(),
                            [&](const QString &place) { return path.startsWith(place); }))
                loaded.append(path);
        }
        return std::all_of(kinds.cbegin(), kinds.cend(),
                           [&](const QString &kind) { return !loaded.filter(kind).isEmpty(); });
    };
    // The platform plugin and the icon engine come with the window, the engine with the database.
    const bool settled = TestSupport::waitWhileRunning(app, loadedAll);
    const bool running = app.state() == QProcess::Running;
    app.terminate();
    app.waitForFinished(-1);
    QVERIFY2(running, app.readAllStandardOutput().constData());
    QVERIFY2(settled, qPrintable(loaded.join(u' ')));
    for (const QString &kind : kinds)
        QVERIFY2(loaded.filter(kind).size() == 1, qPrintable(loaded.join(u' ')));

    const Run fields = run(findTool("dpkg-deb"), {QStringLiteral("-f"), m_deb, QStringLiteral("Package"),
                                                  QStringLiteral("Depends")});
    QVERIFY2(fields.exitCode == 0, qPrintable(fields.output));
    for (const QString &path : loaded) {
        const QString package = packageHolding(path);
        QVERIFY2(!package.isEmpty(), qPrintable(path));
        QVERIFY2(dependsOn(fields.output, package),
                 qPrintable(package + u' ' + path + u'\n' + fields.output));
    }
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
    QCOMPARE(m_entry.value(QStringLiteral("Type")), QStringLiteral("Application"));
    QVERIFY(!m_entry.value(QStringLiteral("Name")).isEmpty());
    QCOMPARE(m_entry.value(QStringLiteral("Terminal")), QStringLiteral("false"));
    // The entry names what the package ships: the program in the PATH and the themed icon.
    const QStringList command = entryCommand(m_entry, m_root);
    QVERIFY(!command.isEmpty());
    QVERIFY2(QFileInfo(command.first()).isExecutable(), qPrintable(command.first()));
    const QString icon = m_entry.value(QStringLiteral("Icon"));
    QVERIFY(QFile::exists(
        QDir(m_root).filePath(QStringLiteral("usr/share/icons/hicolor/scalable/apps/%1.svg").arg(icon))));
    // The desktop's own working directory (the user's home) is where a failed start can log.
    QVERIFY2(!m_entry.contains(QStringLiteral("Path")), qPrintable(m_entry.value(QStringLiteral("Path"))));
}

void TestPackage::manualPages_data()
{
    QTest::addColumn<QString>("command");
    for (const char *command : {"nosolexd", "nosolex-find", "nosolex-mkdb", "nosolex-prepare-server"})
        QTest::newRow(command) << QString::fromLatin1(command);
}

void TestPackage::manualPages()
{
    QFETCH(QString, command);
    for (const char *tool : {"man", "lexgrog"})
        QVERIFY2(!findTool(tool).isEmpty(), "man-db is not installed: run scripts/install-deps.sh");
    // Every command the package puts in the PATH has its page.
    QVERIFY(QFileInfo(QDir(m_root).filePath(QStringLiteral("usr/bin/") + command)).isExecutable());
    const QString page = QDir(m_root).filePath(QStringLiteral("usr/share/man/man1/%1.1.gz").arg(command));
    QVERIFY2(QFile::exists(page), qPrintable(page));

    // The name line that apropos and whatis index.
    const Run names = run(findTool("lexgrog"), {page});
    QVERIFY2(names.exitCode == 0, qPrintable(names.output));
    QVERIFY2(names.output.contains(QStringLiteral(": \"%1 - ").arg(command)), qPrintable(names.output));

    // Formatted as man shows it, with every warning of the formatter on: none may come.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("MANWIDTH"), QStringLiteral("80"));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    QProcess formatter;
    formatter.setProcessEnvironment(environment);
    formatter.start(findTool("man"), {QStringLiteral("--warnings"), QStringLiteral("-E"),
                                      QStringLiteral("UTF-8"), QStringLiteral("-l"), page});
    QVERIFY(formatter.waitForFinished(-1));
    const QString shown = QString::fromUtf8(formatter.readAllStandardOutput());
    const QString warnings = QString::fromUtf8(formatter.readAllStandardError());
    QCOMPARE(formatter.exitCode(), 0);
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings));
    for (const char *section : {"NAME", "SYNOPSIS", "DESCRIPTION", "EXIT STATUS", "SEE ALSO"})
        QVERIFY2(shown.contains(QRegularExpression(QStringLiteral("^%1$").arg(QLatin1String(section)),
                                                   QRegularExpression::MultilineOption)),
                 section);
}

void TestPackage::appStreamMetadata()
{
    const QString validator = findTool("appstreamcli");
    QVERIFY2(!validator.isEmpty(), "appstream is not installed: run scripts/install-deps.sh");
    const QString metainfo =
        QDir(m_root).filePath(QStringLiteral("usr/share/metainfo/" APPSTREAM_ID ".metainfo.xml"));
    // No network here: the screenshot's and the home page's addresses are checked for their form only.
    const Run valid = run(validator, {QStringLiteral("validate"), QStringLiteral("--no-net"), metainfo});
    QVERIFY2(valid.exitCode == 0, qPrintable(valid.output));

    QFile file(metainfo);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // What a software centre lists the program by, and the entry it starts it through.
    for (const char *element : {"<summary>", "<description>", "<screenshot type=\"default\">", "<categories>",
                                "<content_rating type=\"oars-1.1\"", "<project_license>Apache-2.0<"})
        QVERIFY2(text.contains(QLatin1String(element)), element);
    const QRegularExpressionMatch launchable =
        QRegularExpression(QStringLiteral("<launchable type=\"desktop-id\">([^<]+)<")).match(text);
    QVERIFY(launchable.hasMatch());
    QVERIFY2(QFile::exists(
                 QDir(m_root).filePath(QStringLiteral("usr/share/applications/") + launchable.captured(1))),
             qPrintable(launchable.captured(1)));
}

void TestPackage::versionOfTheProjectEverywhere()
{
    const QString version = QStringLiteral(NOSOLEX_VERSION);
    const Run field = run(findTool("dpkg-deb"), {QStringLiteral("-f"), m_deb, QStringLiteral("Version")});
    QVERIFY2(field.exitCode == 0, qPrintable(field.output));
    const QString packageVersion = field.output.trimmed();
    QVERIFY2(packageVersion.startsWith(version + u'-'), qPrintable(packageVersion));

    // The changelog's latest entry is the package's own version.
    const QString changelog = m_work.filePath(QStringLiteral("changelog"));
    const Run unpacked =
        run(QStringLiteral("sh"),
            {QStringLiteral("-c"), QStringLiteral("gzip -dc \"$0\" > \"$1\""),
             QDir(m_root).filePath(QStringLiteral("usr/share/doc/nosolex/changelog.Debian.gz")), changelog});
    QVERIFY2(unpacked.exitCode == 0, qPrintable(unpacked.output));
    const QString parser = findTool("dpkg-parsechangelog");
    QVERIFY2(!parser.isEmpty(), "dpkg-dev is not installed: run scripts/install-deps.sh");
    const Run latest =
        run(parser, {QStringLiteral("-l"), changelog, QStringLiteral("-S"), QStringLiteral("Version")});
    QVERIFY2(latest.exitCode == 0, qPrintable(latest.output));
    QCOMPARE(latest.output.trimmed(), packageVersion);

    // The manual pages' footer and the metadata's releases name it too.
    for (const char *page : {"nosolexd", "nosolex-find", "nosolex-mkdb", "nosolex-prepare-server"}) {
        const Run text = run(
            QStringLiteral("gzip"),
            {QStringLiteral("-dc"),
             QDir(m_root).filePath(QStringLiteral("usr/share/man/man1/%1.1.gz").arg(QLatin1String(page)))});
        QVERIFY2(text.output.startsWith(QStringLiteral(".TH ")) &&
                     text.output.section(u'\n', 0, 0).contains(QStringLiteral("\"nosolex %1\"").arg(version)),
                 qPrintable(text.output.section(u'\n', 0, 0)));
    }
    QFile metainfo(QDir(m_root).filePath(QStringLiteral("usr/share/metainfo/" APPSTREAM_ID ".metainfo.xml")));
    QVERIFY(metainfo.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(metainfo.readAll())
                .contains(QStringLiteral("<release version=\"%1\"").arg(version)));
}

void TestPackage::lintianFindsNoErrorAndTheReadmeExplainsEachWarning()
{
    const QString lintian = findTool("lintian");
    QVERIFY2(!lintian.isEmpty(), "lintian is not installed: run scripts/install-deps.sh");
    // Debian's own checks of a binary package; tags are printed as "W: nosolex: tag-name ...".
    const Run checked = run(lintian, {QStringLiteral("--tag-display-limit"), QStringLiteral("0"), m_deb});
    qInfo("%s", qPrintable(checked.output));
    const QStringList lines = checked.output.split(u'\n', Qt::SkipEmptyParts);
    for (const QString &line : lines)
        QVERIFY2(!line.startsWith(QLatin1String("E: ")), qPrintable(line));
    QCOMPARE(checked.exitCode, 0);

    QFile readme(QStringLiteral(SOURCE_DIR "/README.md"));
    QVERIFY(readme.open(QIODevice::ReadOnly));
    const QString explained = QString::fromUtf8(readme.readAll());
    static const QRegularExpression warning(QStringLiteral("^W: [^:]+: (\\S+)"));
    for (const QString &line : lines) {
        const QRegularExpressionMatch match = warning.match(line);
        if (match.hasMatch())
            QVERIFY2(explained.contains(u'`' + match.captured(1) + u'`'),
                     qPrintable(QStringLiteral("the README does not explain lintian's warning ") + line));
    }
}

void TestPackage::databaseBuildLeavesNothingInTmp()
{
    const QString unshare = findTool("unshare");
    if (::geteuid() != 0 || unshare.isEmpty())
        QSKIP("needs root and unshare for a private /tmp");
    // The package's database is built as root, by the same script, in a /tmp of its own; the
    // output goes where that /tmp does not hide it.
    QVERIFY(QDir().mkpath(QStringLiteral(ARTIFACT_DIR)));
    QTemporaryDir out(QStringLiteral(ARTIFACT_DIR "/package-db-XXXXXX"));
    QVERIFY(out.isValid());
    // Whatever lies in the fresh /tmp before the build (the tree bound back, when it lies under
    // /tmp) is all that lies there after it.
    const QString script = QStringLiteral("listing() { find /tmp -xdev | LC_ALL=C sort; }\n"
                                          "before=$(listing) && \"$@\" && after=$(listing) && "
                                          "{ [ \"$before\" = \"$after\" ] || { echo \"left in /tmp:\"; "
                                          "echo \"$after\"; exit 1; }; }");
    const Run built =
        run(unshare, TestSupport::inScratchTmp(
                         {QStringLiteral("sh"), QStringLiteral("-c"), script, QStringLiteral("sh"),
                          findTool("cmake"), QStringLiteral("-DMKDB=" MKDB_PATH),
                          QStringLiteral("-DOVERLAY=" SOURCE_DIR "/data/titles-ro.tsv"),
                          QStringLiteral("-DSOURCE=" SOURCE_DIR "/data/sample-icd10.xml"),
                          QStringLiteral("-DOUTPUT=") + out.filePath(QStringLiteral("nosolex.gdb")),
                          QStringLiteral("-P"), QStringLiteral(SOURCE_DIR "/cmake/BuildDatabase.cmake")}));
    QVERIFY2(built.exitCode == 0, qPrintable(built.output));
    QVERIFY(QFile::exists(out.filePath(QStringLiteral("nosolex.gdb"))));
}

void TestPackage::installKeepsAndPurgeRemovesTheOldDatabase()
{
    const QString dpkg = findTool("dpkg");
    if (::geteuid() != 0 || dpkg.isEmpty())
        QSKIP("needs root and dpkg");
    // A scratch root with its own dpkg database, holding what the earlier layout left behind: the
    // database that its postinst built, perhaps rebuilt from the full classification since.
    QTemporaryDir scratch;
    const QString root = scratch.path();
    const QString admin = root + QStringLiteral("/var/lib/dpkg");
    for (const char *dir : {"/var/lib/dpkg/info", "/var/lib/dpkg/updates", "/var/lib/nosolex"})
        QVERIFY(QDir().mkpath(root + QLatin1String(dir)));
    QFile status(admin + QStringLiteral("/status"));
    QVERIFY(status.open(QIODevice::WriteOnly));
    status.close();
    const QString old = root + QStringLiteral("/var/lib/nosolex/nosolex.gdb");
    QFile oldFile(old);
    QVERIFY(oldFile.open(QIODevice::WriteOnly));
    oldFile.write("a database built on this machine");
    oldFile.close();
    const QByteArray oldDigest = digest(old);

    // The maintainer scripts run outside a chroot, told the root by DPKG_ROOT.
    const auto dpkgRun = [&](const QStringList &arguments) {
        return run(dpkg, QStringList{QStringLiteral("--root=") + root, QStringLiteral("--admindir=") + admin,
                                     QStringLiteral("--log=/dev/null"), QStringLiteral("--force-depends"),
                                     QStringLiteral("--force-script-chrootless")} +
                             arguments);
    };
    const Run installed = dpkgRun({QStringLiteral("--install"), m_deb});
    QVERIFY2(installed.exitCode == 0, qPrintable(installed.output));
    QVERIFY(QFileInfo(root + QStringLiteral("/usr/lib/nosolex/nosolex.gdb")).isFile());
    QCOMPARE(digest(old), oldDigest);
    QVERIFY2(installed.output.contains(old), qPrintable(installed.output));
    QCOMPARE(installed.output.contains(QLatin1String("SAMPLE")), PACKAGE_HOLDS_SAMPLE);

    const Run removed = dpkgRun({QStringLiteral("--remove"), QStringLiteral("nosolex")});
    QVERIFY2(removed.exitCode == 0, qPrintable(removed.output));
    QVERIFY(!QFile::exists(root + QStringLiteral("/usr/lib/nosolex/nosolex.gdb")));
    QCOMPARE(digest(old), oldDigest);

    const Run purged = dpkgRun({QStringLiteral("--purge"), QStringLiteral("nosolex")});
    QVERIFY2(purged.exitCode == 0, qPrintable(purged.output));
    QVERIFY(!QFile::exists(old));
    QVERIFY(!QFile::exists(root + QStringLiteral("/var/lib/nosolex")));
}

bool TestPackage::makeSession(Session *session, const QString &name)
{
    const QString base = m_work.filePath(name);
    session->home = base + QStringLiteral("/home");
    session->runtime = base + QStringLiteral("/run");
    if (!QDir().mkpath(session->home) || !QDir().mkpath(session->runtime))
        return false;
    for (const QString &dir : {session->home, session->runtime}) {
        if (::chown(QFile::encodeName(dir).constData(), m_nobodyUid, m_nobodyGid) != 0 ||
            !QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
            return false;
    }
    QProcessEnvironment &environment = session->environment;
    environment.insert(QStringLiteral("PATH"), m_root + QStringLiteral("/usr/bin:/usr/bin:/bin"));
    environment.insert(QStringLiteral("HOME"), session->home);
    environment.insert(QStringLiteral("USER"), QStringLiteral("nobody"));
    environment.insert(QStringLiteral("LOGNAME"), QStringLiteral("nobody"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), session->runtime);
    // The scratch root's /etc, which holds no choice of database.
    environment.insert(QStringLiteral("NOSOLEX_SYSTEM_CONFIG"), m_root + QStringLiteral("/etc/nosolex.conf"));
    environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("LD_PRELOAD"), m_preloadProbe);
    // A sanitizer build keeps its settings; its runtime need not come first, as the probe does.
    const QProcessEnvironment own = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
        if (own.contains(QLatin1String(name)))
            environment.insert(QLatin1String(name), own.value(QLatin1String(name)));
    }
    QString asan = own.value(QStringLiteral("ASAN_OPTIONS"));
    if (!asan.isEmpty())
        asan += u':';
    environment.insert(QStringLiteral("ASAN_OPTIONS"), asan + QStringLiteral("verify_asan_link_order=0"));
    return true;
}

// Starts the entry's command as nobody; returns an empty text or why it could not.
QString TestPackage::startAsOtherUser(QProcess &app, const Session &session, const QString &workingDir)
{
    const QStringList command = entryCommand(m_entry, m_root);
    app.setProcessEnvironment(session.environment);
    app.setWorkingDirectory(workingDir);
    app.start(findTool("setpriv"),
              QStringList{QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                          QStringLiteral("--clear-groups"), QStringLiteral("--")} +
                  command);
    return app.waitForStarted(-1) ? QString() : app.errorString();
}

int TestPackage::expectedRows()
{
    if (!PACKAGE_HOLDS_SAMPLE)
        return 10660;
    // The sample package holds what the builder makes of the sample classification.
    QTemporaryDir dir;
    TMainDataModule module;
    module.Database.setDBName(TestSupport::copyDatabase(QStringLiteral(FIXTURE_DB), dir.path()));
    module.Database.setConnected(true);
    const int rows = module.Query.recordCount();
    module.Database.setConnected(false);
    return rows;
}

void TestPackage::searchToolFindsTheDatabaseBesideItself()
{
    // Started through its link from a directory without a database, as a user in a terminal: it
    // reads the installed database, the program's own.
    const QString elsewhere = m_work.filePath(QStringLiteral("terminal"));
    QVERIFY(QDir().mkpath(elsewhere));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), elsewhere);
    environment.insert(QStringLiteral("NOSOLEX_SYSTEM_CONFIG"),
                       QDir(elsewhere).filePath(QStringLiteral("none")));
    const Run found =
        run(QDir(m_root).filePath(QStringLiteral("usr/bin/nosolex-find")),
            {QStringLiteral("--limit"), QStringLiteral("1"), QStringLiteral("a00")}, elsewhere, environment);
    QVERIFY2(found.exitCode == 0, qPrintable(found.output));
    QVERIFY2(found.output.startsWith(QStringLiteral("A00")), qPrintable(found.output));
}

void TestPackage::startsFromTheDesktopEntryAsAnotherUser()
{
    if (::geteuid() != 0 || !m_haveNobody || findTool("setpriv").isEmpty())
        QSKIP("needs root, setpriv and the user nobody to start the program as another user");
    Session session;
    QVERIFY(makeSession(&session, QStringLiteral("started")));
    // Started where that user may not write and no database lies: the one beside the program is
    // found through the link in /usr/bin.
    const QString closed = m_work.filePath(QStringLiteral("closed"));
    QVERIFY(QDir().mkpath(closed));

    QProcess app;
    const QString failed = startAsOtherUser(app, session, closed);
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    ProgramOutput seen;
    const QByteArray rows = "probe: rows " + QByteArray::number(expectedRows()) + '\n';
    const bool reported = waitForReport(app, seen, [&](const QByteArray &output) {
        return output.contains(rows) || output.contains("probe: box");
    });
    const bool running = app.state() == QProcess::Running;
    app.terminate();
    app.waitForFinished(-1);
    seen.output += app.readAllStandardOutput();
    seen.errors += app.readAllStandardError();
    const QByteArray &output = seen.output;
    QVERIFY2(reported && running, seen.text().constData());
    QVERIFY2(output.contains(rows), seen.text().constData());
    // No tree node is chosen at start, so the status text may still be empty; if written, it
    // counts the same rows.
    const qsizetype status = output.indexOf("probe: status ");
    if (status >= 0)
        QVERIFY2(output.mid(status).startsWith(
                     "probe: status Total maladii: " + QByteArray::number(expectedRows()) + '\n'),
                 output.constData());
    QVERIFY2(!output.contains("probe: box"), output.constData());
    // Qt's own texts read in Romanian from the catalogue installed beside the program's data.
    QVERIFY2(
        output.contains(QStringLiteral("probe: menu &Anulare | &Refacere | &Decupare | &Copiere | &Lipire | "
                                       "Ștergere | Selectare totală\n")
                            .toUtf8()),
        output.constData());
    QVERIFY(QDir(closed).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    QVERIFY(!QFile::exists(session.home + QStringLiteral("/nosolexd.log")));
}

void TestPackage::failedStartLogsWhereTheEntryStartsTheProgram_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("database removed") << "removed";
    QTest::newRow("database unreadable") << "unreadable";
}

void TestPackage::failedStartLogsWhereTheEntryStartsTheProgram()
{
    if (::geteuid() != 0 || !m_haveNobody || findTool("setpriv").isEmpty())
        QSKIP("needs root, setpriv and the user nobody to start the program as another user");
    QFETCH(QString, fault);
    Session session;
    QVERIFY(makeSession(&session, QStringLiteral("failed-") + fault));

    const QString database =
        QFileInfo(m_root + QStringLiteral("/usr/lib/nosolex/nosolex.gdb")).canonicalFilePath();
    QVERIFY(!database.isEmpty());
    const QString away = database + QStringLiteral(".away");
    const auto restore = qScopeGuard([&] {
        QFile::rename(away, database);
        QFile::setPermissions(database,
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    });
    if (fault == u"removed")
        QVERIFY(QFile::rename(database, away));
    else
        QVERIFY(QFile::setPermissions(database, {}));

    // The desktop starts the program in the user's home, the one place it may surely write.
    QProcess app;
    const QString failed = startAsOtherUser(app, session, session.home);
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    ProgramOutput seen;
    const bool reported =
        waitForReport(app, seen, [](const QByteArray &output) { return output.contains("probe: box"); });
    app.terminate();
    app.waitForFinished(-1);
    seen.output += app.readAllStandardOutput();
    seen.errors += app.readAllStandardError();
    const QByteArray &output = seen.output;
    QVERIFY2(reported, seen.text().constData());
    QVERIFY2(output.contains("probe: box Eroare la pornirea aplicatiei."), seen.text().constData());
    QVERIFY2(!output.contains("probe: status"), output.constData());

    QFile log(session.home + QStringLiteral("/nosolexd.log"));
    QVERIFY2(log.open(QIODevice::ReadOnly), qPrintable(log.errorString()));
    const QByteArray lines = log.readAll();
    QCOMPARE(lines.count('\n'), 1);
    // The line names the database beside the program, the place that was looked in last.
    QVERIFY2(lines.contains(database.toUtf8()), lines.constData());
    QCOMPARE(QFileInfo(log).ownerId(), m_nobodyUid);
}

QTEST_GUILESS_MAIN(TestPackage)
#include "tst_package.moc"
