#include "shell/ReferenceLink.h"

#include <QVarLengthArray>

namespace {

struct LetterGroups
{
    char letter;
    const char *groups;
};

// The online volume has one page per group, named after the group's first category. Each group is
// "first-last(missing,...)" with two-digit numbers of the line's letter; a category may carry its own
// letter, as the one group that runs on from x into y does. Categories inside a range that have no
// place in the volume are listed as missing; categories outside every range have no entry either.
constexpr LetterGroups GroupTable[] = {
    {'a', "00-09 15-19 20-28 30-49(45,47) 50-64(61,62) 65-69 70-74(72,73) 75-79(76) 80-89 90-99(97)"},
    {'b', "00-09 15-19 20-24 25-34(28,29,31,32) 35-49 50-64(61,62,63) 65-83 85-89 90-94(93) 95-97 99"},
    {'c', "00-14 15-26 30-39(35,36) 40-41 43-44 45-49 50 51-58 60-63 64-68 69-72 73-75 76-80 "
          "81-96(86,87,89) 97"},
    {'d', "00-09(08) 10-36 37-48 50-53 55-59 60-64 65-69 70-77 80-89(85,87,88)"},
    {'e', "00-07 10-14 15-16 20-35(33) 40-46 50-64(57,62) 65-68 70-90(81,82)"},
    {'f', "00-09(08) 10-19 20-29(26,27) 30-39(35,36,37) 40-48(46,47) 50-59(56,57,58) 60-69(67) "
          "70-79(74,75,76,77) 80-89(85,86,87) 90-98(96,97) 99"},
    {'g', "00-09 10-13 20-26 30-32 35-37 40-47(42) 50-59 60-64 70-73 80-83 90-99"},
    {'h', "00-06 10-13(12) 15-22 25-28 30-36 40-42(41) 43-45 46-48 49-52 53-54 55-59(56) 60-62 65-75 "
          "80-83 90-95"},
    {'i', "00-02 05-09 10-15(14) 20-25 26-28 30-52 60-69 70-79(75,76) 80-89 95-99(96)"},
    {'j', "00-06 10-18 20-22 30-39 40-47 60-70 80-84(83) 85-86 90-94 95-99(97)"},
    {'k', "00-14 20-31(24) 35-38 40-46 50-52 55-63 65-67 70-77 80-87(84) 90-93"},
    {'l', "00-08(06,07) 10-14 20-30 40-45 50-54 55-59 60-75(61,69) 80-99(96)"},
    {'m', "00-03 05-14 15-19 20-25 30-36 40-43 45-49 50-54(52) 60-63 65-68 70-79(74,78) 80-85 86-90 "
          "91-94 95-99(97,98)"},
    {'n', "00-08 10-16 17-19 20-23 25-29 30-39(38) 40-51 60-64 70-77 80-98 99"},
    {'o', "00-08 10-16 20-29(27) 30-48(37,38,39) 60-75 80-84 85-92 95-99"},
    {'p', "00-04 05-08(06) 10-15 20-29 35-39 50-61 70-74(73) 75-78 80-83(82) 90-96"},
    {'q', "00-07 10-18 20-28 30-34 35-37 38-45 50-56 60-64 65-79 80-89(88) 90-99(94)"},
    {'r', "00-09(08) 10-19 20-23 25-29(28) 30-39(37,38) 40-46 47-49 50-69(65,66,67) 70-79 80-82 "
          "83-89(88) 90-94 95-99(97)"},
    {'s', "00-09 10-19 20-29 30-39 40-49 50-59 60-69 70-79 80-89 90-99"},
    {'t', "00-07 08-14 15-19 20-25 26-28 29-32 33-35 36-50 51-65 66-78(72,76,77) 79 80-88 90-98"},
    {'v', "01-09(07,08) 10-19 20-29 30-39 40-49 50-59 60-69 70-79 80-89 90-94 95-97 98-99"},
    {'w', "00-19 20-49(46,47,48) 50-64(61,62,63) 65-74(71,72) 75-84(82) 85-99(95,96,97,98)"},
    {'x', "00-09(07) 10-19 20-29 30-39 40-49 50-57(55,56) 58-59 60-84 85-y09"},
    {'y', "10-34 35-36 40-59 60-69(67,68) 70-82 83-84 85-89 90-98(92,93,94)"},
    {'z', "00-13(05,06,07) 20-29 30-39 40-54 55-65 70-76 80-99"},
};

// A category as one number, letter * 100 + number, so that a range can run on across a letter.
int readCategory(const char *&text, char letter)
{
    if (*text >= 'a' && *text <= 'z')
        letter = *text++;
    const int number = (text[0] - '0') * 10 + (text[1] - '0');
    text += 2;
    return (letter - 'a') * 100 + number;
}

QString categoryCode(int category)
{
    const char code[] = {char('a' + category / 100), char('0' + category / 10 % 10),
                         char('0' + category % 10)};
    return QString::fromLatin1(code, 3);
}

} // namespace

TCodeArray::TCodeArray()
{
    for (const auto &[letter, groups] : GroupTable) {
        const char *text = groups;
        while (*text) {
            if (*text == ' ') {
                ++text;
                continue;
            }
            const int first = readCategory(text, letter);
            int last = first;
            if (*text == '-') {
                ++text;
                last = readCategory(text, letter);
            }
            QVarLengthArray<int, 4> missing;
            if (*text == '(') {
                do {
                    ++text;
                    missing.append(readCategory(text, letter));
                } while (*text == ',');
                ++text;
            }
            const QString page = u'g' + categoryCode(first) + QStringLiteral(".htm");
            for (int category = first; category <= last; ++category) {
                if (!missing.contains(category))
                    AddPair(categoryCode(category), page);
            }
        }
    }
    // The volume files u04 on the page of its block, u00-u49, and has no other category of u there, so
    // this one pair breaks both the naming rule and the order of the others.
    AddPair(QStringLiteral("u04"), QStringLiteral("gu00.htm"));
}

TCodeArray::~TCodeArray() = default;

void TCodeArray::AddPair(const QString &code, const QString &page)
{
    Codes.append(code);
    Pages.append(page);
}

QString TCodeArray::FindPage(const QString &code) const
{
    const qsizetype index = Codes.indexOf(code);
    return index < 0 ? QString() : Pages.at(index);
}

QString BuildReferenceUrl(const QString &code)
{
    return BuildReferenceUrl(code, QString::fromLatin1(ReferenceBaseUrl));
}

QString BuildBrowserUrl(const QString &code)
{
    return QString::fromLatin1(BrowserBaseUrl) + code;
}

QString BuildReferenceUrl(const QString &code, const QString &baseUrl)
{
    // Only A-Z are folded, the table's keys being ASCII; any other character reaches the fragment as
    // it came, whatever Unicode case rules would make of it.
    QString key = code.left(3);
    for (QChar &c : key) {
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() - u'A' + u'a');
    }
    // Built once, on the first link, and only read afterwards.
    static const TCodeArray table;
    return baseUrl + table.FindPage(key) + u'#' + key;
}
