// The search by words on the WHO database: how often it finds the code a clinician's phrase means,
// and what it costs.
//   quality   for every phrase of a table (bench/wordsearch-phrases.tsv, or the file named with
//             --phrases: phrase, tab, the codes that answer it separated by commas), whether an
//             answer is the first row and among the first ten, with the word search and with the
//             record filter (the exact search); then the same for cases made from the WHO's own
//             titles: words shuffled, one word misspelt, spelt the American way, cut to their
//             first three words
//   refilter  the typed-key path for a few searches, word search beside record filter: median and
//             95th percentile over 200 refilters each
//   index     the database stage, the index built after it, and the memory the index holds
// A timed tool, not a Google Benchmark:
//   bench_wordsearch [--phrases FILE] [--misses] [--phrases-only] [--runs N]

#include "BenchSupport.h"
#include "ModuleFixture.h"
#include "TestPaths.h"
#include "data/MainDataModuleUnit.h"
#include "data/SearchWords.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

struct Phrase
{
    QString text;
    QStringList codes;
};

QList<Phrase> readPhrases(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        std::exit(2);
    }
    QList<Phrase> phrases;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() < 2 || line.startsWith('#'))
            continue;
        phrases.append({QString::fromUtf8(fields[0]), QString::fromUtf8(fields[1]).split(u',')});
    }
    return phrases;
}

struct Module
{
    QTemporaryDir dir;
    std::unique_ptr<TMainDataModule> module;
    int codeColumn = -1;
    int nameColumn = -1;

    Module()
    {
        module = TestSupport::openModule(QStringLiteral(FULL_DB), dir.path());
        codeColumn = module->Query.fieldIndex(QStringLiteral("COMPLETE_CODE"));
        nameColumn = module->Query.fieldIndex(QStringLiteral("NAME"));
    }

    // The codes listed for text, in the list's order.
    QStringList listed(const QString &text, bool words)
    {
        module->setWordSearch(words);
        module->setSearchText(text);
        module->Refilter();
        QStringList codes;
        for (int i = 0; i < module->Query.acceptedCount(); ++i)
            codes.append(module->Query.text(module->Query.acceptedRow(i), codeColumn));
        return codes;
    }
};

// The place of the first answer in codes, counting from 1; 0 when none is there. A category
// answers for its subcategories.
int rankOf(const QStringList &codes, const QStringList &answers)
{
    for (int i = 0; i < codes.size(); ++i) {
        for (const QString &answer : answers) {
            if (codes[i] == answer || (codes[i].startsWith(answer) && codes[i].size() > answer.size() &&
                                       codes[i][answer.size()] == u'.'))
                return i + 1;
        }
    }
    return 0;
}

struct Rates
{
    int cases = 0;
    int first = 0;
    int firstTen = 0;
    void count(int rank)
    {
        ++cases;
        first += rank == 1;
        firstTen += rank >= 1 && rank <= 10;
    }
    QString text() const
    {
        return QStringLiteral("first %1%  first ten %2%  (%3 cases)")
            .arg(cases ? 100.0 * first / cases : 0, 5, 'f', 1)
            .arg(cases ? 100.0 * firstTen / cases : 0, 5, 'f', 1)
            .arg(cases);
    }
};

void reportQuality(Module &list, const QString &title, const QList<Phrase> &phrases, bool misses)
{
    Rates words;
    Rates exact;
    for (const Phrase &phrase : phrases) {
        const QStringList found = list.listed(phrase.text, true);
        const int rank = rankOf(found, phrase.codes);
        words.count(rank);
        exact.count(rankOf(list.listed(phrase.text, false), phrase.codes));
        if (misses && (rank < 1 || rank > 1))
            std::printf("  %s  %-45s want %s got %s\n",
                        rank == 0 ? "MISS" : qPrintable(QString::number(rank).rightJustified(4)),
                        qPrintable(phrase.text), qPrintable(phrase.codes.join(u',')),
                        qPrintable(found.mid(0, 5).join(u' ')));
    }
    std::printf("%-34s words: %s\n%-34s exact: %s\n", qPrintable(title), qPrintable(words.text()), "",
                qPrintable(exact.text()));
}

