/*
 * Unit tests of ReceivedFaxPrinter::INS_PrnOut, run against a fake document and recording printers
 * that write every call into one shared list. Reading that list checks the order of selecting the
 * printer, counting pages, saving each page to the work file, scaling, drawing, starting new pages
 * and ending or aborting the job, with the event callback run between steps. Cases cover refused
 * pages, how tall a line is drawn for each pair of resolutions, pages scaled down to fit, unknown
 * printers, documents without pages, a damaged page count and errors that throw the job away. The
 * report's printed count, left-out pages and Japanese summary are checked too.
 */
#include "FakeFaxDocument.h"
#include "GTestQtText.h"
#include "PrintError.h"
#include "ReceivedFaxPrinter.h"
#include "RecordingPrinters.h"
#include "TestEnvironment.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// Width in dots, height in lines, lines per inch, dots per inch: a fine page, 1728 dots at 204 dpi
// across and 2286 lines at 196 lines per inch down.
const FaxDocument::PageGeometry kFinePage{1728, 2286, 196, 204};

// One document, one set of printers and one print routine sharing a single call log, so the
// order of document, printer and event calls can be read in one list.
class PrintRoutine : public ::testing::Test {
protected:
    // A printable area twice as tall as wide, so a 1728-dot page is given a user scale of 1728
    // units across and 3456 down.
    PrintRoutine() {
        printers.installed = {QStringLiteral("Office"), QStringLiteral("PDF")};
        printers.printable = QSize(1000, 2000);
    }

    PrintReport print(const QString& printer = QStringLiteral("PDF")) {
        // The file name R0001.tif becomes the job title, as the log's "select PDF R0001.tif"
        // shows.
        return routine.INS_PrnOut(QStringLiteral("/faxes/R0001.tif"), printer);
    }

    QStringList callsStartingWith(const QString& prefix) const {
        QStringList found;
        for (const QString& call : printers.calls)
            if (call.startsWith(prefix))
                found << call;
        return found;
    }

    // The user scale and the drawing rectangle of the only page printed.
    struct Placement {
        double unitsAcross = 0, unitsDown = 0, drawnWidth = 0, drawnHeight = 0;
    };
    // Clears the log, prints a one-page document and parses the first "scale" and "draw" calls:
    // from "scale 1728 x 3456" fields 1 and 3, from "draw 8x2-picture at 0,0 1728x2379.306122"
    // field 4, giving 1728 and 2379.306122. A missing call parses as zeros.
    Placement placementOf(FaxDocument::PageGeometry page) {
        printers.calls.clear();
        document.pages = {page};
        print();
        const QString scale = callsStartingWith("scale").value(0);
        const QString draw = callsStartingWith("draw").value(0);
        const QStringList size = draw.section(' ', 4, 4).split('x');
        return {scale.section(' ', 1, 1).toDouble(), scale.section(' ', 3, 3).toDouble(),
                size.value(0).toDouble(), size.value(1).toDouble()};
    }

    TestEnvironment environment;
    RecordingPrinters printers;
    FakeFaxDocument document{printers.calls};
    QString workFile = environment.root() + QStringLiteral("/tmp/KMBVIEWTEMP.BMP");
    // The event callback writes into the same log, so its place among document and printer calls
    // can be checked.
    ReceivedFaxPrinter routine{document, printers, workFile,
                               [this] { printers.calls << QStringLiteral("events"); }};
};

