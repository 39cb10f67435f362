/*
 * Checks the page codec the emulator relies on. encodeForLine turns a FaxPage into line data,
 * countLineRows counts its rows, writeLinePages files line pages as a TIFF and readFaxPages reads
 * that back; writeFaxPages and toNormalResolution handle plain documents. Round trips compare
 * whole FaxPage values, so any change of size or bits fails.
 */
#include "FaxPages.h"
#include "SampleFaxPages.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A std::string path inside dir, which removes the file when the test ends.
std::string pathIn(const QTemporaryDir& dir, const char* name) {
    return dir.filePath(QString::fromLatin1(name)).toStdString();
}

// Line data plus the session fields a reader needs to decode it: vertical resolution from the
// page, data format from the chosen coding. An empty coding result is reported together with
// encodeForLine's error.
LinePage linePage(const FaxPage& page, bool twoDimensional) {
    LinePage line;
    std::string error;
    line.data = encodeForLine(page, twoDimensional, &error);
    EXPECT_FALSE(line.data.empty()) << error;
    line.parameters[SessionParameters::VR] = page.fine ? 1 : 0;
    line.parameters[SessionParameters::DF] = twoDimensional ? 1 : 0;
    return line;
}

struct Coding {
    bool twoDimensional;
    bool fine;
};

// Runs once for each of the four coding and resolution pairs listed below.
class LineCoding : public ::testing::TestWithParam<Coding> {};

} // namespace

// What goes on the line decodes to the page again, and its rows are counted exactly: the count
// gives the captured file its length, so one row too many or too few spoils every page.
TEST_P(LineCoding, PagesSurviveTheLineAndTheCapturedFile) {
    const Coding coding = GetParam();
    QTemporaryDir dir;
    // Fine pages have twice the rows of normal ones: 2200 against 1100.
    const std::vector<FaxPage> pages = sampleFaxPages(2, coding.fine ? 2200 : 1100, coding.fine);
    std::vector<LinePage> line;
    for (const FaxPage& page : pages) {
        line.push_back(linePage(page, coding.twoDimensional));
        // The count must equal the page's height exactly.
        EXPECT_EQ(countLineRows(line.back().data, coding.twoDimensional), page.height);
        // The escape the serial line needs is exercised by real data.
        EXPECT_NE(line.back().data.find('\x10'), std::string::npos);
    }
    std::string error;
    ASSERT_TRUE(writeLinePages(pathIn(dir, "captured.tif"), line, &error)) << error;
    std::vector<FaxPage> read;
    ASSERT_TRUE(readFaxPages(pathIn(dir, "captured.tif"), &read, &error)) << error;
    EXPECT_EQ(read, pages);
}

INSTANTIATE_TEST_SUITE_P(Codings, LineCoding,
                         ::testing::Values(Coding{false, false}, Coding{false, true},
                                           Coding{true, false}, Coding{true, true}));

// Senders differ in how a page starts and ends; the count must not.
TEST(LineRows, CountIgnoresFillBitsMissingFirstEolAndReturnToControl) {
    const FaxPage page = sampleFaxPage(1, 40, false);
    std::string error;
    const std::string coded = encodeForLine(page, false, &error);
    // libtiff puts an EOL before every row; the first is in the first 12 bits.
    const std::string withoutRtc = coded.substr(0, coded.size() - 9);
    struct Case {
        const char* what;
        std::string data;
    };
    const Case cases[] = {
        {"as coded, with RTC", coded},
        {"without RTC", withoutRtc},
        {"fill bytes before the page", std::string(3, '\0') + coded},
    };
    // The same 40-row one-dimensional page must count 40 however it starts or ends.
    for (const Case& c : cases)
        EXPECT_EQ(countLineRows(c.data, false), 40) << c.what;
    // Fill alone (20 zero bytes) holds no rows, and empty data holds none either.
    EXPECT_EQ(countLineRows(std::string(20, '\0'), false), 0);
    EXPECT_EQ(countLineRows({}, true), 0);
}

TEST(FaxPageFiles, WrittenPagesReadBackAndFineBecomesNormalByHalving) {
    QTemporaryDir dir;
    const std::vector<FaxPage> pages = sampleFaxPages(3, 301, true);
    std::string error;
    ASSERT_TRUE(writeFaxPages(pathIn(dir, "doc.tif"), pages, &error)) << error;
    std::vector<FaxPage> read;
    ASSERT_TRUE(readFaxPages(pathIn(dir, "doc.tif"), &read, &error)) << error;
    EXPECT_EQ(read, pages);

    // 301 fine rows halve to 151, so an odd last row still yields a row. Normal row 75 is fine row
    // 150.
    const FaxPage normal = toNormalResolution(pages[0]);
    EXPECT_FALSE(normal.fine);
    EXPECT_EQ(normal.height, 151);
    const auto row = [](const FaxPage& page, int y) {
        // Rows are packed one after another in bits, rowBytes() bytes each.
        const auto start = page.bits.begin() + std::ptrdiff_t(y) * page.rowBytes();
        return std::vector<unsigned char>(start, start + page.rowBytes());
    };
    EXPECT_EQ(row(normal, 75), row(pages[0], 150));
    // A page already at normal resolution comes back unchanged.
    EXPECT_EQ(toNormalResolution(normal), normal);
}

TEST(FaxPageFiles, UnreadableFilesGiveAReason) {
    QTemporaryDir dir;
    std::vector<FaxPage> pages;
    std::string error;
    // A missing file's error names its path. A file that is not a TIFF still gives some reason.
    EXPECT_FALSE(readFaxPages(pathIn(dir, "missing.tif"), &pages, &error));
    EXPECT_NE(error.find("missing.tif"), std::string::npos) << error;

    const std::string notTiff = pathIn(dir, "text.tif");
    std::FILE* file = std::fopen(notTiff.c_str(), "w");
    std::fputs("not a fax", file);
    std::fclose(file);
    error.clear();
    EXPECT_FALSE(readFaxPages(notTiff, &pages, &error));
    EXPECT_FALSE(error.empty());
}
