#pragma once

#include "FaxDocument.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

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
    // `document` open at `page`; null, with the reason kept, when it has no such page.
    std::unique_ptr<TiffFile> openAtPage(const QString& document, int page);
    // Follows the chain of pages of `document` until page `page` is reached or the chain ends,
    // from where an earlier call left off when the file is the same file, unchanged.
    void followPages(const QString& document, int page);
    void endPages(const QString& why);

    // What is known of the document asked about last. Its pages are the directories reached from
    // the header by following each page's link to the next, each opened on its own: page n is
    // always the same directory, read the same way, and a chain that breaks or loops ends there.
    // Knowing where the pages lie, page n of a long fax is opened without opening the n before.
    struct KnownDocument {
        QByteArray identity;  // device, inode, size and modification time
        QList<quint64> pages; // where the directory of each page reached lies
        QHash<quint64, int> pageAt;
        std::optional<quint64> next; // the last page's link, when it is all there
        bool ended = false;
        QString whyEnded;  // why the chain ends early; empty where it ends as it says
        QString notOpened; // why not even the first page can be read
        // The page SavePageImage read last.
        int savedPage = 0;
        PageGeometry savedGeometry;
        QString savedPageError;
    };

    QString lastError_;
    KnownDocument known_;
};