// Cases made from the WHO's titles of a sample of rows.
QList<QList<Phrase>> madeCases(Module &list)
{
    QRandomGenerator random(20261213);
    QList<Phrase> shuffled, misspelt, american, rarest;
    const FbDataSet &query = list.module->Query;
    for (int n = 0; n < 400; ++n) {
        const int row = int(random.bounded(query.recordCount()));
        const QString code = query.text(row, list.codeColumn);
        const QString title = query.text(row, list.nameColumn);
        QStringList words;
        for (const SearchWords::Word &word : SearchWords::words(title)) {
            if (!word.joined && word.weight > 0 && !SearchWords::isStopWord(word.folded))
                words.append(title.mid(word.start, word.length));
        }
        if (words.size() < 2)
            continue;
        QStringList order = words;
        std::shuffle(order.begin(), order.end(), random);
        shuffled.append({order.join(u' '), {code}});
        QStringList typo = words;
        const qsizetype longest =
            std::max_element(typo.cbegin(), typo.cend(),
                             [](const QString &a, const QString &b) { return a.size() < b.size(); }) -
            typo.cbegin();
        QString &word = typo[longest];
        if (word.size() >= 5) {
            const int at = 1 + int(random.bounded(int(word.size()) - 2));
            switch (random.bounded(4)) {
            case 0:
                word.remove(at, 1);
                break;
            case 1:
                word.insert(at, word[at]);
                break;
            case 2:
                std::swap(word[at], word[at + 1 < word.size() ? at + 1 : at - 1]);
                break;
            default:
                word[at] = word[at] == u'e' ? u'a' : u'e';
                break;
            }
            misspelt.append({typo.join(u' '), {code}});
        }
        QStringList folded;
        for (const QString &w : words)
            folded.append(SearchWords::fold(w));
        if (folded.join(u' ') != words.join(u' ').toLower())
            american.append({folded.join(u' '), {code}});
        if (words.size() > 3) {
            QStringList three = words.mid(0, 3);
            rarest.append({three.join(u' '), {code}});
        }
    }
    return {shuffled, misspelt, american, rarest};
}

void timeRefilters(Module &list, int runs)
{
    const QStringList searches{QStringLiteral("acute bacterial pneumonia"),
                               QStringLiteral("fractur femur neck"), QStringLiteral("diabetes coma"),
                               QStringLiteral("hemorrhage"), QStringLiteral("cholecystisits")};
    std::printf("\nrefilter of the full list, %d times each (ms)    median    p95\n", runs);
    for (const QString &text : searches) {
        for (const bool words : {true, false}) {
            list.module->setWordSearch(words);
            std::vector<double> times;
            for (int i = 0; i < runs; ++i) {
                // A fresh text each time, as every key gives the box.
                list.module->setSearchText(QString(text.constData(), text.size()));
                QElapsedTimer timer;
                timer.start();
                list.module->Refilter();
                times.push_back(double(timer.nsecsElapsed()) / 1e6);
            }
            std::sort(times.begin(), times.end());
            std::printf("  %-28s %-6s  %8.3f %8.3f   %d rows\n", qPrintable(text), words ? "words" : "exact",
                        times[times.size() / 2], times[times.size() * 95 / 100],
                        list.module->Query.acceptedCount());
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QString phrasesPath = QStringLiteral(SOURCE_DIR "/bench/wordsearch-phrases.tsv");
    bool misses = false;
    bool made = true;
    int runs = 200;
    const QStringList arguments = app.arguments();
    for (int i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == u"--phrases" && i + 1 < arguments.size())
            phrasesPath = arguments[++i];
        else if (arguments[i] == u"--misses")
            misses = true;
        else if (arguments[i] == u"--phrases-only")
            made = false;
        else if (arguments[i] == u"--runs" && i + 1 < arguments.size())
            runs = arguments[++i].toInt();
    }

    QElapsedTimer stage;
    stage.start();
    Module list;
    const double stageMs = double(stage.nsecsElapsed()) / 1e6;
    const qint64 rssBefore = BenchSupport::statusKb("VmRSS:");
    stage.restart();
    list.module->buildWordIndex();
    const double indexMs = double(stage.nsecsElapsed()) / 1e6;
    std::printf("database stage %.1f ms; word index %.1f ms (%.1f%% of it), %.1f MB by its own count, "
                "resident memory +%.1f MB\n\n",
                stageMs, indexMs, 100.0 * indexMs / stageMs, double(list.module->wordIndexMemory()) / 1e6,
                double(BenchSupport::statusKb("VmRSS:") - rssBefore) / 1e3);

    reportQuality(list, QStringLiteral("phrases (") + QFileInfo(phrasesPath).fileName() + u')',
                  readPhrases(phrasesPath), misses);
    const QList<QList<Phrase>> cases = made ? madeCases(list) : QList<QList<Phrase>>();
    const QStringList names{
        QStringLiteral("titles, words shuffled"), QStringLiteral("titles, one word misspelt"),
        QStringLiteral("titles, American spelling"), QStringLiteral("titles, first three words")};
    for (qsizetype i = 0; i < cases.size(); ++i)
        reportQuality(list, names[i], cases[i], false);
    if (runs > 0)
        timeRefilters(list, runs);
    return 0;
}
