#pragma once

#include <QFile>
#include <QString>
#include <QStringList>

#include <optional>
#include <tiffio.h>

// A TIFF file whose libtiff errors and warnings are collected here instead of going to stderr.
// Closed when the object goes.
//
// Read, it holds one page: the first, or the directory at a given offset, read as if it were the
// first. A page is then read the same way however it was reached, and nothing libtiff remembers
// from other directories can change what it shows.
class TiffFile {
public:
    // `mode` as TIFFOpen takes it; reading does not map the file into memory, so a file cut
    // short by another program while it is read gives an error, not a bus error.
    explicit TiffFile(const QString& path, const char* mode = "rm");
    // Opens `path` for reading with the directory at `directoryOffset` as its page.
    TiffFile(const QString& path, quint64 directoryOffset);
    ~TiffFile();
    TiffFile(const TiffFile&) = delete;
    TiffFile& operator=(const TiffFile&) = delete;

    TIFF* handle() const { return tiff_; }
    bool isOpen() const { return tiff_ != nullptr; }
    // Closes the file now (a written file is complete only then); true when nothing failed.
    bool close();

    // Where the page's directory lies.
    quint64 directoryOffset() const;
    // The page's link to the next page's directory as the file holds it: 0 where the chain of
    // pages ends, nothing where the link is not all there.
    std::optional<quint64> nextDirectoryOffset();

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
    void open(const char* mode);

    // Reading goes through these, so that any directory can be read as if it came first.
    static tmsize_t read(thandle_t self, void* buffer, tmsize_t size);
    static tmsize_t write(thandle_t, void*, tmsize_t);
    static toff_t seek(thandle_t self, toff_t offset, int whence);
    static int closeFile(thandle_t);
    static toff_t fileSize(thandle_t self);
    static int map(thandle_t, void**, toff_t*);
    static void unmap(thandle_t, void*, toff_t);
    // An unsigned number of `bytes` bytes at `offset`, in the file's byte order.
    std::optional<quint64> number(quint64 offset, int bytes);

    QString path_;
    QFile file_;
    TIFF* tiff_ = nullptr;
    bool bigEndian_ = false;
    bool bigTiff_ = false;
    // The header's link to the first directory, as reads see it (empty: as the file has it).
    QByteArray linkToFirst_;
    QStringList messages_;
    int errorCount_ = 0;
};
