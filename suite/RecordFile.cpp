/*
 * Appends and reads tab-encoded records, one per line. LockedRecordFile opens a file for
 * appending, creating it and its folder, and holds an exclusive flock until it is destroyed, so
 * writers that also take the lock do not interleave records; appendRecord does one locked append.
 * readRecords reads the whole file and decodes each complete line.
 */
#include "RecordFile.h"

#include "FaxEngine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace RecordFile {
namespace {

// `what` names the file where its %1 stands.
[[noreturn]] void fail(const QString& what, const QString& path, int error) {
    throw SuiteError(QStringLiteral("%1: %2")
                         .arg(what.arg(QDir::toNativeSeparators(path)),
                              QString::fromLocal8Bit(std::strerror(error)))
                         .toStdString());
}

} // namespace

LockedRecordFile::LockedRecordFile(const QString& path) : path_(path) {
    // The result of mkpath is not checked; a folder that could not be made shows up as the open
    // failing.
    QDir().mkpath(QFileInfo(path).absolutePath());
    fd_ =
        ::open(QFile::encodeName(path).constData(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0)
        fail(QStringLiteral("%1 を開けません"), path, errno);
    while (::flock(fd_, LOCK_EX) != 0) {
        // Other failures close the descriptor before throwing, because a constructor that throws
        // never runs the destructor.
        if (errno != EINTR) {
            const int error = errno;
            ::close(fd_);
            fd_ = -1;
            fail(QStringLiteral("%1 をロックできません"), path, error);
        }
    }
}

LockedRecordFile::~LockedRecordFile() {
    if (fd_ >= 0)
        ::close(fd_); // closing releases the lock
}

void LockedRecordFile::append(const QStringList& fields) {
    const QByteArray line = TabRecord::encodeRecord(fields);
    // The size before writing is where a partial write is cut back to.
    struct stat before {};
    if (::fstat(fd_, &before) != 0)
        fail(QStringLiteral("%1 の状態を調べられません"), path_, errno);
    ssize_t written;
    do {
        written = ::write(fd_, line.constData(), static_cast<size_t>(line.size()));
    } while (written < 0 && errno == EINTR);
    if (written == line.size())
        return;
    // A short write sets no errno, so it is reported as ENOSPC; if 30 of 50 bytes went out, the
    // file is truncated back to its earlier size first.
    const int error = written < 0 ? errno : ENOSPC;
    if (written > 0 && ::ftruncate(fd_, before.st_size) != 0)
        fail(QStringLiteral("%1 への書きかけの記録を取り消せません"), path_, errno);
    fail(QStringLiteral("%1 に追記できません"), path_, error);
}

void appendRecord(const QString& path, const QStringList& fields) {
    LockedRecordFile(path).append(fields);
}

QList<QStringList> readRecords(const QString& path, int* skipped) {
    QFile file(path);
    // A missing file is an empty list, not an error.
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        throw SuiteError(QStringLiteral("%1 を読めません: %2")
                             .arg(QDir::toNativeSeparators(path), file.errorString())
                             .toStdString());
    const QByteArray bytes = file.readAll();
    QList<QStringList> records;
    qsizetype start = 0;
    while (start < bytes.size()) {
        const qsizetype end = bytes.indexOf('\n', start);
        // Trailing bytes without a newline are neither returned nor counted as skipped.
        if (end < 0)
            break; // a record still being written
        if (auto fields = TabRecord::decodeRecord(bytes.mid(start, end - start)))
            records.append(*fields);
        else if (skipped)
            ++*skipped;
        start = end + 1;
    }
    return records;
}

} // namespace RecordFile
