#include "FaxCorpus.h"
#include "GTestQtText.h"
#include "KmbDocument.h"
#include "PrivateCups.h"
#include "QtPrinters.h"
#include "ReceivedFaxPrinter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPageLayout>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>

namespace {

const QString kQueue = QStringLiteral("CorpusPrinter");
constexpr double millimetresPerInch = 25.4;
constexpr double pointsPerInch = 72;

// One image on one page of a PDF, as pdfimages lists it.
struct PrintedImage {
    int page = 0;
    int width = 0;
    int height = 0;
    double xPpi = 0;
    double yPpi = 0;
};

QByteArray output(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(30000);
    return process.readAllStandardOutput();
}

QList<PrintedImage> imagesIn(const QString& pdf) {
    QList<PrintedImage> images;
    const QStringList lines =
        QString::fromUtf8(output(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf}))
            .split('\n');
    // page num type width height color comp bpc enc interp object ID x-ppi y-ppi size ratio
    for (const QString& line : lines.mid(2)) {
        const QStringList fields = line.split(' ', Qt::SkipEmptyParts);
        if (fields.size() >= 14)
            images.append({fields[0].toInt(), fields[3].toInt(), fields[4].toInt(),
                           fields[12].toDouble(), fields[13].toDouble()});
    }
    return images;
}

// The first image on page `page` of `pdf`, as it is stored there.
QImage imageOnPage(const QString& pdf, int page, const QString& folder) {
    const QString prefix = QDir(folder).filePath(QStringLiteral("extracted"));
    output(QStringLiteral("pdfimages"),
           {QStringLiteral("-png"), QStringLiteral("-f"), QString::number(page),
            QStringLiteral("-l"), QString::number(page), pdf, prefix});
    const QString png = prefix + QStringLiteral("-000.png");
    const QImage image(png);
    QFile::remove(png);
    return image;
}

// The corpus printed through a private print service: every page that can be decoded comes out
// on a sheet of its own, with its square the size the page's resolutions and the printable area
// make it.
class PrintFaxCorpus : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder = std::make_unique<QTemporaryDir>();
        corpus = std::make_unique<FaxCorpus>(folder->path());
        cups = std::make_unique<PrivateCups>();
        if (cups->isRunning() && !cups->addPdfQueue(kQueue, &queueError) && queueError.isEmpty())
            queueError = QStringLiteral("the queue cannot be added");
    }
    static void TearDownTestSuite() {
        cups.reset();
        corpus.reset();
        folder.reset();
    }

    void SetUp() override {
        if (!cups->isRunning())
            GTEST_SKIP() << "no private print service: " << cups->unavailableReason().toStdString();
        ASSERT_EQ(queueError, QString());
        ASSERT_EQ(corpus->failure(), QString());
    }

    // The printable area of paper of `paperPoints` on the queue: what its driver says it cannot
    // print on taken off.
    static QSizeF printableInches(const QSizeF& paperPoints) {
        QPageLayout layout =
            QPrinter(QPrinterInfo::printerInfo(kQueue), QPrinter::HighResolution).pageLayout();
        layout.setMargins(layout.minimumMargins());
        const QMargins margins = layout.marginsPoints();
        return QSizeF(paperPoints.width() - margins.left() - margins.right(),
                      paperPoints.height() - margins.top() - margins.bottom()) /
               pointsPerInch;
    }

    static std::unique_ptr<QTemporaryDir> folder;
    static std::unique_ptr<FaxCorpus> corpus;
    static std::unique_ptr<PrivateCups> cups;
    static QString queueError;
};

std::unique_ptr<QTemporaryDir> PrintFaxCorpus::folder;
std::unique_ptr<FaxCorpus> PrintFaxCorpus::corpus;
std::unique_ptr<PrivateCups> PrintFaxCorpus::cups;
QString PrintFaxCorpus::queueError;

TEST_F(PrintFaxCorpus, EveryDecodablePageComesOutWholeAtItsTrueProportions) {
    KmbDocument document;
    QtPrinters printers;
    ReceivedFaxPrinter routine(document, printers,
                               folder->filePath(QStringLiteral("KMBVIEWTEMP.BMP")));
    for (const CorpusFax& fax : corpus->faxes()) {
        SCOPED_TRACE(fax.name.toStdString());
        // The job's title is the document's name: one no other job on this machine has.
        const QString title =
            QStringLiteral("corpus%1").arg(QUuid::createUuid().toString(QUuid::Id128));
        const QString document = folder->filePath(title + QStringLiteral(".tif"));
        ASSERT_TRUE(QFile::copy(fax.path, document));

        const PrintReport report = routine.INS_PrnOut(document, kQueue);
        const int sheets = fax.pages - (fax.undecodablePage ? 1 : 0);
        EXPECT_EQ(report.pagesPrinted, sheets) << report.summary().toStdString();
        EXPECT_EQ(report.leftOut.size(), fax.undecodablePage ? 1 : 0);
        const QString pdf = cups->waitForPdf(title);
        ASSERT_FALSE(pdf.isEmpty()) << "no PDF came out of the queue";
        const auto info = PrivateCups::pdfInfo(pdf);
        EXPECT_EQ(info.value(QStringLiteral("Pages")).toInt(), sheets);

        // "Page size: 595 x 842 pts (A4)"
        const QStringList paper = info.value(QStringLiteral("Page size")).split(' ');
        const QSizeF printable =
            printableInches(QSizeF(paper.value(0).toDouble(), paper.value(2).toDouble()));
        const QList<PrintedImage> images = imagesIn(pdf);
        ASSERT_EQ(images.size(), sheets);
        for (const PrintedImage& image : images) {
            SCOPED_TRACE(image.page);
            // How the page fits: across the printable width, or down its height when too long.
            const double pageWidth = image.width / fax.dotsPerInch;
            const double pageHeight = image.height / fax.linesPerInch;
            const double scale =
                std::min(printable.width() / pageWidth, printable.height() / pageHeight);
            const double printedWidth = image.width / image.xPpi;
            const double printedHeight = image.height / image.yPpi;
            EXPECT_NEAR(printedWidth, pageWidth * scale, pageWidth * scale * 0.01);
            EXPECT_NEAR(printedHeight, pageHeight * scale, pageHeight * scale * 0.01);

            const QImage picture = imageOnPage(pdf, image.page, folder->path());
            ASSERT_FALSE(picture.isNull());
            const QRect square = FaxCorpus::squareIn(picture, fax.dotsPerInch, fax.linesPerInch);
            const double expected = FaxCorpus::squareMillimetres * scale;
            EXPECT_NEAR(square.width() / image.xPpi * millimetresPerInch, expected,
                        expected * 0.01);
            EXPECT_NEAR(square.height() / image.yPpi * millimetresPerInch, expected,
                        expected * 0.01);
        }
        QFile::remove(pdf);
    }
}

} // namespace
