/*
 * Checks the table that maps category codes to reference pages, the address built from a code, and
 * how openWithSystem hands an address to an outside opener. The table tests read the parallel
 * codes() and pages() lists of TCodeArray and its FindPage lookup. The URL tests feed
 * BuildReferenceUrl a code and compare only the tail after a fixed base. The opener test puts a
 * script named xdg-open first on PATH, blocks and ignores signals as the program does, and reads
 * back what the script logged. Each test builds its own table; only the opener test changes
 * process state (PATH, signal mask, two dispositions), and it restores these on exit.
 */
#include "TestSupport.h"
#include "shell/ReferenceLink.h"
#include "shell/SystemOpener.h"

#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <sys/wait.h>

using namespace Qt::StringLiterals;

class TestReferenceLink final : public QObject
{
    Q_OBJECT

private slots:
    void tableSize();
    void tableOrder();
    void tableGaps();
    void crossLetterGroup();
    void singleCategoryPages();
    void pageNamedAfterFirstCategory();
    void findPageMisses();
    void buildReferenceUrl_data();
    void buildReferenceUrl();
    void openerGetsOneAddress_data();
    void openerGetsOneAddress();
};

void TestReferenceLink::tableSize()
{
    const TCodeArray table;
    // codes() and pages() are parallel lists: entry i of pages() is the page of code i, so the two
    // sizes must match.
    QCOMPARE(table.codes().size(), 2037);
    QCOMPARE(table.pages().size(), table.codes().size());
    const QSet<QString> pages(table.pages().cbegin(), table.pages().cend());
    // Many codes share a page, so the 2037 entries collapse to 262 distinct pages, while the next
    // check proves no code appears twice.
    QCOMPARE(pages.size(), 262);
    const QSet<QString> codes(table.codes().cbegin(), table.codes().cend());
    QCOMPARE(codes.size(), table.codes().size());
}

void TestReferenceLink::tableOrder()
{
    const TCodeArray table;
    const QStringList &codes = table.codes();
    QCOMPARE(codes.first(), u"a00");
    // The last entry, u04, comes after z99 and breaks alphabetical order, so the loop below stops
    // at size() - 1 and checks only the codes before it.
    QCOMPARE(codes.at(codes.size() - 2), u"z99");
    QCOMPARE(codes.last(), u"u04");
    QCOMPARE(table.pages().last(), u"gu00.htm");
    for (qsizetype i = 1; i < codes.size() - 1; ++i)
        QVERIFY2(codes.at(i - 1) < codes.at(i), qPrintable(codes.at(i - 1) + u" before "_s + codes.at(i)));
    // No other code starting with u is in the table.
    QCOMPARE(codes.filter(QRegularExpression(QStringLiteral("^u"))), QStringList{u"u04"_s});
}

void TestReferenceLink::tableGaps()
{
    const TCodeArray table;
    // Missing inside a range, then outside every range, then a range's neighbours that must stay.
    for (const char *code : {"a45", "a47", "c86", "f77", "w98", "y94", "z07", "a10", "a14", "c98", "c99",
                             "d90", "d99", "u00", "x07"})
        QVERIFY2(table.FindPage(QLatin1String(code)).isEmpty(), code);
    // Codes next to the gaps a45 and a47 still map to the page of their group.
    QCOMPARE(table.FindPage(u"a44"_s), u"ga30.htm");
    QCOMPARE(table.FindPage(u"a46"_s), u"ga30.htm");
    QCOMPARE(table.FindPage(u"a48"_s), u"ga30.htm");
    QCOMPARE(table.FindPage(u"c96"_s), u"gc81.htm");
    QCOMPARE(table.FindPage(u"z99"_s), u"gz80.htm");
}

void TestReferenceLink::crossLetterGroup()
{
    const TCodeArray table;
    QStringList onPage;
    // Collects, in table order, every code whose page is gx85.htm.
    for (qsizetype i = 0; i < table.codes().size(); ++i) {
        if (table.pages().at(i) == u"gx85.htm")
            onPage.append(table.codes().at(i));
    }
    QStringList expected;
    for (int n = 85; n <= 99; ++n)
        expected.append(u"x"_s + QString::number(n));
    for (int n = 0; n <= 9; ++n)
        expected.append(u"y0"_s + QString::number(n));
    // The page gx85.htm crosses a letter boundary: x85 to x99, then y00 to y09, 25 codes in all;
    // x84 and y10 fall on the pages on either side.
    QCOMPARE(onPage, expected);
    QCOMPARE(table.FindPage(u"x84"_s), u"gx60.htm");
    QCOMPARE(table.FindPage(u"y10"_s), u"gy10.htm");
}

