/*
 * Wraps a libtiff handle so that its errors and warnings are stored in this object rather than
 * printed, and caps the size of any single allocation. Writing opens the path through libtiff
 * directly. Reading goes through the static callbacks over file_, which never map the file. The
 * offset constructor first reads the header to learn the byte order and whether the file is a
 * BigTIFF. It then encodes the requested directory offset in that order, and read() places those
 * bytes over the header's first-directory link. nextDirectoryOffset() uses number() to read the
 * raw link that follows the page's directory from the same file_.
 */
#include "TiffFile.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace {
// Far beyond any fax page, small enough that a damaged file cannot ask for the machine's memory.
constexpr tmsize_t maxSingleAllocation = 64 * 1024 * 1024;
// Caps messages_ at 100 entries, while errorCount_ goes on counting past it.
constexpr qsizetype maxMessages = 100;
} // namespace

// `self` is the TiffFile that open() registered with the handlers, so messages from different
// files never mix.
int TiffFile::collectWarning(TIFF*, void* self, const char* module, const char* format,
                             va_list args) {
    static_cast<TiffFile*>(self)->collect(module, format, args);
    return 1; // handled: libtiff's own handlers would print it
}

// The count goes up before collect(), so errors past the hundredth are still counted even though
// their text is dropped.
int TiffFile::collectError(TIFF*, void* self, const char* module, const char* format,
                           va_list args) {
    auto* file = static_cast<TiffFile*>(self);
    ++file->errorCount_;
    file->collect(module, format, args);
    return 1;
}

void TiffFile::collect(const char* module, const char* format, va_list args) {
    // A badly damaged page can complain about every one of its rows; the first few say why.
    if (messages_.size() >= maxMessages)
        return;
    // vsnprintf cuts any longer message to 511 characters plus the terminating zero.
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    messages_.append(module ? QStringLiteral("%1: %2").arg(QString::fromLocal8Bit(module),
                                                           QString::fromLocal8Bit(text))
                            : QString::fromLocal8Bit(text));
}

TiffFile::TiffFile(const QString& path, const char* mode) : path_(path) {
    open(mode);
}

// Example: a little-endian classic file and offset 0x1234 give linkToFirst_ = 34 12 00 00; a
// big-endian file gives 00 00 12 34. If the file cannot be opened here, linkToFirst_ stays empty,
// and open() tries again and records why it failed.
TiffFile::TiffFile(const QString& path, quint64 directoryOffset) : path_(path) {
    file_.setFileName(path_);
    if (file_.open(QIODevice::ReadOnly)) {
        const QByteArray start = file_.read(4);
        bigEndian_ = start.startsWith("MM");
        // A classic TIFF stores version 42 and a BigTIFF stores 43 in its two version bytes, whose
        // low byte comes third in "II" files and fourth in "MM" files. A file shorter than four
        // bytes counts as classic.
        bigTiff_ = start.size() == 4 && quint8(start[bigEndian_ ? 3 : 2]) == 43;
        linkToFirst_.resize(bigTiff_ ? 8 : 4);
        for (qsizetype i = 0; i < linkToFirst_.size(); ++i) {
            const qsizetype shift = 8 * (bigEndian_ ? linkToFirst_.size() - 1 - i : i);
            linkToFirst_[i] = char((directoryOffset >> shift) & 0xff);
        }
        // The sniffing read left the position at 4, so it goes back to the start for libtiff's
        // header read.
        file_.seek(0);
    }
    // The "m" in the mode turns off libtiff's memory mapping, and map() refuses it anyway.
    open("rm");
}

TiffFile::~TiffFile() {
    close();
}

void TiffFile::open(const char* mode) {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, &TiffFile::collectError, this);
    TIFFOpenOptionsSetWarningHandlerExtR(options, &TiffFile::collectWarning, this);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, maxSingleAllocation);
    const QByteArray name = QFile::encodeName(path_);
    // A written file is opened by libtiff by name, so file_ and the read callbacks play no part in
    // it.
    if (QByteArray(mode).contains('w')) {
        tiff_ = TIFFOpenExt(name.constData(), mode, options);
    } else {
        // file_ may already be open from the offset constructor, and it is reused as it is.
        if (!file_.isOpen())
            file_.setFileName(path_);
        if (file_.isOpen() || file_.open(QIODevice::ReadOnly))
            tiff_ =
                TIFFClientOpenExt(name.constData(), mode, this, &TiffFile::read, &TiffFile::write,
                                  &TiffFile::seek, &TiffFile::closeFile, &TiffFile::fileSize,
                                  &TiffFile::map, &TiffFile::unmap, options);
        else
            messages_.append(QStringLiteral("%1: %2").arg(path_, file_.errorString()));
        // libtiff's reading of the header replaces the guesses from the constructor. These flags
        // are what nextDirectoryOffset() needs when the file was opened by mode.
        if (tiff_) {
            bigEndian_ = TIFFIsBigEndian(tiff_);
            bigTiff_ = TIFFIsBigTIFF(tiff_);
        }
    }
    TIFFOpenOptionsFree(options);
}

