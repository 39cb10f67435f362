/*
 * Keeps fetched fax documents in one folder under names built from the server's completion time
 * and file name. has only tests that a regular file exists at that path. store writes through
 * QSaveFile, so a failed write never replaces what was there. keepOnly deletes cached-looking
 * files that the latest listing no longer names. recordedDate reads a document's TIFF DateTime
 * independently of the cache.
 */
#include "DocumentCache.h"

#include "FaxEngine.h"
#include "TiffFile.h"

#include <QDir>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>

DocumentCache::DocumentCache(QString folder) : folder_(std::move(folder)) {}

QString DocumentCache::pathFor(const ReceivedFile& file) const {
    return QDir(folder_).filePath(QStringLiteral("%1-%2").arg(file.completedAt).arg(file.name));
}

bool DocumentCache::has(const ReceivedFile& file) const {
    return QFileInfo(pathFor(file)).isFile();
}

void DocumentCache::store(const ReceivedFile& file, const QByteArray& bytes) const {
    // mkpath also succeeds when the folder already exists, so every store can call it.
    if (!QDir().mkpath(folder_))
        throw SuiteError(QStringLiteral("原稿のフォルダ %1 を作成できません。")
                             .arg(QDir::toNativeSeparators(folder_))
                             .toStdString());
    QSaveFile out(pathFor(file));
    // commit replaces the target only when the open and the full write succeeded; otherwise the
    // temporary file is dropped and any earlier document stays.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        throw SuiteError(QStringLiteral("%1 を %2 に保存できません: %3")
                             .arg(file.name, QDir::toNativeSeparators(folder_), out.errorString())
                             .toStdString());
}

void DocumentCache::keepOnly(const std::vector<ReceivedFile>& listed) const {
    QSet<QString> keep;
    for (const ReceivedFile& file : listed)
        keep.insert(QFileInfo(pathFor(file)).fileName());
    // Only names this cache gives are touched, whatever else the folder holds.
    static const QRegularExpression ours(QStringLiteral("^\\d+-[^/]+$"));
    const QDir dir(folder_);
    // Only regular files are listed, so subfolders are never removed.
    for (const QString& name : dir.entryList(QDir::Files)) {
        if (ours.match(name).hasMatch() && !keep.contains(name))
            QFile::remove(dir.filePath(name));
    }
}

std::optional<QDateTime> DocumentCache::recordedDate(const QString& document) {
    TiffFile tiff(document);
    char* text = nullptr;
    if (!tiff.isOpen() || TIFFGetField(tiff.handle(), TIFFTAG_DATETIME, &text) != 1 || !text)
        return std::nullopt;
    // TIFF DateTime is text in "yyyy:MM:dd HH:mm:ss" form; trimming drops surrounding whitespace
    // before the exact-format parse, and any other form is invalid.
    const QDateTime date = QDateTime::fromString(QString::fromLatin1(text).trimmed(),
                                                 QStringLiteral("yyyy:MM:dd HH:mm:ss"));
    if (!date.isValid())
        return std::nullopt;
    return date;
}
