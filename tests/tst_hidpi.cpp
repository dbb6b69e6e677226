// The windows and the printed list on screens of high pixel density (QT_SCALE_FACTOR 1.5 and 2),
// by image comparison against the same program at 1: the book icons drawn at the screen's density
// (sharp, not scaled up), no label or button text cut, the printed list the same page for page, and
// the preview showing the same pages. The screenshots are kept among the test artifacts.

#include "TestPaths.h"
#include "TestSupport.h"
#include "WindowProbe.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Rendering
{
    QString textfit;
    int sharpIcon = 255;  // how far the book icon shown is from the icon drawn at this density
    int scaledIcon = 255; // and from the icon scaled up from its 16 pixels
    int pages = 0;
    QList<QImage> printed;
    QImage preview;
    QImage shot;
};

// The printed pages as pdftoppm rasterises them.
QList<QImage> pdfPages(const QString &pdf, const QString &directory)
{
    QProcess raster;
    raster.start(QStringLiteral("pdftoppm"),
                 {QStringLiteral("-r"), QStringLiteral("60"), QStringLiteral("-png"), pdf,
                  QDir(directory).filePath(QStringLiteral("page"))});
    if (!raster.waitForFinished(-1) || raster.exitCode() != 0)
        return {};
    QList<QImage> pages;
    for (const QString &file :
         QDir(directory).entryList({QStringLiteral("page*.png")}, QDir::Files, QDir::Name))
        pages.append(QImage(QDir(directory).filePath(file)).convertToFormat(QImage::Format_RGB32));
    return pages;
}

// The mean difference, 0 to 255, of two images brought to one size.
int meanDifference(const QImage &a, const QImage &b, const QSize &size)
{
    const QImage x =
        a.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB32);
    const QImage y =
        b.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB32);
    qint64 sum = 0;
    for (int row = 0; row < size.height(); ++row) {
        const auto *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const auto *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int column = 0; column < size.width(); ++column)
            sum += std::abs(qRed(p[column]) - qRed(q[column])) +
                   std::abs(qGreen(p[column]) - qGreen(q[column])) +
                   std::abs(qBlue(p[column]) - qBlue(q[column]));
    }
    return int(sum / (3 * qint64(size.width()) * size.height()));
}

} // namespace

class TestHiDpi : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void sameAtHigherDensity_data();
    void sameAtHigherDensity();

private:
    // The program on the offscreen platform at a scale factor.
    bool render(const QString &scale, Rendering &result);

    Rendering m_reference;
};

bool TestHiDpi::render(const QString &scale, Rendering &result)
{
    QTemporaryDir work;
    if (TestSupport::copyDatabase(QStringLiteral(FIXTURE_DB), work.path()).isEmpty())
        return false;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QT_SCALE_FACTOR"), scale);
    TestSupport::WindowProbe probe(environment, work.path());
    if (probe.waitFor({QStringLiteral("started"), QStringLiteral("failed")}) != u"started")
        return false;
    const QString shot =
        QDir(QStringLiteral(ARTIFACT_DIR)).filePath(QStringLiteral("hidpi-main-%1.png").arg(scale));
    const QString preview =
        QDir(QStringLiteral(ARTIFACT_DIR)).filePath(QStringLiteral("hidpi-preview-%1.png").arg(scale));
    const QString pdf = work.filePath(QStringLiteral("list.pdf"));
    if (probe.ask(QStringLiteral("shot ") + shot, QStringLiteral("shot ")) != u"shot 1")
        return false;
    result.shot = QImage(shot);
    result.textfit = probe.ask(QStringLiteral("textfit"), QStringLiteral("textfit"));
    const QString icons = probe.ask(QStringLiteral("iconsharp"), QStringLiteral("iconsharp "));
    result.sharpIcon = icons.section(u' ', 1, 1).toInt();
    result.scaledIcon = icons.section(u' ', 2, 2).toInt();
    result.pages =
        probe.ask(QStringLiteral("print ") + pdf, QStringLiteral("print ")).section(u' ', 1).toInt();
    result.printed = pdfPages(pdf, work.path());
    if (!probe.ask(QStringLiteral("preview ") + preview, QStringLiteral("preview ")).startsWith(u"preview "))
        return false;
    result.preview = QImage(preview);
    return true;
}

void TestHiDpi::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty())
        QSKIP("poppler-utils is not installed");
    QVERIFY(QDir().mkpath(QStringLiteral(ARTIFACT_DIR)));
    QVERIFY(render(QStringLiteral("1"), m_reference));
    QCOMPARE(m_reference.textfit, QStringLiteral("textfit"));
    QVERIFY(m_reference.pages > 0);
    QCOMPARE(m_reference.printed.size(), m_reference.pages);
    QCOMPARE(m_reference.shot.size(), QSize(600, 454));
}

void TestHiDpi::sameAtHigherDensity_data()
{
    QTest::addColumn<QString>("scale");
    QTest::newRow("1.5") << QStringLiteral("1.5");
    QTest::newRow("2") << QStringLiteral("2");
}

void TestHiDpi::sameAtHigherDensity()
{
    QFETCH(QString, scale);
    Rendering rendering;
    QVERIFY(render(scale, rendering));
    const qreal factor = scale.toDouble();

    // The window at its designed size in the screen's own pixels, every text whole.
    QCOMPARE(rendering.shot.size(), (QSizeF(600, 454) * factor).toSize());
    QCOMPARE(rendering.textfit, QStringLiteral("textfit"));
    // The book icon is found as drawn at this density, not as a picture scaled up from 16 pixels.
    QVERIFY2(rendering.sharpIcon <= 1 && rendering.scaledIcon >= rendering.sharpIcon + 3,
             qPrintable(QStringLiteral("%1 %2").arg(rendering.sharpIcon).arg(rendering.scaledIcon)));
    // The printed list does not depend on the screen at all.
    QCOMPARE(rendering.pages, m_reference.pages);
    QCOMPARE(rendering.printed.size(), m_reference.printed.size());
    for (qsizetype page = 0; page < rendering.printed.size(); ++page)
        QVERIFY2(rendering.printed[page] == m_reference.printed[page], qPrintable(QString::number(page + 1)));
    // The preview shows the same pages at the same place; only the edges of letters are smoother.
    QVERIFY2(meanDifference(rendering.preview, m_reference.preview, m_reference.preview.size()) <= 6,
             qPrintable(QString::number(
                 meanDifference(rendering.preview, m_reference.preview, m_reference.preview.size()))));
    QVERIFY(rendering.preview.size() == (QSizeF(m_reference.preview.size()) * factor).toSize());
}

QTEST_GUILESS_MAIN(TestHiDpi)
#include "tst_hidpi.moc"
