#pragma once

#include "FaxDocument.h"

#include <QString>

class TiffFile;

// The suite's fax document control over TIFF fax files: CCITT G3/G4 and uncompressed
// black-and-white pages, and whatever else libtiff can decode (grey, tiled, colour pages are
// printed in black and white). Each call opens the file, reads what it needs and closes it
// again; a page is decoded only when it is asked for, and only that page is in memory. libtiff's
// complaints are kept for lastError() and never printed; a page with damaged rows still comes
// out, damaged rows and all, and only a page of which nothing can be decoded is refused.
class KmbDocument : public FaxDocument {
public:
    // SavePageImage's failures.
    static constexpr long pageNotAvailable = 1;
    static constexpr long pageNotDecoded = 2;
    static constexpr long bitmapNotWritten = 3;

    // The count is a 16-bit integer to the callers; pages beyond it are never reached.
    static constexpr int maxPages = 32767;

    int PageCount(const QString& document) override;
    long SavePageImage(const QString& document, const QString& bitmapPath, int page) override;
    PageGeometry PageInfo(const QString& document, int page) override;

    QString lastError() const override { return lastError_; }

private:
    // Opens `document` at `page`; false, with the reason kept, when it has no such page.
    bool reachPage(TiffFile& file, const QString& document, int page);

    QString lastError_;
};
