/*
 * Checks that real sample faxes printed through ReceivedFaxPrinter on queues of a private print
 * service come out as PDFs with the right sheets, look and size. Each test makes its fax with the
 * suite's sample-fax command under a unique name, prints it with INS_PrnOut and waits for the PDF
 * whose job title is that name; TearDown deletes every PDF it collected. Comparing the service's
 * job lists before and after a print shows whether a job was sent. Failures come from overwriting
 * one page's coded data, or from a document subclass that spoils page images from a chosen page
 * on.
 */
#include "GTestQtText.h"
#include "KmbDocument.h"
#include "PrintError.h"
#include "PrintServiceSuite.h"
#include "PrintedPdf.h"
#include "PrivateCups.h"
#include "QtPrinters.h"
#include "ReceivedFaxPrinter.h"
#include "TestEnvironment.h"
#include "WinAPI_Define.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QUuid>

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <tiffio.h>

namespace {

const QString kQueue = QStringLiteral("FaxPrinter");
// A queue name outside ASCII, so the tests can check that listing and printing keep such a name
// intact.
const QString kJapaneseQueue = QStringLiteral("経理部プリンタ");

// Real faxes printed on a queue of a private print service; the PDF the queue writes is the
// printed paper.
class PrintToCups : public PrintServiceSuite {
protected:
    // Both queues are created once, before any test of the suite runs; each test then prints to
    // one of them by name.
    static void SetUpTestSuite() { startWithQueues({kQueue, kJapaneseQueue}); }

    // Only the PDFs that printAndCollect found are in the list, so those are the files removed
    // here.
    void TearDown() override {
        for (const QString& pdf : std::as_const(printed))
            QFile::remove(pdf);
    }

    // A sample fax made by the suite's own command, under a name no other job shares; the name
    // is also the job's title.
    QString sampleFax(int pages, bool fine) {
        // A 128-bit UUID gives a name no other job on this machine shares, so waitForPdf picks up
        // this job's PDF and no other.
        const QString name = QStringLiteral("rx%1").arg(QUuid::createUuid().toString(QUuid::Id128));
        const QString path = environment.root() + '/' + name + QStringLiteral(".tif");
        QStringList arguments = {QStringLiteral("sample-fax"), path, QStringLiteral("--pages"),
                                 QString::number(pages)};
        if (fine)
            arguments << QStringLiteral("--fine");
        QProcess kmbsuite;
        kmbsuite.setProcessChannelMode(QProcess::MergedChannels);
        kmbsuite.start(builtProgram(QStringLiteral("suite/kmbsuite")), arguments);
        // The command gets up to 30 seconds; on a timeout or a non-zero exit its merged output is
        // shown, but the path is still returned and the test fails later, at printing.
        const bool finished = kmbsuite.waitForFinished(30000);
        EXPECT_TRUE(finished && kmbsuite.exitCode() == 0) << kmbsuite.readAll().toStdString();
        return path;
    }

    // Prints `fax` on `printer` and returns the PDF the queue made of it (empty if none).
    QString printAndCollect(const QString& fax, const QString& printer = kQueue) {
        routine.INS_PrnOut(fax, printer);
        // The PDF is found by the fax file's base name, which is the job title sampleFax chose.
        const QString pdf = cups->waitForPdf(QFileInfo(fax).completeBaseName());
        if (!pdf.isEmpty())
            printed << pdf;
        return pdf;
    }

    TestEnvironment environment;
    KmbDocument document;
    QtPrinters printers;
    ReceivedFaxPrinter routine{document, printers,
                               environment.root() + QStringLiteral("/tmp/KMBVIEWTEMP.BMP")};
    QStringList printed;
};

// Makes the coded data of one page unreadable, leaving the others and the file's layout intact.
void corruptPage(const QString& fax, int page) {
    // The file is opened read-only only to learn where the page's first strip lies.
    TIFF* tiff = TIFFOpen(QFile::encodeName(fax).constData(), "r");
    ASSERT_NE(tiff, nullptr);
    // TIFF directories count from 0 and pages from 1, so page 2 is directory 1.
    ASSERT_TRUE(TIFFSetDirectory(tiff, tdir_t(page - 1)));
    uint64_t* offsets = nullptr;
    uint64_t* counts = nullptr;
    ASSERT_TRUE(TIFFGetField(tiff, TIFFTAG_STRIPOFFSETS, &offsets));
    ASSERT_TRUE(TIFFGetField(tiff, TIFFTAG_STRIPBYTECOUNTS, &counts));
    // The strip arrays belong to the open handle, so both values are copied before TIFFClose.
    const qint64 offset = qint64(offsets[0]);
    const qint64 count = qint64(counts[0]);
    TIFFClose(tiff);

    QFile file(fax);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.seek(offset));
    // As many filler bytes as the strip holds overwrite its coded data in place; the file's length
    // and directories stay the same, so only this page fails to decode.
    file.write(QByteArray(count, '\xAA'));
}

// Page 1 of `pdf` rendered in grey at a low resolution.
QImage renderedFirstPage(const QString& pdf) {
    QProcess pdftoppm;
    // With no output name given, pdftoppm writes the grey page as PGM to standard output; 25 dpi
    // keeps the image small.
    pdftoppm.start(QStringLiteral("pdftoppm"),
                   {QStringLiteral("-gray"), QStringLiteral("-r"), QStringLiteral("25"),
                    QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                    QStringLiteral("1"), pdf});
    pdftoppm.waitForFinished(20000);
    // If pdftoppm fails or times out the output is empty and the QImage is null, which the test
    // asserts against.
    return QImage::fromData(pdftoppm.readAllStandardOutput(), "PGM");
}

