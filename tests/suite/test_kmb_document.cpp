/*
 * Google tests for KmbDocument's PageCount, PageInfo, SavePageImage and lastError. Each test
 * builds faxes with writeBlockFax, may damage them by editing bytes or with corruptPage, then
 * checks page counts, page geometry and bitmap pixels. They also check that failures print nothing
 * to stderr and that a failed save leaves the output file as it was. stderrDuring captures file
 * descriptor 2 into a temporary file. directoryOffsets, linkAt and put32 walk and rewrite the
 * directory chain of a little-endian TIFF.
 */
#include "KmbDocument.h"
#include "SuiteTestSupport.h"
#include "TestEnvironment.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QtEndian>

#include <functional>
#include <gtest/gtest.h>
#include <tiffio.h>
#include <unistd.h>

namespace {

// Everything written to stderr while `action` runs.
template <typename Action> QByteArray stderrDuring(Action action) {
    // Flushed first so that earlier buffered stderr text is not counted as noise. dup keeps the
    // real descriptor so it can be put back afterwards.
    fflush(stderr);
    const int saved = dup(2);
    FILE* capture = tmpfile();
    dup2(fileno(capture), 2);
    action();
    // Flushes whatever the action left buffered into the temporary file before descriptor 2 is
    // restored, then rewinds to read the file from its start.
    fflush(stderr);
    dup2(saved, 2);
    close(saved);
    QByteArray text;
    rewind(capture);
    char buffer[256];
    while (size_t n = fread(buffer, 1, sizeof buffer, capture))
        text.append(buffer, qsizetype(n));
    fclose(capture);
    return text;
}

// gtest builds a fresh fixture for each TEST_F, so every test gets its own environment and
// document.
class KmbDocumentTest : public ::testing::Test {
protected:
    QString path(const char* name) const { return env.root() + QLatin1Char('/') + name; }
    TestEnvironment env;
    KmbDocument document;
};

TEST_F(KmbDocumentTest, PageCountOfWhatIsNotAFaxIsZeroOrLessWithTheRealReason) {
    env.writeFile(path("empty.tif"), {});
    env.writeFile(path("text.tif"), "this is not a TIFF file\n");
    // Only the four-byte little-endian TIFF signature, with no offset to a first directory.
    env.writeFile(path("truncated.tif"), QByteArray("II*\0", 4));
    // Missing and empty files share one message. The text file's reason is libtiff's own wording,
    // which must reach lastError while stderr stays empty.
    const struct {
        const char* name;
        const char* reason; // part of lastError()
    } cases[] = {{"missing.tif", "missing.tif がないか、空です。"},
                 {"empty.tif", "empty.tif がないか、空です。"},
                 {"text.tif", "bad magic number"},
                 {"truncated.tif", "truncated.tif をTIFF形式のFAXとして開けません: "}};
    for (const auto& c : cases) {
        // Starts at 1 so that a call that never assigns count fails EXPECT_LE.
        int count = 1;
        const QByteArray noise = stderrDuring([&] { count = document.PageCount(path(c.name)); });
        EXPECT_LE(count, 0) << c.name;
        EXPECT_TRUE(noise.isEmpty()) << c.name << ": " << noise.constData();
        EXPECT_TRUE(document.lastError().contains(QString::fromUtf8(c.reason)))
            << c.name << ": " << document.lastError().toStdString();
    }
}

TEST_F(KmbDocumentTest, PageGeometryFollowsTheFile) {
    writeBlockFax(path("standard.tif"), 3, 98);
    writeBlockFax(path("fine.tif"), 1, 196);
    EXPECT_EQ(document.PageCount(path("standard.tif")), 3);
    EXPECT_EQ(document.PageCount(path("fine.tif")), 1);
    // Page numbers 0, -1 and one past the last, and a missing file, all give zero geometry.
    const struct {
        const char* name;
        int page;
        long width, height, linesPerInch;
    } cases[] = {
        {"standard.tif", 1, 1728, 1143, 98}, {"standard.tif", 3, 1728, 1143, 98},
        {"fine.tif", 1, 1728, 2286, 196},    {"standard.tif", 0, 0, 0, 0},
        {"standard.tif", 4, 0, 0, 0},        {"standard.tif", -1, 0, 0, 0},
        {"missing.tif", 1, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const auto geometry = document.PageInfo(path(c.name), c.page);
        EXPECT_EQ(geometry.width, c.width) << c.name << " page " << c.page;
        EXPECT_EQ(geometry.height, c.height) << c.name << " page " << c.page;
        EXPECT_EQ(geometry.verticalResolution, c.linesPerInch) << c.name << " page " << c.page;
    }
}

TEST_F(KmbDocumentTest, ResolutionInCentimetresIsGivenPerInch) {
    const QString file = path("metric.tif");
    TIFF* tiff = TIFFOpen(QFile::encodeName(file).constData(), "w");
    ASSERT_NE(tiff, nullptr);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 1728);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 4);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_CENTIMETER);
    TIFFSetField(tiff, TIFFTAG_XRESOLUTION, 80.0f);
    TIFFSetField(tiff, TIFFTAG_YRESOLUTION, 77.0f);
    // 1728 dots / 8 = 216 bytes per row. All bits are zero, which with MINISWHITE is a white row.
    QByteArray row(216, '\0');
    for (int y = 0; y < 4; ++y)
        TIFFWriteScanline(tiff, row.data(), quint32(y), 0);
    TIFFClose(tiff);
    EXPECT_EQ(document.PageInfo(file, 1).verticalResolution, 196); // 77 lines/cm = 195.58 lpi
    // Saving must also accept the centimetre unit, not only report it.
    EXPECT_EQ(document.SavePageImage(file, path("metric.bmp"), 1), 0)
        << document.lastError().toStdString();
}

