#include "FaxCorpus.h"
#include "GTestQtText.h"
#include "KmbDocument.h"
#include "PrintServiceSuite.h"
#include "PrivateCups.h"
#include "QtPrinters.h"
#include "ReceivedFaxPrinter.h"

#include <QDir>
#include <QFile>
#include <QPageLayout>
#include <QPrinter>
#include <QPrinterInfo>
#include <QUuid>

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Two queues of one driver: the print service runs a job on each at once.
const QStringList kQueues = {QStringLiteral("CorpusPrinter"), QStringLiteral("CorpusPrinter2")};
constexpr double pointsPerInch = 72;

// The corpus printed through a private print service: every page that can be decoded comes out
// on a sheet of its own, with its square the size the page's resolutions and the printable area
// make it.
class PrintFaxCorpus : public PrintServiceSuite {
protected:
    static void SetUpTestSuite() { startWithQueues(kQueues); }

    void SetUp() override {
        PrintServiceSuite::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_EQ(corpus.failure(), QString());
    }

    // The printable area of paper of `paperPoints` on the queue: what its driver says it cannot
    // print on taken off.
    static QSizeF printableInches(const QSizeF& paperPoints) {
        QPageLayout layout =
            QPrinter(QPrinterInfo::printerInfo(kQueues[0]), QPrinter::HighResolution).pageLayout();
        layout.setMargins(layout.minimumMargins());
        const QMargins margins = layout.marginsPoints();
        return QSizeF(paperPoints.width() - margins.left() - margins.right(),
                      paperPoints.height() - margins.top() - margins.bottom()) /
               pointsPerInch;
    }

    const FaxCorpus& corpus = FaxCorpus::shared();
};

TEST_F(PrintFaxCorpus, EveryDecodablePageComesOutWholeAtItsTrueProportions) {
    KmbDocument document;
    QtPrinters printers;
    ReceivedFaxPrinter routine(document, printers,
                               QDir(corpus.folder()).filePath(QStringLiteral("KMBVIEWTEMP.BMP")));
    // Every fax goes to the print service first, so it works on some while others are printed.
    struct Job {
        const CorpusFax* fax;
        QString title; // also the document's name: one no other job on this machine has
        PrintReport report;
    };
    QList<Job> jobs;
    for (const CorpusFax& fax : corpus.faxes()) {
        Job job{
            &fax, QStringLiteral("corpus%1").arg(QUuid::createUuid().toString(QUuid::Id128)), {}};
        const QString copy = QDir(corpus.folder()).filePath(job.title + QStringLiteral(".tif"));
        ASSERT_TRUE(QFile::copy(fax.path, copy));
        job.report = routine.INS_PrnOut(copy, kQueues[jobs.size() % kQueues.size()]);
        jobs.append(job);
    }

    for (const Job& job : std::as_const(jobs)) {
        const CorpusFax& fax = *job.fax;
        SCOPED_TRACE(fax.name.toStdString());
        const int sheets = fax.pages - (fax.undecodablePage ? 1 : 0);
        EXPECT_EQ(job.report.pagesPrinted, sheets) << job.report.summary().toStdString();
        EXPECT_EQ(job.report.leftOut.size(), fax.undecodablePage ? 1 : 0);
        const QString pdf = cups->waitForPdf(job.title, 60000);
        ASSERT_FALSE(pdf.isEmpty()) << "no PDF came out of the queue";
        const auto info = PrivateCups::pdfInfo(pdf);
        EXPECT_EQ(info.value(QStringLiteral("Pages")).toInt(), sheets);

        // "Page size: 595 x 842 pts (A4)"
        const QStringList paper = info.value(QStringLiteral("Page size")).split(' ');
        const QSizeF printable =
            printableInches(QSizeF(paper.value(0).toDouble(), paper.value(2).toDouble()));
        const QList<PrintedPicture> pictures = picturesIn(pdf);
        ASSERT_EQ(pictures.size(), sheets);
        for (const PrintedPicture& printed : pictures) {
            SCOPED_TRACE(printed.page);
            // How the page fits: across the printable width, or down its height when too long.
            const double pageWidth = printed.width / fax.dotsPerInch;
            const double pageHeight = printed.height / fax.linesPerInch;
            const double scale =
                std::min(printable.width() / pageWidth, printable.height() / pageHeight);
            EXPECT_NEAR(printed.widthInches(), pageWidth * scale, pageWidth * scale * 0.01);
            EXPECT_NEAR(printed.heightInches(), pageHeight * scale, pageHeight * scale * 0.01);

            const QSizeF square = FaxCorpus::printedSquare(fax, pdf, printed, corpus.folder());
            const double expected = FaxCorpus::squareMillimetres * scale;
            EXPECT_NEAR(square.width(), expected, expected * 0.01);
            EXPECT_NEAR(square.height(), expected, expected * 0.01);
        }
        QFile::remove(pdf);
    }
}

} // namespace
