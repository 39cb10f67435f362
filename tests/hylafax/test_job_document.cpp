/*
 * Checks how JobDocument readies a received fax for a forwarding job. The helpers file pages with
 * libtiff in a chosen coding, fill order, strip height and return-to-control setting, and read the
 * prepared bytes back both as pictures and as per-page tags. Hand-built T.4 bit strings test the
 * row-end check that the preparation depends on. Documents that need no mending, or cannot be
 * mended, must come back byte for byte with the expected data format.
 */
#include "FaxEngine.h"
#include "FaxPages.h"
#include "GTestQtText.h"
#include "JobDocument.h"
#include "SampleFaxPages.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <tiffio.h>

// The document a forwarding job hands the fax server: received Group 3 pages as one strip each,
// their rows as coded, every page closed by an end-of-line after its last row, whatever the
// fill order, coding and strips they were filed with; anything else goes as it was.

namespace {

// How a receiver may have filed a fax.
struct Filing {
    // Label passed to SCOPED_TRACE so that a failure names the filing that caused it.
    const char* what;
    bool twoDimensional;
    uint16_t fillOrder;
    // Equal to the page height, this gives one strip per page; smaller values split each page into
    // several strips.
    uint32_t rowsPerStrip;
    bool returnToControl; // libtiff leaves it out of TIFF files unless asked
    // Only Group 3 filings set the Group 3 options and fax mode; a Group 4 filing leaves both
    // unset.
    uint16_t compression = COMPRESSION_CCITTFAX3;
};

// Written into every page's description and date tags, then expected back unchanged after
// preparation.
const char* const kSender = "+81 3 5555 0000";
const char* const kDate = "2026:12:12 16:55:41";

// Writes (or with mode "a", adds) the pages as filed.
bool writeFiled(const QString& path, const std::vector<FaxPage>& pages, const Filing& filing,
                const char* mode = "w") {
    // Mode "a" adds directories after the pages already in the file; the mixed document is built
    // this way.
    TIFF* tiff = TIFFOpen(QFile::encodeName(path).constData(), mode);
    if (!tiff)
        return false;
    bool ok = true;
    // Once a scanline or directory write fails, `ok` stops both loops, and the file is still
    // closed.
    for (std::size_t i = 0; i < pages.size() && ok; ++i) {
        const FaxPage& page = pages[i];
        TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(page.width));
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(page.height));
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(1));
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, filing.compression);
        if (filing.compression == COMPRESSION_CCITTFAX3) {
            TIFFSetField(tiff, TIFFTAG_GROUP3OPTIONS,
                         uint32_t(filing.twoDimensional ? GROUP3OPT_2DENCODING : 0));
            // FAXMODE_CLASSF is libtiff's no-RTC mode; FAXMODE_CLASSIC lets libtiff write
            // return-to-control into the coded data.
            TIFFSetField(tiff, TIFFTAG_FAXMODE,
                         filing.returnToControl ? FAXMODE_CLASSIC : FAXMODE_CLASSF);
        }
        TIFFSetField(tiff, TIFFTAG_FILLORDER, filing.fillOrder);
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, filing.rowsPerStrip);
        TIFFSetField(tiff, TIFFTAG_XRESOLUTION, 204.0f);
        TIFFSetField(tiff, TIFFTAG_YRESOLUTION, page.fine ? 196.0f : 98.0f);
        TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        // Page numbers start at zero and carry the total count, so the second of two pages is (1,
        // 2).
        TIFFSetField(tiff, TIFFTAG_PAGENUMBER, uint16_t(i), uint16_t(pages.size()));
        TIFFSetField(tiff, TIFFTAG_IMAGEDESCRIPTION, kSender);
        TIFFSetField(tiff, TIFFTAG_DATETIME, kDate);
        // One packed scanline of the page, copied from its row in `bits` before each write.
        std::vector<unsigned char> row(std::size_t(page.rowBytes()));
        for (int y = 0; y < page.height && ok; ++y) {
            std::copy_n(page.bits.begin() + std::ptrdiff_t(y) * page.rowBytes(), row.size(),
                        row.begin());
            ok = TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0) == 1;
        }
        // Each page gets its own directory, so every page becomes a separate TIFF page.
        ok = ok && TIFFWriteDirectory(tiff) == 1;
    }
    TIFFClose(tiff);
    return ok;
}

// What each page of a TIFF holds besides its picture.
struct PageFacts {
    uint32_t strips = 0;
    bool open = true; // its coded data leaves the last row without an end-of-line
    std::string description;
    std::string date;
    uint16_t number = 0;
    uint16_t count = 0;
    float linesPerInch = 0;
};

