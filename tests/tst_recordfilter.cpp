/*
 * Checks how a search text is classed and which dictionary rows it lets through. An empty text
 * passes every row; a text of one character must begin the name; a text that starts with an ASCII
 * letter followed by an ASCII digit is a code search, found anywhere in the code; any other text
 * is looked for anywhere in the name. Case is ignored only for ASCII letters. Every search except
 * a code search is kept to the allowed block ids, where an empty list restricts nothing unless the
 * caller asks for no block at all.
 */
#include "data/RecordFilter.h"

#include <QTest>

class TestRecordFilter : public QObject
{
    Q_OBJECT

private slots:
    void searchKind_data();
    void searchKind();
    void accepted_data();
    void accepted();
    void restrictedToNoBlock_data();
    void restrictedToNoBlock();
};

void TestRecordFilter::searchKind_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("kind");
    using K = SearchPattern::Kind;
    QTest::newRow("empty") << QString() << int(K::Empty);
    QTest::newRow("one letter") << "a" << int(K::FirstCharacter);
    QTest::newRow("one digit") << "1" << int(K::FirstCharacter);
    // One astral character is two UTF-16 units yet still counts as a single character.
    QTest::newRow("one astral character") << QString::fromUtf8("\xF0\x9F\x98\x80") << int(K::FirstCharacter);
    // An ASCII letter followed by an ASCII digit makes a code search whatever follows, as "B18.0"
    // shows.
    QTest::newRow("letter digit") << "a0" << int(K::Code);
    QTest::newRow("upper letter digit") << "B18.0" << int(K::Code);
    QTest::newRow("digit letter") << "1a" << int(K::Name);
    QTest::newRow("two digits") << "12" << int(K::Name);
    QTest::newRow("two letters") << "ab" << int(K::Name);
    // The letter must be ASCII: an accented letter before the digit makes a name search.
    QTest::newRow("accented letter digit") << QString::fromUtf8("\xC3\xA4"
                                                                "0")
                                           << int(K::Name);
    // So must the digit: a fullwidth digit after "a" makes a name search.
    QTest::newRow("fullwidth digit") << QString::fromUtf8("a\xEF\xBC\x91") << int(K::Name);
}

void TestRecordFilter::searchKind()
{
    QFETCH(QString, text);
    QFETCH(int, kind);
    QCOMPARE(int(SearchPattern(text).kind()), kind);
}

