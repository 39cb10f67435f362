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
    return said.isEmpty()
               ? QStringLiteral("%1 をTIFF形式のFAXとして開けません。").arg(shown(document))
               : QStringLiteral("%1 をTIFF形式のFAXとして開けません: %2")
                     .arg(shown(document), said);
}

// Puts `bytes` in place of `path` in one step. Not synced to disk: the bitmap is a work file,
// made again per page.
QString replaceFile(const QString& path, const QByteArray& bytes) {
    QTemporaryFile temporary(path + QStringLiteral(".XXXXXX"));
    if (!temporary.open() || temporary.write(bytes) != bytes.size() || !temporary.flush())
        return QStringLiteral("%1 に書き込めません: %2").arg(shown(path), temporary.errorString());
    temporary.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                             QFile::ReadOther);
    if (::rename(QFile::encodeName(temporary.fileName()).constData(),
                 QFile::encodeName(path).constData()) != 0)
        return QStringLiteral("%1 に書き込めません。").arg(shown(path));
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

// What tells this file from any other, and from itself before a change.
QByteArray identityOf(const QString& path) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return {};
    return QByteArray::number(quint64(status.st_dev)) + ':' +
           QByteArray::number(quint64(status.st_ino)) + ':' +
           QByteArray::number(qint64(status.st_size)) + ':' +
           QByteArray::number(qint64(status.st_mtim.tv_sec)) + '.' +
           QByteArray::number(qint64(status.st_mtim.tv_nsec));
}

FaxDocument::PageGeometry geometryOf(const KmbDocumentPage& page) {
    FaxDocument::PageGeometry geometry;
    geometry.width = long(page.width());
    geometry.height = long(page.height());
    geometry.verticalResolution = std::lround(page.linesPerInch());
    geometry.horizontalResolution = std::lround(page.dotsPerInch());
    return geometry;
}

} // namespace

void KmbDocument::endPages(const QString& why) {
    known_.ended = true;
    known_.whyEnded = QStringLiteral("%1 ページ目より後のページを読めません（%2）。")
                          .arg(known_.pages.size())
                          .arg(why);
}

void KmbDocument::followPages(const QString& document, int page) {
    const QByteArray identity = identityOf(document);
    if (identity.isEmpty() || identity != known_.identity) {
        known_ = KnownDocument();
        known_.identity = identity;
    }
    if (known_.pages.isEmpty() && !known_.ended) {
        TiffFile first(document);
        if (!first.isOpen()) {
            known_.ended = true;
            known_.notOpened = notOpened(document, first);
            return;
        }
        known_.pages.append(first.directoryOffset());
        known_.pageAt.insert(first.directoryOffset(), 1);
        known_.next = first.nextDirectoryOffset();
    }
    while (!known_.ended && known_.pages.size() < page) {
        if (!known_.next) {
            endPages(QStringLiteral("次のページへのつながりが途中で切れています"));
        } else if (*known_.next == 0) {
            known_.ended = true;
        } else if (known_.pageAt.contains(*known_.next)) {
            endPages(QStringLiteral("次のページへのつながりが %1 ページ目に戻っています")
                         .arg(known_.pageAt.value(*known_.next)));
        } else {
            TiffFile next(document, *known_.next);
            if (!next.isOpen()) {
                endPages(QStringLiteral("次のページを読めません: %1")
                             .arg(next.messages().join(QStringLiteral("; "))));
            } else {
                known_.pages.append(*known_.next);
                known_.pageAt.insert(*known_.next, int(known_.pages.size()));
                known_.next = next.nextDirectoryOffset();
            }
        }
    }
}

int KmbDocument::PageCount(const QString& document) {
    lastError_.clear();
    const QFileInfo info(document);
    if (!info.isFile() || info.size() == 0) {
        lastError_ = QStringLiteral("%1 がないか、空です。").arg(shown(document));
        return 0;
    }
    followPages(document, maxPages);
    if (known_.pages.isEmpty()) {
        lastError_ = known_.notOpened;
        return -1;
    }
    lastError_ = known_.ended
                     ? known_.whyEnded
                     : QStringLiteral("先頭の %1 ページだけを数えています。").arg(maxPages);
    return int(known_.pages.size());
}

std::unique_ptr<TiffFile> KmbDocument::openAtPage(const QString& document, int page) {
    const QString noSuchPage =
        QStringLiteral("%1 に %2 ページ目はありません。").arg(shown(document)).arg(page);
    if (page < 1 || page > maxPages) {
        lastError_ = noSuchPage;
        return nullptr;
    }
    followPages(document, page);
    if (page > known_.pages.size()) {
        lastError_ = known_.pages.isEmpty() ? known_.notOpened : noSuchPage;
        return nullptr;
    }
    auto file = std::make_unique<TiffFile>(document, known_.pages[page - 1]);
    if (!file->isOpen()) {
        lastError_ = QStringLiteral("%2 の %1 ページ目を読めません: %3")
                         .arg(page)
                         .arg(shown(document), file->messages().join(QStringLiteral("; ")));
        return nullptr;
    }
    return file;
}

long KmbDocument::SavePageImage(const QString& document, const QString& bitmapPath, int page) {
    lastError_.clear();
    const std::unique_ptr<TiffFile> file = openAtPage(document, page);
    if (!file)
        return pageNotAvailable;
    const KmbDocumentPage faxPage(*file);
    lastError_ = faxPage.formatError();
    known_.savedPage = page;
    known_.savedGeometry = geometryOf(faxPage);
    known_.savedPageError = lastError_;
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
    // Printing asks for the geometry of the page it has just saved: it is known already.
    if (known_.savedPage == page && !known_.identity.isEmpty() &&
        known_.identity == identityOf(document)) {
        lastError_ = known_.savedPageError;
        return known_.savedGeometry;
    }
    const std::unique_ptr<TiffFile> file = openAtPage(document, page);
    if (!file)
        return {};
    const KmbDocumentPage faxPage(*file);
    lastError_ = faxPage.formatError();
    return geometryOf(faxPage);
}