// Calling it again does nothing to libtiff because tiff_ is null by then. The result is false
// after any warning as well as any error, including a failure to open, until clearMessages().
bool TiffFile::close() {
    if (tiff_) {
        TIFFClose(tiff_);
        tiff_ = nullptr;
    }
    file_.close();
    return messages_.isEmpty();
}

quint64 TiffFile::directoryOffset() const {
    return tiff_ ? quint64(TIFFCurrentDirOffset(tiff_)) : 0;
}

// Reads file_ directly rather than through read(), so the rewritten header link never shows here.
// Example: bytes 01 02 read little-endian give 0x0201, and read big-endian give 0x0102.
std::optional<quint64> TiffFile::number(quint64 offset, int bytes) {
    if (!file_.isOpen() || offset > quint64(file_.size()) || !file_.seek(qint64(offset)))
        return std::nullopt;
    const QByteArray raw = file_.read(bytes);
    if (raw.size() != bytes)
        return std::nullopt;
    quint64 value = 0;
    for (int i = 0; i < bytes; ++i) {
        const int at = bigEndian_ ? i : bytes - 1 - i;
        value = (value << 8) | quint8(raw[at]);
    }
    return value;
}

// Example: a classic directory at 8 that holds 3 entries has its link at 8 + 2 + 3·12 = 46, and
// that link is 4 bytes long.
std::optional<quint64> TiffFile::nextDirectoryOffset() {
    if (!tiff_)
        return std::nullopt;
    // The directory's entries (12 bytes each, 20 in a BigTIFF) follow its count; the link
    // follows them.
    const quint64 at = directoryOffset();
    const int countBytes = bigTiff_ ? 8 : 2;
    const std::optional<quint64> entries = number(at, countBytes);
    // A count larger than the file's size in bytes cannot belong to a whole directory, so it is
    // refused before it is multiplied.
    if (!entries || *entries > quint64(file_.size()))
        return std::nullopt;
    return number(at + quint64(countBytes) + *entries * (bigTiff_ ? 20 : 12), bigTiff_ ? 8 : 4);
}

// Example: a classic header read of 8 bytes at 0 gives at=0, got=8 and linkAt=4, so bytes 4–7 of
// the buffer are replaced by linkToFirst_. When linkToFirst_ is empty, linkEnd equals linkAt and
// nothing is replaced.
tmsize_t TiffFile::read(thandle_t self, void* buffer, tmsize_t size) {
    auto* file = static_cast<TiffFile*>(self);
    const qint64 at = file->file_.pos();
    const qint64 got = file->file_.read(static_cast<char*>(buffer), size);
    // Where the bytes read cover the header's link, they say what the constructor asked for.
    const qint64 linkAt = file->bigTiff_ ? 8 : 4;
    const qint64 linkEnd = linkAt + file->linkToFirst_.size();
    for (qint64 i = std::max(at, linkAt); i < std::min(at + got, linkEnd); ++i)
        static_cast<char*>(buffer)[i - at] = file->linkToFirst_[i - linkAt];
    return tmsize_t(got);
}

// The read handle never writes; writing uses the handle libtiff opens itself.
tmsize_t TiffFile::write(thandle_t, void*, tmsize_t) {
    return 0;
}

// SEEK_SET counts from 0. A negative target or a failed seek returns -1 as an unsigned toff_t.
toff_t TiffFile::seek(thandle_t self, toff_t offset, int whence) {
    QFile& file = static_cast<TiffFile*>(self)->file_;
    const qint64 base = whence == SEEK_CUR ? file.pos() : whence == SEEK_END ? file.size() : 0;
    const qint64 target = base + qint64(offset);
    return target >= 0 && file.seek(target) ? toff_t(target) : toff_t(-1);
}

// Leaves file_ open after libtiff closes, because close() closes file_ itself.
int TiffFile::closeFile(thandle_t) {
    return 0;
}

toff_t TiffFile::fileSize(thandle_t self) {
    return toff_t(static_cast<TiffFile*>(self)->file_.size());
}

// Returning 0 refuses mapping, so libtiff reads every byte through read() and the link rewrite
// always applies.
int TiffFile::map(thandle_t, void**, toff_t*) {
    return 0;
}

void TiffFile::unmap(thandle_t, void*, toff_t) {}

// Asks the file system by path instead of file_, so it also works for a file opened for writing.
qint64 TiffFile::size() const {
    return QFileInfo(path_).size();
}
