#include "TiffFile.h"

#include <QFile>
#include <QFileInfo>

#include <cstdarg>
#include <cstdio>

namespace {
// Far beyond any fax page, small enough that a damaged file cannot ask for the machine's memory.
constexpr tmsize_t maxSingleAllocation = 64 * 1024 * 1024;
constexpr qsizetype maxMessages = 100;
} // namespace

int TiffFile::collectWarning(TIFF*, void* self, const char* module, const char* format,
                             va_list args) {
    static_cast<TiffFile*>(self)->collect(module, format, args);
    return 1; // handled: libtiff's own handlers would print it
}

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
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    messages_.append(module ? QStringLiteral("%1: %2").arg(QString::fromLocal8Bit(module),
                                                           QString::fromLocal8Bit(text))
                            : QString::fromLocal8Bit(text));
}

TiffFile::TiffFile(const QString& path, const char* mode) : path_(path), mode_(mode) {
    open();
}

TiffFile::~TiffFile() {
    close();
}

void TiffFile::open() {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, &TiffFile::collectError, this);
    TIFFOpenOptionsSetWarningHandlerExtR(options, &TiffFile::collectWarning, this);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, maxSingleAllocation);
    tiff_ = TIFFOpenExt(QFile::encodeName(path_).constData(), mode_.constData(), options);
    TIFFOpenOptionsFree(options);
    currentPage_ = tiff_ ? 1 : 0;
}

bool TiffFile::close() {
    if (tiff_) {
        TIFFClose(tiff_);
        tiff_ = nullptr;
    }
    currentPage_ = 0;
    return messages_.isEmpty();
}

bool TiffFile::advance() {
    if (TIFFLastDirectory(tiff_) || !TIFFReadDirectory(tiff_))
        return false;
    ++currentPage_;
    return true;
}

bool TiffFile::selectPage(int page) {
    if (page < 1)
        return false;
    // Going back starts the walk again from the first page: the same steps that counted the
    // pages, never libtiff's own map of directory numbers, which a damaged chain can mislead.
    if (tiff_ && page < currentPage_) {
        close();
        open();
    }
    if (!tiff_)
        return false;
    while (currentPage_ < page) {
        if (!advance())
            return false;
    }
    return true;
}

int TiffFile::countPages(int limit, QString* whyShort) {
    whyShort->clear();
    if (!selectPage(1))
        return 0;
    const int errorsBefore = errorCount_;
    const qsizetype messagesBefore = messages_.size();
    while (currentPage_ < limit) {
        if (TIFFLastDirectory(tiff_))
            return currentPage_;
        if (!advance()) {
            QStringList why = messages_.mid(messagesBefore);
            if (errorCount_ == errorsBefore)
                why.prepend(QStringLiteral("the link after it leads to no page"));
            *whyShort = QStringLiteral("the pages end after page %1: %2")
                            .arg(currentPage_)
                            .arg(why.join(QStringLiteral("; ")));
            return currentPage_;
        }
    }
    if (!TIFFLastDirectory(tiff_))
        *whyShort = QStringLiteral("only the first %1 pages are counted").arg(limit);
    return currentPage_;
}

qint64 TiffFile::size() const {
    return QFileInfo(path_).size();
}