TEST_F(PrintRoutine, PrintsEachPageThroughTheWorkFileWithNewPagesOnlyBetweenPages) {
    document.pages = {kFinePage, kFinePage, kFinePage};
    const PrintReport report = print();

    // Per page: events, save to the work file, events, scale, draw, new page. The drawn height
    // 2379.306122 is 2286 lines times 204/196 units per line; the picture widths 8, 16 and 24 tell
    // pages 1, 2 and 3 apart.
    const QStringList page1 = {"events",
                               "save 1",
                               "events",
                               "scale 1728 x 3456",
                               "draw 8x2-picture at 0,0 1728x2379.306122",
                               "newpage"};
    const QStringList page2 = {"events",
                               "save 2",
                               "events",
                               "scale 1728 x 3456",
                               "draw 16x2-picture at 0,0 1728x2379.306122",
                               "newpage"};
    // The last page has no "newpage", so no blank sheet follows it.
    const QStringList page3 = {"events", "save 3", "events", "scale 1728 x 3456",
                               "draw 24x2-picture at 0,0 1728x2379.306122"};
    // The job begins with selecting the printer and counting pages, and ends with a single "end".
    const QStringList expected = QStringList{"select PDF R0001.tif", "pagecount", "events"} +
                                 page1 + page2 + page3 + QStringList{"end"};
    EXPECT_EQ(printers.calls, expected);
    EXPECT_TRUE(QFileInfo::exists(workFile)) << "the work file stays for the window to delete";
    EXPECT_EQ(report.pagesPrinted, 3);
    EXPECT_TRUE(report.leftOut.isEmpty());
    // A summary is empty only when every page was printed.
    EXPECT_EQ(report.summary(), QString());
}

TEST_F(PrintRoutine, RefusedPagesAreLeftOutOfTheJobAndNamedInTheReport) {
    struct Case {
        const char* name;
        int pageCount;
        QSet<int> refused;
        QStringList drawn; // pictures, told apart by width
        int newPages;
        QString summary;
    };
    // A refused page is not drawn; the report counts only drawn pages and names each refused page
    // with the reason the document gave.
    const Case cases[] = {
        {"middle page refused",
         3,
         {2},
         {"8x2", "24x2"},
         1,
         "3 ページ中 2 ページを印刷しました。2 ページ目は印刷できませんでした（page 2 is "
         "refused）。"},
        {"first page refused",
         3,
         {1},
         {"16x2", "24x2"},
         1,
         "3 ページ中 2 ページを印刷しました。1 ページ目は印刷できませんでした（page 1 is "
         "refused）。"},
        // The trailing new page stays empty.
        {"last page refused",
         3,
         {3},
         {"8x2", "16x2"},
         2,
         "3 ページ中 2 ページを印刷しました。3 ページ目は印刷できませんでした（page 3 is "
         "refused）。"},
        {"every page refused",
         2,
         {1, 2},
         {},
         0,
         "何も印刷できませんでした。1 ページ目は印刷できませんでした（page 1 is refused）。"
         "2 ページ目は印刷できませんでした（page 2 is refused）。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        printers.calls.clear();
        document.pages.assign(size_t(c.pageCount), kFinePage);
        document.refusedPages = c.refused;
        const PrintReport report = print();
        QStringList drawn;
        for (const QString& call : callsStartingWith("draw "))
            drawn << call.section(' ', 1, 1).section('-', 0, 0);
        EXPECT_EQ(drawn, c.drawn);
        EXPECT_EQ(callsStartingWith("newpage").size(), c.newPages);
        // Refused pages end the job, never abort it.
        EXPECT_EQ(printers.calls.last(), "end");
        EXPECT_EQ(report.pagesPrinted, c.drawn.size());
        EXPECT_EQ(report.anythingPrinted(), !c.drawn.isEmpty());
        EXPECT_EQ(report.summary(), c.summary);
    }
}

TEST_F(PrintRoutine, LinesAreDrawnAsTallAsTheTwoResolutionsMakeThem) {
    // Printable area twice as tall as wide. A page spans the width, W units; a line is
    // (dots per inch / lines per inch) units tall. The special lines-per-inch values of 204-dot
    // pages come out of the same rule: 98 and 100 draw a line about two dots tall, 300 and more
    // about half a dot.
    struct Case {
        long width, height, linesPerInch, dotsPerInch;
        double drawnHeight;
    };
    // Worked case: {1728, 3000, 300, 204} draws 3000 × 204/300 = 2040 units tall, under the 3456
    // units down, so the page fits the width. Every case here fits the same way, so the drawn
    // width always equals the page width.
    const Case cases[] = {
        {1728, 1143, 98, 204, 1143 * 204.0 / 98},
        {1728, 1100, 100, 204, 1100 * 2.04},
        {1728, 2286, 196, 204, 2286 * 204.0 / 196},
        {1728, 2200, 200, 200, 2200},
        {1728, 3456, 391, 204, 3456 * 204.0 / 391},
        {1728, 3000, 300, 204, 3000 * 0.68},
        {2480, 3000, 300, 300, 3000},
        {3456, 3000, 391, 408, 3000 * 408.0 / 391},
        {2048, 1400, 98, 204, 1400 * 204.0 / 98},
        {2432, 3240, 196, 204, 3240 * 204.0 / 196},
        {1728, 1143, 38, 80, 1143 * 80.0 / 38},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " at " << c.dotsPerInch
                                        << " x " << c.linesPerInch);
        const Placement placed = placementOf({c.width, c.height, c.linesPerInch, c.dotsPerInch});
        EXPECT_DOUBLE_EQ(placed.unitsAcross, double(c.width));
        // The units down are twice the units across because the printable area is 1000 by 2000.
        EXPECT_DOUBLE_EQ(placed.unitsDown, 2.0 * c.width);
        EXPECT_DOUBLE_EQ(placed.drawnWidth, double(c.width));
        EXPECT_NEAR(placed.drawnHeight, c.drawnHeight, 1e-5);
    }
}