// Returns one entry per directory, or an empty list when the file cannot be opened as a TIFF.
std::vector<PageFacts> factsOf(const QString& path) {
    std::vector<PageFacts> facts;
    TIFF* tiff = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tiff)
        return facts;
    do {
        PageFacts page;
        page.strips = TIFFNumberOfStrips(tiff);
        uint32_t options = 0;
        uint16_t fillOrder = FILLORDER_MSB2LSB;
        // Defaulted reads give 0 options (one-dimensional) and MSB-first fill when the tags are
        // absent.
        TIFFGetFieldDefaulted(tiff, TIFFTAG_GROUP3OPTIONS, &options);
        TIFFGetFieldDefaulted(tiff, TIFFTAG_FILLORDER, &fillOrder);
        uint64_t* sizes = nullptr;
        TIFFGetField(tiff, TIFFTAG_STRIPBYTECOUNTS, &sizes);
        // Only the raw bytes of the last strip are fetched, because the page's final row ends
        // there.
        QByteArray last(qsizetype(sizes[page.strips - 1]), '\0');
        TIFFReadRawStrip(tiff, page.strips - 1, last.data(), last.size());
        page.open = JobDocument::lastRowIsOpen(last, options & GROUP3OPT_2DENCODING,
                                               fillOrder == FILLORDER_LSB2MSB);
        char* text = nullptr;
        if (TIFFGetField(tiff, TIFFTAG_IMAGEDESCRIPTION, &text) == 1)
            page.description = text;
        if (TIFFGetField(tiff, TIFFTAG_DATETIME, &text) == 1)
            page.date = text;
        TIFFGetField(tiff, TIFFTAG_PAGENUMBER, &page.number, &page.count);
        TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &page.linesPerInch);
        facts.push_back(page);
    } while (TIFFReadDirectory(tiff) == 1);
    TIFFClose(tiff);
    return facts;
}

// A decode failure is recorded as a test failure, but whatever pages were read are still returned.
std::vector<FaxPage> picturesOf(const QString& path) {
    std::vector<FaxPage> pages;
    std::string error;
    EXPECT_TRUE(readFaxPages(path.toStdString(), &pages, &error)) << error;
    return pages;
}

// An unreadable or missing file gives an empty array.
QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Returns the path even if the write failed; the EXPECT records the failure.
QString written(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    return path;
}

// T.4 data written as bits in the order they go on the line.
QByteArray lineBits(const std::string& bits, bool lsbFirst) {
    // Rounds up to whole bytes and leaves unused trailing bits zero. For example, 12 bits take 2
    // bytes; bit 11 sets 0x10 in byte 1 when MSB-first and 0x08 when LSB-first.
    QByteArray bytes((qsizetype(bits.size()) + 7) / 8, '\0');
    for (std::size_t i = 0; i < bits.size(); ++i) {
        if (bits[i] == '1')
            bytes[qsizetype(i / 8)] = char(static_cast<unsigned char>(bytes[qsizetype(i / 8)]) |
                                           (1u << (lsbFirst ? i % 8 : 7 - i % 8)));
    }
    return bytes;
}

// A T.4 end-of-line code: eleven zeros followed by a one.
const std::string kEol = "000000000001";

} // namespace

TEST(JobDocument, FiledPagesGoOutAsOneClosedStripEachWithTheirPicturesAndTags) {
    const std::vector<FaxPage> pages = sampleFaxPages(2, 1100, true);
    // With 1100 rows, strips of 151 rows give 8 strips (the last has 43 rows), and 1100 / 3 + 1 =
    // 367 gives 3 strips. Every filing must still come out as one strip per page.
    const Filing filings[] = {
        {"as the server's receiver files them: MR, least significant bit first, strips of 151 "
         "rows, no return-to-control",
         true, FILLORDER_LSB2MSB, 151, false},
        {"MH, most significant bit first, one strip, no return-to-control", false,
         FILLORDER_MSB2LSB, 1100, false},
        {"MR in strips that end with return-to-control", true, FILLORDER_MSB2LSB, 1100 / 3 + 1,
         true},
    };
    QTemporaryDir dir;
    for (const Filing& filing : filings) {
        SCOPED_TRACE(filing.what);
        // The same two paths are overwritten on each pass, since mode "w" truncates.
        const QString filed = dir.filePath(QStringLiteral("filed.tif"));
        ASSERT_TRUE(writeFiled(filed, pages, filing));
        const JobDocument::Prepared job = JobDocument::prepare(filed);
        const QString sent = written(dir, QStringLiteral("job.tif"), job.bytes);

        // Equal pictures show that the rows came through as coded, whatever the fill order or
        // strips.
        EXPECT_EQ(picturesOf(sent), pages);
        const std::vector<PageFacts> facts = factsOf(sent);
        ASSERT_EQ(facts.size(), pages.size());
        for (std::size_t i = 0; i < facts.size(); ++i) {
            EXPECT_EQ(facts[i].strips, 1u) << "page " << i + 1;
            EXPECT_FALSE(facts[i].open) << "page " << i + 1;
            EXPECT_EQ(facts[i].description, kSender);
            EXPECT_EQ(facts[i].date, kDate);
            EXPECT_EQ(facts[i].number, i);
            EXPECT_EQ(facts[i].count, pages.size());
            // 196 lines per inch because the sample pages are fine resolution.
            EXPECT_EQ(facts[i].linesPerInch, 196.0f);
        }
        // One-dimensional pages are sent one-dimensional, so the server need not code them anew.
        EXPECT_EQ(job.dataFormat, filing.twoDimensional ? QString() : QStringLiteral("g31d"));
    }
}

