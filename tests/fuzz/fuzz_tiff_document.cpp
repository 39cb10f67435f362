// The TIFF fax document control. Input: the bytes of a document.
//
// What must hold, whatever the file holds: the page count and the pages agree. Every page from 1
// to PageCount is reached (SavePageImage and PageInfo never call it missing), a page that is
// saved is a picture of exactly the size PageInfo gives, no page past the count nor below 1 is
// ever given, and asking twice (or asking a control that has not counted) gives the same page. A
// count of 0 or less says why.
#include "FuzzSupport.h"
#include "KmbDocument.h"

#include <QFile>
#include <QImage>

#include <algorithm>

namespace {

// Enough to see every page of a fuzzed chain without decoding dozens of pages per input.
constexpr int kPagesLooked = 6;

QString describe(const FaxDocument::PageGeometry& g) {
    return QStringLiteral("%1 x %2 at %3 x %4")
        .arg(g.width)
        .arg(g.height)
        .arg(g.horizontalResolution)
        .arg(g.verticalResolution);
}

bool isMissing(const FaxDocument::PageGeometry& g) {
    return g.width == 0 && g.height == 0 && g.verticalResolution == 0 &&
           g.horizontalResolution == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Fuzz::ScratchWorld& world = Fuzz::ScratchWorld::instance();
    const QString document = world.root() + QStringLiteral("/fax.tif");
    const QString bitmap = world.root() + QStringLiteral("/page.bmp");
    Fuzz::ScratchWorld::put(document,
                            QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));

    KmbDocument control;
    const int pages = control.PageCount(document);
    FUZZ_CHECK(pages <= KmbDocument::maxPages, QString::number(pages));
    FUZZ_CHECK(pages > 0 || !control.lastError().isEmpty(),
               QStringLiteral("no pages and no reason"));

    const int looked = std::clamp(pages, 0, kPagesLooked);
    for (int page = 1; page <= looked; ++page) {
        QFile::remove(bitmap);
        const long saved = control.SavePageImage(document, bitmap, page);
        const QString why = control.lastError();
        FUZZ_CHECK(saved != KmbDocument::pageNotAvailable,
                   QStringLiteral("page %1 of %2 is not there: %3").arg(page).arg(pages).arg(why));
        FUZZ_CHECK(
            (saved == 0) == why.isEmpty(),
            QStringLiteral("page %1: result %2 with reason \"%3\"").arg(page).arg(saved).arg(why));
        const FaxDocument::PageGeometry geometry = control.PageInfo(document, page);
        FUZZ_CHECK(!isMissing(geometry), QStringLiteral("page %1 has no geometry").arg(page));
        if (saved != 0)
            continue;
        const QByteArray first = Fuzz::ScratchWorld::content(bitmap);
        const QImage picture = QImage::fromData(first, "BMP");
        FUZZ_CHECK(!picture.isNull(), QStringLiteral("page %1 is not a picture").arg(page));
        FUZZ_CHECK(picture.width() == geometry.width && picture.height() == geometry.height,
                   QStringLiteral("page %1: picture %2 x %3, geometry %4")
                       .arg(page)
                       .arg(picture.width())
                       .arg(picture.height())
                       .arg(describe(geometry)));
        FUZZ_CHECK(geometry.verticalResolution > 0 && geometry.horizontalResolution > 0,
                   QStringLiteral("page %1: %2").arg(page).arg(describe(geometry)));
        FUZZ_CHECK(control.SavePageImage(document, bitmap, page) == 0 &&
                       Fuzz::ScratchWorld::content(bitmap) == first,
                   QStringLiteral("page %1 comes out differently the second time").arg(page));
        // A control that has not counted the pages walks the chain to the page instead of
        // going straight to where the count found it: the same page either way.
        KmbDocument walking;
        FUZZ_CHECK(walking.SavePageImage(document, bitmap, page) == 0 &&
                       Fuzz::ScratchWorld::content(bitmap) == first,
                   QStringLiteral("page %1 differs when reached by walking").arg(page));
    }

    // Pages past the count, and numbers that are no page, are refused and leave no picture.
    const int last = std::max(pages, 0);
    for (const int page : {last + 1, last + 2, 0, -1}) {
        QFile::remove(bitmap);
        FUZZ_CHECK(control.SavePageImage(document, bitmap, page) == KmbDocument::pageNotAvailable,
                   QStringLiteral("page %1 of %2 was given").arg(page).arg(pages));
        FUZZ_CHECK(!QFile::exists(bitmap), QStringLiteral("page %1 left a picture").arg(page));
        FUZZ_CHECK(isMissing(control.PageInfo(document, page)),
                   QStringLiteral("page %1 of %2 has a geometry").arg(page).arg(pages));
    }
    return 0;
}