TEST_F(PrintRoutine, APageLongerThanTheSheetIsScaledDownWhole) {
    // A4's printable proportions: a fine page of legal length (2744 lines) is drawn 2856 units
    // tall, more than the 2443.8 the width leaves; the scale grows to show all of it.
    printers.printable = QSize(11906, 16838);
    struct Case {
        const char* name;
        FaxDocument::PageGeometry page;
        bool scaledDown;
    };
    // B4 standard: width 2048 leaves 2048 × 16838/11906 ≈ 2896.4 units down, but 1400 lines at
    // 204/98 make 2914.3, so it is scaled down; 1146 lines make 2385.5 and fit.
    const Case cases[] = {
        {"A4 fine page fits", {1728, 2292, 196, 204}, false},
        {"legal fine page", {1728, 2744, 196, 204}, true},
        {"B4-wide standard page of A4 length fits", {2048, 1146, 98, 204}, false},
        {"B4 standard page", {2048, 1400, 98, 204}, true},
        {"long roll", {1728, 20000, 196, 204}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Placement placed = placementOf(c.page);
        // Whatever the scale, the units keep the printable area's shape.
        EXPECT_NEAR(placed.unitsDown / placed.unitsAcross, 16838.0 / 11906, 1e-9)
            << "the printable area keeps its shape";
        EXPECT_LE(placed.drawnHeight, placed.unitsDown + 1e-6) << "nothing runs off the bottom";
        EXPECT_LE(placed.drawnWidth, placed.unitsAcross + 1e-6);
        // Drawn height over width equals the page's height in inches over its width in inches.
        EXPECT_NEAR(placed.drawnHeight / placed.drawnWidth,
                    double(c.page.height) / c.page.verticalResolution /
                        (double(c.page.width) / c.page.horizontalResolution),
                    1e-9)
            << "true proportions";
        // A scaled-down page fills the height exactly; one that fits fills the width exactly.
        if (c.scaledDown)
            EXPECT_DOUBLE_EQ(placed.drawnHeight, placed.unitsDown) << "fills the height";
        else
            EXPECT_DOUBLE_EQ(placed.drawnWidth, placed.unitsAcross) << "fills the width";
    }
}

TEST_F(PrintRoutine, UnknownPrinterPrintsNothingAndReadsNoDocument) {
    document.pages = {kFinePage};
    // Differing only in case, a trailing space, an unknown name and an empty one are all rejected
    // before the document or printers are asked anything, so the log stays empty.
    for (const char* name : {"pdf", "PDF ", "Nowhere", ""}) {
        SCOPED_TRACE(name);
        const PrintReport report = print(QString::fromUtf8(name));
        EXPECT_TRUE(printers.calls.isEmpty()) << printers.calls.join(", ").toStdString();
        EXPECT_FALSE(report.anythingPrinted());
        EXPECT_EQ(
            report.summary(),
            "何も印刷できませんでした: このデバイス名のプリンタがインストールされていません。");
    }
}

TEST_F(PrintRoutine, DocumentWithoutPagesMakesNoJobAndSaysWhy) {
    struct Case {
        int pageCount;
        QString countError;
        QString summary;
    };
    // A count error is passed on in the summary; a zero count without one gives the
    // document-has-no-pages message.
    const Case cases[] = {
        {0, "R0001.tif is missing or empty",
         "何も印刷できませんでした: R0001.tif is missing or empty"},
        {-1, "R0001.tif cannot be opened as a TIFF fax: Not a TIFF file",
         "何も印刷できませんでした: R0001.tif cannot be opened as a TIFF fax: Not a TIFF file"},
        {0, "", "何も印刷できませんでした: 原稿にページがありません。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pageCount);
        printers.calls.clear();
        document.pages = {kFinePage};
        document.reportedPageCount = c.pageCount;
        document.countError = c.countError;
        const PrintReport report = print();
        // The log stops after "pagecount", with neither "end" nor "abort".
        EXPECT_EQ(printers.calls, (QStringList{"select PDF R0001.tif", "pagecount"}));
        EXPECT_EQ(report.summary(), c.summary);
    }
}

// A count that stops early with an error still prints the pages it found, and the error becomes
// the summary.
TEST_F(PrintRoutine, ACountCutShortByDamageIsReportedWithThePagesPrinted) {
    document.pages = {kFinePage, kFinePage};
    document.countError = QStringLiteral("the pages end after page 2: bad link");
    const PrintReport report = print();
    EXPECT_EQ(report.pagesPrinted, 2);
    EXPECT_EQ(report.summary(), "the pages end after page 2: bad link");
}

TEST_F(PrintRoutine, AnErrorThrowsTheJobAwayAndReachesTheCaller) {
    struct Case {
        const char* name;
        QSize printable;
        FaxDocument::PageGeometry secondPage;
        QSet<int> unreadable;
        QStringList failing;
        bool reachesLastPage;
    };
    // Zero printable size, zero page width or resolution, an unreadable page image and a failing
    // draw or new page all stop before page 3 is saved; only a failing "end" comes after every
    // page was saved.
    const Case cases[] = {
        {"printable width 0", {0, 16838}, kFinePage, {}, {}, false},
        {"printable height 0", {11906, 0}, kFinePage, {}, {}, false},
        {"page width 0", {1000, 2000}, {0, 2286, 196, 204}, {}, {}, false},
        {"no line resolution", {1000, 2000}, {1728, 2286, 0, 204}, {}, {}, false},
        {"no dot resolution", {1000, 2000}, {1728, 2286, 196, 0}, {}, {}, false},
        {"page image not a picture", {1000, 2000}, kFinePage, {2}, {}, false},
        {"drawing fails", {1000, 2000}, kFinePage, {}, {"draw"}, false},
        {"new page fails", {1000, 2000}, kFinePage, {}, {"newpage"}, false},
        {"sending the job fails", {1000, 2000}, kFinePage, {}, {"end"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        printers.calls.clear();
        printers.printable = c.printable;
        printers.failing = c.failing;
        // The faulty geometry or unreadable image sits on page 2, so "save 3" in the log shows
        // whether printing went on past it.
        document.pages = {kFinePage, c.secondPage, kFinePage};
        document.unreadablePages = c.unreadable;
        EXPECT_THROW(print(), PrintError);
        // On every error the job is aborted as the last call and never ended.
        EXPECT_EQ(printers.calls.last(), "abort");
        EXPECT_FALSE(printers.calls.contains("end"));
        EXPECT_EQ(printers.calls.contains("save 3"), c.reachesLastPage)
            << "printing stops at the failing page";
    }
}

} // namespace
