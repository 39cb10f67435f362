#pragma once

#include <QString>
#include <QStringList>

#include <tiffio.h>

// A TIFF file whose libtiff errors and warnings are collected here instead of going to stderr.
// Closed when the object goes.
//
// Pages are the directories reached from the first one by following the next-page links one at
// a time. countPages() and selectPage() walk the chain the same way, so a page number always
// means the same directory, whatever a damaged link points at: a chain that breaks ends the
// document there, and no later number reaches a page again.
class TiffFile {
public:
    // `mode` as TIFFOpen takes it; reading does not map the file into memory, so a file cut
    // short by another program while it is read gives an error, not a bus error.
    explicit TiffFile(const QString& path, const char* mode = "rm");
    ~TiffFile();
    TiffFile(const TiffFile&) = delete;
    TiffFile& operator=(const TiffFile&) = delete;

    TIFF* handle() const { return tiff_; }
    bool isOpen() const { return tiff_ != nullptr; }
    // Closes the file now (a written file is complete only then); true when nothing failed.
    bool close();

    // Makes page `page` (1-based) current; false when the chain holds no such page.
    bool selectPage(int page);

    // The number of pages, at most `limit`. When a damaged link or directory ends the chain
    // early, `*whyShort` says so; it stays empty when the chain ends where it says it does.
    int countPages(int limit, QString* whyShort);

    // The size of the file on disk, for telling how much of a page's data is really there.
    qint64 size() const;

    // Messages libtiff gave since the last clearMessages(), errors and warnings alike; only the
    // first hundred are kept.
    const QStringList& messages() const { return messages_; }
    void clearMessages() { messages_.clear(); }
    // How many of libtiff's messages so far were errors (warnings are not counted).
    int errorCount() const { return errorCount_; }

private:
    static int collectWarning(TIFF*, void* self, const char* module, const char* format, va_list);
    static int collectError(TIFF*, void* self, const char* module, const char* format, va_list);
    void collect(const char* module, const char* format, va_list args);
    void open();
    // Reads the next page of the chain; false at its end or where it breaks.
    bool advance();

    QString path_;
    QByteArray mode_;
    TIFF* tiff_ = nullptr;
    int currentPage_ = 0;
    QStringList messages_;
    int errorCount_ = 0;
};
