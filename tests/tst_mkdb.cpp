#include "TestSupport.h"
#include "data/MainDataModuleUnit.h"
#include "shell/AppError.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

QString item(const QString &type, const QString &name, const QString &description,
             const QString &children = {})
{
    QString xml = QStringLiteral("<item type=\"%1\"><name>%2</name>").arg(type, name);
    if (!description.isNull())
        xml += QStringLiteral("<description>%1</description>").arg(description);
    return xml + children + QStringLiteral("</item>");
}

QString classification(const QString &categories)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<icd_10_v2019>") +
           item(QStringLiteral("chapter"), QStringLiteral("I"), QStringLiteral("Infectious"),
                item(QStringLiteral("block"), QStringLiteral("A00-A09"), QStringLiteral("Intestinal"),
                     categories)) +
           QStringLiteral("</icd_10_v2019>\n");
}

} // namespace

class TestMkdb : public QObject
{
    Q_OBJECT

private slots:
    void rejectsBadInput_data();
    void rejectsBadInput();
    void buildsAReadOnlyDatabase();

private:
    static int runBuilder(const QStringList &args, QString *errors);
};

int TestMkdb::runBuilder(const QStringList &args, QString *errors)
{
    QProcess builder;
    builder.start(QStringLiteral(MKDB_PATH), args);
    builder.waitForFinished(-1);
    if (errors)
        *errors = QString::fromUtf8(builder.readAllStandardError());
    return builder.exitStatus() == QProcess::NormalExit ? builder.exitCode() : -1;
}

void TestMkdb::rejectsBadInput_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("named");
    const QString sub = QStringLiteral("subcategory");
    const QString cat = QStringLiteral("category");
    QTest::newRow("malformed XML") << classification(item(cat, "A00", "Cholera")).replace("</name>", "</nam>")
                                   << "line";
    QTest::newRow("category not letter and two digits") << classification(item(cat, "A0", "Cholera")) << "A0";
    QTest::newRow("subcategory of another category")
        << classification(item(cat, "A00", "Cholera", item(sub, "A01.0", "Typhoid"))) << "A01.0";
    QTest::newRow("code longer than ten characters")
        << classification(item(cat, "A00", "Cholera", item(sub, "A00.012345678", "Long"))) << "A00.012345678";
    QTest::newRow("duplicate code")
        << classification(item(cat, "A00", "Cholera", item(sub, "A00.0", "One") + item(sub, "A00.0", "Two")))
        << "A00.0";
    QTest::newRow("unknown item type") << classification(item("disease", "A00", "Cholera")) << "disease";
    QTest::newRow("missing description") << classification(item(cat, "A00", QString())) << "A00";
    QTest::newRow("empty description") << classification(item(cat, "A00", "  ")) << "A00";
    QTest::newRow("no chapters") << QStringLiteral("<icd_10_v2019/>") << "no chapters";
}

void TestMkdb::rejectsBadInput()
{
    QFETCH(QString, xml);
    QFETCH(QString, named);
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("bad.xml"));
    QFile file(source);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(xml.toUtf8());
    file.close();

    QString errors;
    const QString output = dir.filePath(QStringLiteral("nosolex.gdb"));
    QCOMPARE(runBuilder({source, output}, &errors), 1);
    QVERIFY2(errors.contains(named), qPrintable(errors));
    // Nothing is left behind, not even the temporary file.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"bad.xml"});
}

void TestMkdb::buildsAReadOnlyDatabase()
{
    QTemporaryDir dir;
    const QString output = dir.filePath(QStringLiteral("nosolex.gdb"));
    QCOMPARE(runBuilder({QStringLiteral("--overlay"), QStringLiteral(SOURCE_DIR "/data/titles-ro.tsv"),
                         QStringLiteral(SOURCE_DIR "/data/sample-icd10.xml"), output},
                        nullptr),
             0);
    // A file that only its owner may read, and only read, still opens: the database is read-only.
    QVERIFY(QFile::setPermissions(output, QFile::ReadOwner));
    TMainDataModule module;
    module.Database.setDBName(output);
    module.Database.setConnected(true);
    QCOMPARE(module.Query.recordCount(), 20);
    FbStatement insert(module.ReadTransaction);
    const auto write = [&insert] {
        insert.prepare(QStringLiteral("insert into blocks (id, title, order_field) values (999, 'x', 999)"));
        insert.execute();
    };
    QVERIFY_THROWS_EXCEPTION(AppError, write());
}

QTEST_GUILESS_MAIN(TestMkdb)
#include "tst_mkdb.moc"
