#include "KmbDocument.h"

#include "KmbDocumentPage.h"
#include "TiffFile.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cmath>
#include <cstdio>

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

// Puts `bytes` in place of `path` in one step, so a reader never loads half a bitmap and a
// failure leaves the old one. Not synced to disk: the bitmap is a work file, made again per page.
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
    lastError_ = replaceFile(bitmapPath, bitmap);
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
