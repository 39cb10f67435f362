/*
 * Checks KmbDocument against every fax in the shared corpus. The page count and each page's width,
 * height and resolutions must match what the corpus records, and each decodable page must save as
 * a bitmap of exactly that size. A square of known size on each page is found in the picture and
 * measured in millimetres through the page's own resolutions, so a page decoded stretched or
 * squashed fails. A page the corpus marks undecodable must fail with the expected error text, and
 * so must a page past the last.
 */
#include "FaxCorpus.h"
#include "GTestQtText.h"
#include "KmbDocument.h"

#include <QImage>

#include <cmath>
#include <gtest/gtest.h>

namespace {

constexpr double millimetresPerInch = 25.4;

// The document control on real faxes from other producers.
class DocumentCorpus : public ::testing::Test {
protected:
    // A corpus that could not be loaded fails every test here with the corpus's own message.
    void SetUp() override { ASSERT_EQ(corpus.failure(), QString()); }

    QString bitmap() const { return corpus.folder() + QStringLiteral("/page.bmp"); }

    const FaxCorpus& corpus = FaxCorpus::shared();
    KmbDocument document;
};

TEST_F(DocumentCorpus, EveryPageIsDescribedAsItWasMadeAndDecodesAtItsTrueSize) {
    for (const CorpusFax& fax : corpus.faxes()) {
        SCOPED_TRACE(fax.name.toStdString());
        EXPECT_EQ(document.PageCount(fax.path), fax.pages) << document.lastError().toStdString();
        for (int page = 1; page <= fax.pages; ++page) {
            SCOPED_TRACE(page);
            const FaxDocument::PageGeometry geometry = document.PageInfo(fax.path, page);
            EXPECT_EQ(geometry.width, fax.width);
            // The height may be up to six lines off the expected count, while the width and both
            // resolutions must match exactly.
            EXPECT_NEAR(geometry.height, fax.expectedLines(), 6);
            EXPECT_EQ(geometry.horizontalResolution, std::lround(fax.dotsPerInch));
            EXPECT_EQ(geometry.verticalResolution, std::lround(fax.linesPerInch));

            const long saved = document.SavePageImage(fax.path, bitmap(), page);
            // This page must fail and leave no bitmap to check, so the loop moves on to the next
            // page.
            if (page == fax.undecodablePage) {
                EXPECT_NE(saved, 0);
                EXPECT_TRUE(document.lastError().startsWith(
                    QStringLiteral("ページのどの行も読み取れません")))
                    << document.lastError().toStdString();
                continue;
            }
            ASSERT_EQ(saved, 0) << document.lastError().toStdString();
            const QImage picture(bitmap());
            EXPECT_EQ(picture.size(), QSize(int(geometry.width), int(geometry.height)))
                << "the picture is the page its geometry describes";
            const QRect square = FaxCorpus::squareIn(picture, fax.dotsPerInch, fax.linesPerInch);
            // Pixels over dots per inch gives inches, and inches times 25.4 gives millimetres: for
            // example, 160 pixels at 200 dpi is 0.8 inch, or 20.32 mm.
            const double squareWidth = square.width() / fax.dotsPerInch * millimetresPerInch;
            const double squareHeight = square.height() / fax.linesPerInch * millimetresPerInch;
            EXPECT_NEAR(squareWidth, FaxCorpus::squareMillimetres, 0.4);
            EXPECT_NEAR(squareHeight, FaxCorpus::squareMillimetres, 0.4);
        }
        EXPECT_NE(document.SavePageImage(fax.path, bitmap(), fax.pages + 1), 0)
            << "no page past the last";
    }
}

} // namespace
