#include "KmbDocument.h"

#include "KmbDocumentPage.h"
#include "TiffFile.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// Why libtiff could not open the file, in its own words.
QString notOpened(const QString& document, const TiffFile& file) {
    const QString said = file.messages().join(QStringLiteral("; "));
    return QStringLiteral("%1 cannot be opened as a TIFF fax%2")
        .arg(shown(document), said.isEmpty() ? QString() : QStringLiteral(": ") + said);
}

// Puts `bytes` in place of `path` in one step. Not synced to disk: the bitmap is a work file,
// made again per page.
QString replaceFile(const QString& path, const QByteArray& bytes) {
    QTemporaryFile temporary(path + QStringLiteral(".XXXXXX"));
    if (!temporary.open() || temporary.write(bytes) != bytes.size() || !temporary.flush())
        return QStringLiteral("cannot write %1: %2").arg(shown(path), temporary.errorString());
    temporary.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                             QFile::ReadOther);
    if (::rename(QFile::encodeName(temporary.fileName()).constData(),
                 QFile::encodeName(path).constData()) != 0)
        return QStringLiteral("cannot write %1").arg(shown(path));
    temporary.setAutoRemove(false);
    return {};
}

// Writes the page's bitmap over the work file of the page before. Rewriting the blocks a page
// of the same size had is many times cheaper than making a new file for every page; that is
// done only where the name holds our own plain file, never through a link or into someone
// else's file in a shared folder. Anything else there is replaced in one step. A failed write
// is a failed page, so a half-written bitmap is never loaded as a page.
QString writeWorkFile(const QString& path, const QByteArray& bytes) {
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return replaceFile(path, bytes);
    struct stat status {};
    const bool ours = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
                      status.st_uid == ::geteuid() && status.st_nlink == 1;
    qsizetype written = 0;
    while (ours && written < bytes.size()) {
        const ssize_t step =
            ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (step <= 0)
            break;
        written += step;
    }
    const bool overwritten =
        ours && written == bytes.size() && ::ftruncate(fd, off_t(bytes.size())) == 0;
    ::close(fd);
    return overwritten ? QString() : replaceFile(path, bytes);
}

} // namespace

int KmbDocument::PageCount(const QString& document) {
    lastError_.clear();
    const QFileInfo info(document);
    if (!info.isFile() || info.size() == 0) {
        lastError_ = QStringLiteral("%1 is missing or empty").arg(shown(document));
        return 0;
    }
    TiffFile file(document);
    if (!file.isOpen()) {
        lastError_ = notOpened(document, file);
        return -1;
    }
    return file.countPages(maxPages, &lastError_);
}

bool KmbDocument::reachPage(TiffFile& file, const QString& document, int page) {
    if (!file.isOpen()) {
        lastError_ = notOpened(document, file);
        return false;
    }
    if (page > maxPages || !file.selectPage(page)) {
        lastError_ = QStringLiteral("%1 has no page %2").arg(shown(document)).arg(page);
        return false;
    }
    return true;
}

long KmbDocument::SavePageImage(const QString& document, const QString& bitmapPath, int page) {
    lastError_.clear();
    TiffFile file(document);
    if (!reachPage(file, document, page))
        return pageNotAvailable;
    const KmbDocumentPage faxPage(file);
    lastError_ = faxPage.formatError();
    if (!lastError_.isEmpty())
        return pageNotDecoded;
    const QByteArray bitmap = faxPage.bitmap(&lastError_);
    if (bitmap.isEmpty())
        return pageNotDecoded;
    lastError_ = writeWorkFile(bitmapPath, bitmap);
    return lastError_.isEmpty() ? 0 : bitmapNotWritten;
}

FaxDocument::PageGeometry KmbDocument::PageInfo(const QString& document, int page) {
    lastError_.clear();
    TiffFile file(document);
    if (!reachPage(file, document, page))
        return {};
    const KmbDocumentPage faxPage(file);
    lastError_ = faxPage.formatError();
    PageGeometry geometry;
    geometry.width = long(faxPage.width());
    geometry.height = long(faxPage.height());
    geometry.verticalResolution = std::lround(faxPage.linesPerInch());
    geometry.horizontalResolution = std::lround(faxPage.dotsPerInch());
    return geometry;
}