TEST(JobDocument, WhatNeedsNothingOrCannotBeMendedGoesAsItIs) {
    QTemporaryDir dir;
    const std::vector<FaxPage> pages = sampleFaxPages(2, 300, false);
    const QString closedMh = dir.filePath(QStringLiteral("closed-mh.tif"));
    // A single MH strip per page that already ends in return-to-control needs nothing, yet it is
    // still reported as one-dimensional.
    ASSERT_TRUE(writeFiled(closedMh, pages, {"", false, FILLORDER_LSB2MSB, 300, true}));
    const QString g4 = dir.filePath(QStringLiteral("g4.tif"));
    ASSERT_TRUE(
        writeFiled(g4, pages, {"", false, FILLORDER_MSB2LSB, 300, false, COMPRESSION_CCITTFAX4}));
    // An open Group 3 page before a Group 4 one: the document is not rewritten in part.
    const QString mixed = dir.filePath(QStringLiteral("mixed.tif"));
    // Page one is an open MR page and page two is Group 4, appended as a second directory.
    ASSERT_TRUE(writeFiled(mixed, {pages[0]}, {"", true, FILLORDER_LSB2MSB, 300, false}));
    ASSERT_TRUE(writeFiled(mixed, {pages[1]},
                           {"", false, FILLORDER_MSB2LSB, 300, false, COMPRESSION_CCITTFAX4}, "a"));
    struct Case {
        const char* what;
        QString path;
        QString dataFormat;
    };
    const Case cases[] = {
        {"one closed MH strip a page", closedMh, QStringLiteral("g31d")},
        {"Group 4 pages", g4, QString()},
        {"a Group 3 page and a Group 4 page", mixed, QString()},
        {"no TIFF at all", written(dir, QStringLiteral("text.tif"), "II*\0 this is not a fax"),
         QString()},
        {"an empty file", written(dir, QStringLiteral("empty.tif"), QByteArray()), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const JobDocument::Prepared job = JobDocument::prepare(c.path);
        // Every case must return exactly the file's own bytes.
        EXPECT_EQ(job.bytes, contents(c.path));
        EXPECT_EQ(job.dataFormat, c.dataFormat);
    }

    // A missing file is not passed through as-is: prepare throws a SuiteError whose text names the
    // file.
    try {
        JobDocument::prepare(dir.filePath(QStringLiteral("gone.tif")));
        ADD_FAILURE() << "a missing document was prepared";
    } catch (const SuiteError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("gone.tif"))) << e.what();
    }
}

TEST(JobDocument, ALastRowIsOpenUntilAnEndOfLineFollowsIt) {
    struct Case {
        const char* what;
        std::string bits;
        bool twoDimensional;
        bool open;
    };
    // A white MH row: white run 1728 (makeup 010011011) and white run 0 (00110101).
    const std::string whiteRow = "010011011"
                                 "00110101";
    // In MR coding, each end-of-line is followed by a tag bit (1 means a one-dimensional row), so
    // the lone "1" after the last end-of-line begins no row.
    const Case cases[] = {
        {"nothing", "", false, false},
        {"a row without any end-of-line", whiteRow, false, true},
        {"a row after an end-of-line", kEol + whiteRow, false, true},
        {"a row closed by an end-of-line", kEol + whiteRow + kEol, false, false},
        {"fill bits after the closing end-of-line", kEol + whiteRow + kEol + "0000", false, false},
        {"fill bits before it", kEol + whiteRow + "0000000" + kEol, false, false},
        {"a two-dimensional row (tag 0, V0) after an end-of-line", kEol + "0" + "1", true, true},
        {"the tag of a row is no row", kEol + "1" + whiteRow + kEol + "1", true, false},
        {"a two-dimensional row closed", kEol + "0" + "1" + kEol + "1", true, false},
    };
    for (const Case& c : cases) {
        // Each case is built and checked in both bit orders, since the check must read bits in
        // line order.
        for (const bool lsbFirst : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (lsbFirst ? ", LSB first" : ", MSB first"));
            const QByteArray data = lineBits(c.bits, lsbFirst);
            EXPECT_EQ(JobDocument::lastRowIsOpen(data, c.twoDimensional, lsbFirst), c.open);
            // The return-to-control sequence closes any page, and is no row itself.
            EXPECT_FALSE(JobDocument::lastRowIsOpen(
                data + JobDocument::returnToControl(c.twoDimensional, lsbFirst), c.twoDimensional,
                lsbFirst));
        }
    }
    // Six end-of-line codes: 72 bits, and 78 where each carries a row's tag.
    EXPECT_EQ(JobDocument::returnToControl(false, true),
              lineBits(kEol + kEol + kEol + kEol + kEol + kEol, true));
    // Each of the six end-of-line codes carries a tag bit: 6 × 13 = 78 bits, which round up to 10
    // bytes.
    EXPECT_EQ(JobDocument::returnToControl(true, false).size(), 10);
}