TEST_F(KmbDocumentTest, SavedPageIsAOneBitBitmapOfThatPage) {
    writeBlockFax(path("fax.tif"), 3, 196);
    for (int page = 1; page <= 3; ++page) {
        const QString bitmap = path("page.bmp");
        ASSERT_EQ(document.SavePageImage(path("fax.tif"), bitmap, page), 0)
            << document.lastError().toStdString();
        QImage image(bitmap);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.format(), QImage::Format_Mono);
        EXPECT_EQ(image.size(), QSize(1728, 2286));
        // Converts the bitmap's dots per metre back to lines per inch.
        EXPECT_EQ(qRound(image.dotsPerMeterY() * 0.0254), 196);
        // Page n has its black square at x = n * 100, y = 50 (40 dots); everything else is white.
        EXPECT_EQ(image.pixelColor(page * 100 + 20, 70), QColor(Qt::black)) << "page " << page;
        // The dot just left of the square and the row just above it check that the square does not
        // spill over its edges.
        EXPECT_EQ(image.pixelColor(page * 100 - 1, 70), QColor(Qt::white)) << "page " << page;
        EXPECT_EQ(image.pixelColor(page * 100 + 20, 49), QColor(Qt::white)) << "page " << page;
        EXPECT_EQ(image.pixelColor(1727, 2285), QColor(Qt::white)) << "page " << page;
        // Cycles 1→2, 2→3, 3→1, so each page is checked for the absence of another page's square.
        const int otherPage = page % 3 + 1;
        EXPECT_EQ(image.pixelColor(otherPage * 100 + 20, 70), QColor(Qt::white)) << "page " << page;
    }
}

// The directory offsets of a little-endian TIFF, as its links give them (for files the test
// made itself, so no checks).
QList<quint32> directoryOffsets(const QByteArray& tiff) {
    // The first directory offset sits at byte 4. Each directory is a 2-byte entry count, 12 bytes
    // per entry, then a 4-byte link. For example, a directory at 8 with 15 entries has its link at
    // 8 + 2 + 180 = 190. The cap of 10 stops a looping chain.
    QList<quint32> offsets;
    for (quint32 at = qFromLittleEndian<quint32>(tiff.constData() + 4);
         at != 0 && offsets.size() < 10;
         at = qFromLittleEndian<quint32>(tiff.constData() + at + 2 +
                                         12 * qFromLittleEndian<quint16>(tiff.constData() + at)))
        offsets << at;
    return offsets;
}