void TestReferenceLink::singleCategoryPages()
{
    const TCodeArray table;
    // Counts how many codes map to each page; a page counted once serves a single code.
    QHash<QString, int> perPage;
    for (const QString &page : table.pages())
        ++perPage[page];
    QStringList single;
    for (auto it = perPage.cbegin(); it != perPage.cend(); ++it) {
        if (it.value() == 1)
            single.append(it.key());
    }
    single.sort();
    const QStringList expected{u"gb99.htm"_s, u"gc50.htm"_s, u"gc97.htm"_s, u"gf99.htm"_s,
                               u"gn99.htm"_s, u"gt79.htm"_s, u"gu00.htm"_s};
    QCOMPARE(single, expected);
}

void TestReferenceLink::pageNamedAfterFirstCategory()
{
    // Every page but gu00.htm is named after the first code that maps to it, and the codes of a page
    // form one unbroken run of the table, so a group never reappears after another has begun.
    const TCodeArray table;
    QSet<QString> seen;
    // Stops before the last entry, u04, whose page gu00.htm is named after u00, a code FindPage
    // does not know.
    for (qsizetype i = 0; i < table.codes().size() - 1; ++i) {
        const QString &page = table.pages().at(i);
        // Only the first code of each run is checked; if a page came back after a different one,
        // the set check below would fail.
        if (i > 0 && page == table.pages().at(i - 1))
            continue;
        QVERIFY2(!seen.contains(page), qPrintable(page));
        seen.insert(page);
        QCOMPARE(page, u"g"_s + table.codes().at(i) + u".htm"_s);
    }
}

void TestReferenceLink::findPageMisses()
{
    const TCodeArray table;
    QCOMPARE(table.FindPage(u"a00"_s), u"ga00.htm");
    // FindPage only matches an exact lower-case three-character code: a page name, upper case, a
    // trailing dot, two characters or an empty string all give an empty page.
    QVERIFY(table.FindPage(u"ga00.htm"_s).isEmpty());
    QVERIFY(table.FindPage(u"A00"_s).isEmpty());
    QVERIFY(table.FindPage(u"a00."_s).isEmpty());
    QVERIFY(table.FindPage(u"a0"_s).isEmpty());
    QVERIFY(table.FindPage(QString()).isEmpty());
}

void TestReferenceLink::buildReferenceUrl_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("tail");

    // Per these rows, letters A to Z are lowered, the first three characters form the code, and
    // the tail is page#code; when no page matches, only #code is left, and an empty code leaves
    // "#".
    QTest::newRow("upper case") << u"A00.0"_s << u"ga00.htm#a00"_s;
    QTest::newRow("lower case") << u"a00.0"_s << u"ga00.htm#a00"_s;
    QTest::newRow("inside a group") << u"C20.1"_s << u"gc15.htm#c20"_s;
    QTest::newRow("group crossing x to y") << u"Y05.0"_s << u"gx85.htm#y05"_s;
    QTest::newRow("u04 on gu00") << u"U04.9"_s << u"gu00.htm#u04"_s;
    QTest::newRow("three characters") << u"A15"_s << u"ga15.htm#a15"_s;
    QTest::newRow("missing inside a range") << u"A45.0"_s << u"#a45"_s;
    QTest::newRow("outside every group") << u"D95.1"_s << u"#d95"_s;
    QTest::newRow("two characters") << u"A0"_s << u"#a0"_s;
    QTest::newRow("empty") << QString() << u"#"_s;
    // A non-ASCII capital is not lowered and stays in the anchor as it was typed.
    QTest::newRow("only A-Z folded") << u"\u00C400.1"_s << u"#\u00C400"_s;
}

void TestReferenceLink::buildReferenceUrl()
{
    QFETCH(QString, code);
    QFETCH(QString, tail);
    // The fixed base is the same for every row, so the rows only state what follows it.
    QCOMPARE(BuildReferenceUrl(code), u"http://www3.who.int/icd/vol1htm2003/"_s + tail);
}