TEST_F(PrintToCups, PagesComeOutAsDarkTextOnWhitePaper) {
    const QString pdf = printAndCollect(sampleFax(1, true));
    const QImage page = renderedFirstPage(pdf);
    ASSERT_FALSE(page.isNull()) << "the PDF cannot be rendered";
    qint64 sum = 0;
    int darkest = 255;
    for (int y = 0; y < page.height(); ++y) {
        for (int x = 0; x < page.width(); ++x) {
            const int grey = qGray(page.pixel(x, y));
            sum += grey;
            darkest = std::min(darkest, grey);
        }
    }
    // The mean must be above 200 (mostly white) and the darkest pixel below 100 (some writing);
    // the 64-bit product keeps width times height from overflowing.
    EXPECT_GT(sum / (qint64(page.width()) * page.height()), 200) << "mostly white paper";
    EXPECT_LT(darkest, 100) << "with the fax's writing on it";
}

TEST_F(PrintToCups, EveryReadablePageComesOutOnItsOwnSheet) {
    struct Case {
        const char* name;
        int pages;
        int corruptPage; // 0: none
        int sheets;
    };
    // A corrupt page is left out with no sheet in its place, and a corrupt last page must not
    // leave a blank sheet at the end.
    const Case cases[] = {
        {"three good pages", 3, 0, 3},
        {"page 2 corrupt", 3, 2, 2},
        {"last page corrupt, no blank sheet after", 3, 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString fax = sampleFax(c.pages, true);
        if (c.corruptPage)
            corruptPage(fax, c.corruptPage);
        const QString pdf = printAndCollect(fax);
        ASSERT_FALSE(pdf.isEmpty()) << "no PDF came out of the queue";
        EXPECT_EQ(PrivateCups::pdfInfo(pdf).value(QStringLiteral("Pages")).toInt(), c.sheets);
    }
}

TEST_F(PrintToCups, NoPrinterOfThatExactNameMeansNoJob) {
    const QString fax = sampleFax(1, false);
    const QStringList jobsBefore = cups->jobs();
    // Names must match exactly: one differing only in case counts as not installed, like a name
    // with no queue at all; neither throws nor adds a job.
    for (const QString& name : {QStringLiteral("faxprinter"), QStringLiteral("Nowhere")}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_NO_THROW(routine.INS_PrnOut(fax, name));
    }
    EXPECT_EQ(cups->jobs(), jobsBefore);
}

// The suite's document, except that from page `badPage` on the page image it writes is not a
// picture: a failure that strikes in the middle of a job.
class DocumentFailingAtPage : public KmbDocument {
public:
    explicit DocumentFailingAtPage(int badPage) : badPage_(badPage) {}
    // The real image is saved first and then overwritten from badPage_ on with bytes that only
    // begin like a bitmap; the base call's result is returned unchanged, so the document itself
    // reports success.
    long SavePageImage(const QString& document, const QString& bitmapPath, int page) override {
        const long result = KmbDocument::SavePageImage(document, bitmapPath, page);
        if (page >= badPage_) {
            QFile bitmap(bitmapPath);
            if (bitmap.open(QIODevice::WriteOnly | QIODevice::Truncate))
                bitmap.write("BM truncated");
        }
        return result;
    }

private:
    int badPage_;
};

TEST_F(PrintToCups, AJobInterruptedByAnErrorNeverReachesThePrinter) {
    const QString fax = sampleFax(3, true);
    DocumentFailingAtPage failing(2);
    ReceivedFaxPrinter interrupted(failing, printers,
                                   environment.root() + QStringLiteral("/tmp/KMBVIEWTEMP.BMP"));
    const QStringList jobsBefore = cups->jobs();
    // Page 1 prints and page 2 fails, so the thrown PrintError must abort the whole job: the job
    // list stays as it was and no half job reaches paper.
    EXPECT_THROW(interrupted.INS_PrnOut(fax, kQueue), PrintError);
    EXPECT_EQ(cups->jobs(), jobsBefore);

    // Printing the same fax again through the suite's routine shows the queue was not left
    // blocked.
    EXPECT_FALSE(printAndCollect(fax).isEmpty()) << "the printer still takes the next job";
}

TEST_F(PrintToCups, ListedQueuesPrintUnderTheNameTheListShows) {
    StringItemList list;
    // The list shown to the user is filled from printers; the Japanese name must appear there as
    // it is, and printing under that listed name must work.
    WinAPI_Define::SetPrinterList(list, printers);
    EXPECT_TRUE(list.items.contains(kQueue)) << list.items.join(", ").toStdString();
    ASSERT_TRUE(list.items.contains(kJapaneseQueue)) << list.items.join(", ").toStdString();

    const QString pdf = printAndCollect(sampleFax(1, false), kJapaneseQueue);
    ASSERT_FALSE(pdf.isEmpty()) << "no PDF came out of the queue";
    EXPECT_EQ(PrivateCups::pdfInfo(pdf).value(QStringLiteral("Pages")).toInt(), 1);
}

TEST_F(PrintToCups, StandardAndFinePagesOfOnePaperLengthComeOutEquallyTall) {
    const QList<PrintedPicture> standard = picturesIn(printAndCollect(sampleFax(1, false)));
    const QList<PrintedPicture> fine = picturesIn(printAndCollect(sampleFax(1, true)));
    ASSERT_EQ(standard.size(), 1);
    ASSERT_EQ(fine.size(), 1);
    EXPECT_GT(fine[0].heightInches(), 5.0) << "a whole fax page is several inches tall";
    // pdfimages gives whole pixels per inch: at about 100 lines per inch on paper, rounding
    // alone may shift the standard page's height by half a percent.
    EXPECT_NEAR(standard[0].heightInches(), fine[0].heightInches(), fine[0].heightInches() * 0.008);
}

} // namespace