// Where the link to the next directory of the directory at `directory` is.
qsizetype linkAt(const QByteArray& tiff, quint32 directory) {
    return directory + 2 + 12 * qFromLittleEndian<quint16>(tiff.constData() + directory);
}

// Writes four little-endian bytes in place. The array must already reach at + 4.
void put32(QByteArray& bytes, qsizetype at, quint32 value) {
    qToLittleEndian(value, bytes.data() + at);
}

TEST_F(KmbDocumentTest,
       DamagedPageChainsCountOnlyThePagesThatCanBeReachedAndNeverGiveOneForAnother) {
    struct Case {
        const char* name;
        int pagesWritten;
        std::function<void(QByteArray&)> damage;
        int pages;
        bool countIsShort;
    };
    const Case cases[] = {
        {"last link cut by one byte", 1,
         [](QByteArray& fax) { fax.truncate(linkAt(fax, directoryOffsets(fax)[0]) + 3); }, 1, true},
        {"empty third directory linking back into the header", 3,
         [](QByteArray& fax) {
             const quint32 third = directoryOffsets(fax)[2];
             // The third directory now has zero entries, and its link points to offset 4, the
             // header's own first-directory field.
             qToLittleEndian<quint16>(0, fax.data() + third);
             put32(fax, third + 2, 4);
         },
         2, true},
        {"second page links back to the first", 3,
         [](QByteArray& fax) {
             const QList<quint32> offsets = directoryOffsets(fax);
             // Page 2 links back to page 1, so page 3 cannot be reached and only two distinct
             // pages remain.
             put32(fax, linkAt(fax, offsets[1]), offsets[0]);
         },
         2, true},
        {"first page links past the end of the file", 2,
         [](QByteArray& fax) {
             put32(fax, linkAt(fax, directoryOffsets(fax)[0]), quint32(fax.size() + 1000));
         },
         1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString fax = path("chain.tif");
        writeBlockFax(fax, c.pagesWritten, 98);
        QByteArray bytes = env.readFile(fax);
        c.damage(bytes);
        env.writeFile(fax, bytes);

        EXPECT_EQ(document.PageCount(fax), c.pages);
        // Every case loses pages, so lastError must explain why the count is short.
        EXPECT_EQ(document.lastError().isEmpty(), !c.countIsShort)
            << document.lastError().toStdString();
        const QString bitmap = path("page.bmp");
        for (int page = 1; page <= c.pages; ++page) {
            ASSERT_EQ(document.SavePageImage(fax, bitmap, page), 0)
                << "page " << page << ": " << document.lastError().toStdString();
            const QImage image(bitmap);
            // Each saved page must show only its own square, which proves no damaged link made one
            // page stand in for another.
            for (int shown = 1; shown <= c.pagesWritten; ++shown)
                EXPECT_EQ(image.pixelColor(shown * 100 + 20, 70) == QColor(Qt::black),
                          shown == page)
                    << "page " << page << " shows page " << shown << "'s square";
            EXPECT_EQ(document.PageInfo(fax, page).width, 1728);
        }
        // Pages past the reachable ones, up to two past those written, are refused with
        // pageNotAvailable. No bitmap is written for them and their width is 0.
        for (int page = c.pages + 1; page <= c.pagesWritten + 2; ++page) {
            // Removed first so that the exists check reflects only this call.
            QFile::remove(bitmap);
            EXPECT_EQ(document.SavePageImage(fax, bitmap, page), KmbDocument::pageNotAvailable)
                << "page " << page;
            EXPECT_FALSE(QFile::exists(bitmap));
            EXPECT_EQ(document.PageInfo(fax, page).width, 0) << "page " << page;
        }
    }
}

TEST_F(KmbDocumentTest, CorruptPageFailsQuietlyAndTheOthersStillDecode) {
    const QString fax = path("damaged.tif");
    const QString bitmap = path("page.bmp");
    writeBlockFax(fax, 3, 98);
    corruptPage(fax, 2);
    EXPECT_EQ(document.PageCount(fax), 3);
    ASSERT_EQ(document.SavePageImage(fax, bitmap, 1), 0);
    // Kept to check that the failed page 2 leaves this file untouched.
    const QByteArray firstPage = env.readFile(bitmap);

    long result = 0;
    const QByteArray noise = stderrDuring([&] { result = document.SavePageImage(fax, bitmap, 2); });
    EXPECT_NE(result, 0);
    EXPECT_TRUE(noise.isEmpty()) << noise.constData();
    EXPECT_FALSE(document.lastError().isEmpty());
    EXPECT_EQ(env.readFile(bitmap), firstPage) << "a failed page must leave the bitmap as it was";

    EXPECT_EQ(document.SavePageImage(fax, bitmap, 3), 0);
    // Dot 320 lies inside page 3's square (300 to 339), so page 3 still decodes after page 2
    // failed.
    EXPECT_EQ(QImage(bitmap).pixelColor(320, 70), QColor(Qt::black));
}

TEST_F(KmbDocumentTest, PagesThatAreNotThereAreRefused) {
    writeBlockFax(path("fax.tif"), 2, 98);
    env.writeFile(path("text.tif"), "not a fax");
    const struct {
        const char* name;
        int page;
    } cases[] = {
        {"fax.tif", 0}, {"fax.tif", 3}, {"fax.tif", -1}, {"missing.tif", 1}, {"text.tif", 1}};
    for (const auto& c : cases) {
        long result = 0;
        const QByteArray noise = stderrDuring(
            [&] { result = document.SavePageImage(path(c.name), path("out.bmp"), c.page); });
        EXPECT_NE(result, 0) << c.name << " page " << c.page;
        EXPECT_TRUE(noise.isEmpty()) << c.name << ": " << noise.constData();
        // out.bmp is never written by any case, including a missing file and a text file.
        EXPECT_FALSE(QFile::exists(path("out.bmp"))) << c.name << " page " << c.page;
    }
}

TEST_F(KmbDocumentTest, TheWorkFileTakesEachPageWholeAndIsNeverWrittenThroughALink) {
    writeBlockFax(path("fine.tif"), 1, 196);
    writeBlockFax(path("standard.tif"), 1, 98);
    const QString bitmap = path("KMBVIEWTEMP.BMP");
    ASSERT_EQ(document.SavePageImage(path("fine.tif"), bitmap, 1), 0);
    ASSERT_EQ(document.SavePageImage(path("standard.tif"), bitmap, 1), 0)
        << document.lastError().toStdString();
    EXPECT_EQ(QImage(bitmap).size(), QSize(1728, 1143));
    // 62 bytes of headers and a two-colour palette, plus 216 bytes per row (1728 / 8, already a
    // multiple of 4). Any leftover rows of the fine page would make the file larger.
    EXPECT_EQ(QFileInfo(bitmap).size(), 62 + 216 * 1143) << "nothing of the longer page is left";

    const QString victim = path("victim.txt");
    env.writeFile(victim, "not a bitmap");
    QFile::remove(bitmap);
    // The work file becomes a link to victim. Saving must replace the link rather than write
    // through it into victim.
    ASSERT_TRUE(QFile::link(victim, bitmap));
    ASSERT_EQ(document.SavePageImage(path("fine.tif"), bitmap, 1), 0);
    EXPECT_EQ(env.readFile(victim), "not a bitmap");
    EXPECT_FALSE(QFileInfo(bitmap).isSymLink());
    EXPECT_EQ(QImage(bitmap).size(), QSize(1728, 2286));
}

TEST_F(KmbDocumentTest, BitmapThatCannotBeWrittenIsAFailure) {
    writeBlockFax(path("fax.tif"), 1, 98);
    // The folder does not exist, so the bitmap cannot be created and the call must report failure.
    EXPECT_NE(document.SavePageImage(path("fax.tif"), path("no/such/folder/page.bmp"), 1), 0);
}

} // namespace