void TestReferenceLink::openerGetsOneAddress_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("opened");
    // The rows that open are absolute addresses: web, mail, and file with an absolute path;
    // options, bare paths, javascript:, a web address with no host and a relative file: are
    // refused.
    QTest::newRow("a web page") << "https://icd.who.int/browse10/2019/en#/A01.0" << true;
    QTest::newRow("a mail") << "mailto:nosolex@example.org?subject=Nosolex%3A%20A01.0" << true;
    QTest::newRow("a page of a local folder") << "file:///srv/icd/vol1htm2003/ga00.htm#a01" << true;
    QTest::newRow("an option") << "--version" << false;
    QTest::newRow("a path without scheme") << "vol1htm2003/ga00.htm" << false;
    QTest::newRow("javascript:") << "javascript:alert(1)" << false;
    QTest::newRow("a web address without host") << "http:///etc/passwd" << false;
    QTest::newRow("a relative file:") << "file:vol1htm2003/ga00.htm" << false;
}

// The opener starts as a process of its own with the default signal mask and dispositions, however
// the program blocks or ignores signals, and gets one absolute address; anything else never reaches
// it. A stand-in opener found on the PATH tells what it got and how it runs, from /proc.
void TestReferenceLink::openerGetsOneAddress()
{
    QFETCH(QString, address);
    QFETCH(bool, opened);
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("opened.log"));
    // The script appends one line per run: its blocked mask, its ignored mask, its argument count
    // and its arguments, read from its own /proc status.
    TestSupport::writeFile(
        dir.filePath(QStringLiteral("xdg-open")),
        "#!/bin/sh\n"
        "blocked=$(sed -n 's/^SigBlk:[[:space:]]*//p' /proc/$$/status)\n"
        "ignored=$(sed -n 's/^SigIgn:[[:space:]]*//p' /proc/$$/status)\n"
        "printf '%s %s %s %s\\n' \"$blocked\" \"$ignored\" \"$#\" \"$*\" >> \"$OPENER_LOG\"\n");
    QVERIFY(QFile::setPermissions(dir.filePath(QStringLiteral("xdg-open")),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QByteArray path = qgetenv("PATH");
    // Putting the temporary folder first makes this script the xdg-open that is found.
    qputenv("PATH", QFile::encodeName(dir.path()) + ':' + path);
    qputenv("OPENER_LOG", QFile::encodeName(log));
    // As the program runs: its termination signals blocked for its event loop, and some ignored.
    sigset_t blocked;
    sigemptyset(&blocked);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaddset(&blocked, signal);
    sigset_t before;
    // The mask in force before is kept in before so the guard can put it back.
    pthread_sigmask(SIG_BLOCK, &blocked, &before);
    // The guard runs on every way out of the test, including an early return from a failed
    // QCOMPARE.
    const auto restore = qScopeGuard([&] {
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
        std::signal(SIGPIPE, SIG_DFL);
        std::signal(SIGUSR1, SIG_DFL);
        qputenv("PATH", path);
    });
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGUSR1, SIG_IGN);

    QCOMPARE(openWithSystem(QUrl(address)), opened);
    // A refused address started nothing: the next one opened is the only one the opener ever got.
    const QUrl url = opened ? QUrl(address) : QUrl(QStringLiteral("https://example.org/after"));
    if (!opened)
        QVERIFY(openWithSystem(url));
    // The opener runs apart from this process, so the test polls until the log holds a complete
    // line.
    QVERIFY(TestSupport::waitUntil([&log] { return TestSupport::fileBytes(log).endsWith('\n'); }));
    // Zero masks mean the opener started with nothing blocked and nothing ignored despite the
    // settings above; the 1 means it got exactly one argument, the encoded URL.
    QCOMPARE(TestSupport::fileBytes(log), "0000000000000000 0000000000000000 1 " + url.toEncoded() + '\n');
    // The opener is no child of this process, left to be waited for.
    QCOMPARE(::waitpid(-1, nullptr, WNOHANG), -1);
    // ECHILD means this process has no children at all, not merely none that has exited.
    QCOMPARE(errno, ECHILD);
}

QTEST_APPLESS_MAIN(TestReferenceLink)

#include "tst_referencelink.moc"