void TestRecordFilter::accepted_data()
{
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("block");
    QTest::addColumn<QList<qint32>>("blockIds");
    QTest::addColumn<bool>("accepted");

    // An empty list lets every block through; the group allows blocks 7 and 8 only.
    const QList<qint32> none;
    const QList<qint32> group{7, 8};
    QTest::newRow("empty, no restriction") << ""
                                           << "A00.0"
                                           << "Holera" << 1 << none << true;
    QTest::newRow("empty, other group") << ""
                                        << "A00.0"
                                        << "Holera" << 1 << group << false;
    // Block 8 is the last id, so the whole list is looked through, not just its first entry.
    QTest::newRow("empty, in group (last id)") << ""
                                               << "A00.0"
                                               << "Holera" << 8 << group << true;
    // A code search ignores the group: block 1 is outside it and the row still passes.
    QTest::newRow("code a0 in other group") << "a0"
                                            << "A00.0"
                                            << "Holera" << 1 << group << true;
    QTest::newRow("code a0 matches A01.1") << "a0"
                                           << "A01.1"
                                           << "Febra" << 1 << group << true;
    QTest::newRow("code a0 rejects B00.1") << "a0"
                                           << "B00.1"
                                           << "Herpes" << 8 << group << false;
    // "18.0" begins with a digit, so it is a name search, and the name "x" lacks it.
    QTest::newRow("code anywhere in code") << "18.0"
                                           << "B18.00"
                                           << "x" << 1 << none << false;
    QTest::newRow("code substring") << "b18.0"
                                    << "B18.00"
                                    << "x" << 1 << none << true;
    QTest::newRow("code without dot") << "a35"
                                      << "A35"
                                      << "Alt tetanos" << 1 << none << true;
    // A code search finds nothing in an empty code.
    QTest::newRow("code on empty code") << "a0"
                                        << ""
                                        << "Holera" << 1 << none << false;
    QTest::newRow("A begins name") << "A"
                                   << "A00.0"
                                   << "abces" << 7 << group << true;
    QTest::newRow("a begins name upper") << "a"
                                         << "A00.0"
                                         << "Abces" << 7 << group << true;
    // One character must open the name; an "a" later in "Holera" does not count.
    QTest::newRow("A inside name only") << "A"
                                        << "A00.0"
                                        << "Holera" << 7 << group << false;
    QTest::newRow("A begins name, other group") << "A"
                                                << "A00.0"
                                                << "Abces" << 1 << group << false;
    QTest::newRow("one character, empty name") << "A"
                                               << "A00.0"
                                               << "" << 7 << none << false;
    QTest::newRow("one accented, exact")
        << QString::fromUtf8("Î") << "A15.3" << QString::fromUtf8("Îngroşare") << 7 << none << true;
    // Case is ignored only for ASCII letters, so "î" does not find "Î".
    QTest::newRow("one accented, no folding")
        << QString::fromUtf8("î") << "A15.3" << QString::fromUtf8("Îngroşare") << 7 << none << false;
    QTest::newRow("name ab any case") << "ab"
                                      << "A01.4"
                                      << "Paratifoid ABces" << 7 << group << true;
    QTest::newRow("name ab, other group") << "ab"
                                          << "A01.4"
                                          << "abces" << 1 << group << false;
    QTest::newRow("name 1a restricted") << "1a"
                                        << "X"
                                        << "tip 1a" << 1 << group << false;
    QTest::newRow("name 12 in group") << "12"
                                      << "X"
                                      << "tip 12" << 7 << group << true;
    QTest::newRow("accented search exact")
        << QString::fromUtf8("ţes") << "U04.9" << QString::fromUtf8("țesut, ţesut") << 1 << none << true;
    // Non-ASCII characters match only themselves: the cedilla form does not find the comma-below
    // form.
    QTest::newRow("comma-below and cedilla differ")
        << QString::fromUtf8("ţesut") << "U04.9" << QString::fromUtf8("țesut") << 1 << none << false;
    QTest::newRow("accented upper not folded")
        << QString::fromUtf8("ĂR") << "A" << QString::fromUtf8("ăr") << 1 << none << false;
    QTest::newRow("name on empty name") << "ab"
                                        << "A"
                                        << "" << 1 << none << false;
    // Characters beyond ASCII whose low byte is that of a letter: U+0141 (0x41, "A"), U+0161
    // (0x61, "a"), U+0162 (0x62, "b").
    QTest::newRow("low byte of A is not A")
        << QString::fromUtf8("ab") << "X" << QString::fromUtf8("Łb") << 1 << none << false;
    // The first word fails because "š" only shares its low byte with "a"; the match is "bAB",
    // found without regard to case.
    QTest::newRow("low byte of a is not a")
        << QString::fromUtf8("bab") << "X" << QString::fromUtf8("bšb bAB") << 1 << none << true;
    QTest::newRow("one character, low byte of a") << "a"
                                                  << "X" << QString::fromUtf8("š") << 1 << none << false;
    QTest::newRow("name at the very start") << "hol"
                                            << "X"
                                            << "HOLERA" << 1 << none << true;
    QTest::newRow("name at the very end") << "era"
                                          << "X"
                                          << "holERA" << 1 << none << true;
    // Trace: from index 0, "aaA" fails on its third letter, as do the starts at 1 and 2; the start
    // at 3 reads "aAB" and matches. Each start position must therefore be tried again after a near
    // miss.
    QTest::newRow("repeated letters, match after a near miss") << "aab"
                                                               << "X"
                                                               << "aaAaAB" << 1 << none << true;
    // No start reads "a", "a", "b" in a row: the only "ab" follows a space.
    QTest::newRow("near miss only") << "aab"
                                    << "X"
                                    << "aAaAa ab" << 1 << none << false;
    QTest::newRow("code at the end of the code") << "a0"
                                                 << "XA0"
                                                 << "" << 1 << none << true;
    // A search longer than the name is rejected even though the name is its start.
    QTest::newRow("longer than name") << "holera holera"
                                      << "A"
                                      << "Holera" << 1 << none << false;
}

void TestRecordFilter::accepted()
{
    QFETCH(QString, search);
    QFETCH(QString, code);
    QFETCH(QString, name);
    QFETCH(int, block);
    QFETCH(QList<qint32>, blockIds);
    QFETCH(bool, accepted);

    const SearchPattern pattern(search);
    // The call takes three arguments, and here the empty block list restricts nothing, as the rows
    // using none show.
    QCOMPARE(recordAccepted(pattern, FilterRow{code, name, block, {}}, blockIds), accepted);
}

// A node of the tree whose answer is empty restricts the list to nothing; a code search still
// looks across every group.
void TestRecordFilter::restrictedToNoBlock_data()
{
    QTest::addColumn<QString>("search");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("no search") << QString() << false;
    QTest::newRow("first character") << "h" << false;
    QTest::newRow("name") << "hol" << false;
    QTest::newRow("code") << "a0" << true;
}

void TestRecordFilter::restrictedToNoBlock()
{
    QFETCH(QString, search);
    QFETCH(bool, accepted);
    const FilterRow row{u"A00.0", u"Holera", 7, {}};
    // With the flag true, the empty list allows no block, so only the code search passes.
    QCOMPARE(recordAccepted(SearchPattern(search), row, {}, true), accepted);
    // With the flag false, the same empty list restricts nothing, and the row matches all four
    // searches: "h" begins "Holera" without regard to case, "hol" lies within it, and "a0" lies
    // within "A00.0". The rejections above therefore come from the restriction alone.
    QVERIFY(recordAccepted(SearchPattern(search), row, {}, false));
}

// The macro runs the tests without building an application object; the filter needs none.
QTEST_APPLESS_MAIN(TestRecordFilter)
#include "tst_recordfilter.moc"
