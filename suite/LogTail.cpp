/*
 * Reads a log file incrementally: each read returns the complete lines added since the previous
 * read and remembers the offset after the last newline, the file's device and inode, and up to 64
 * bytes ending at that offset. A later read treats the file as restarted from offset 0 when it was
 * removed, replaced, shrunk below the offset or changed in those remembered bytes. A last line
 * without its newline is left for the next read.
 */
#include "LogTail.h"

#include "FaxEngine.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qsizetype fingerprintLength = 64;

[[noreturn]] void fail(const QString& path, int error) {
    throw SuiteError(
        QStringLiteral("%1 を読めません: %2")
            .arg(QDir::toNativeSeparators(path), QString::fromLocal8Bit(std::strerror(error)))
            .toStdString());
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Keeps reading at the given offset until length bytes have arrived; end of file or any error
// other than EINTR gives false.
bool readExactly(int fd, char* buffer, qint64 length, qint64 at) {
    while (length > 0) {
        const ssize_t n = ::pread(fd, buffer, static_cast<size_t>(length), at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        buffer += n;
        length -= n;
        at += n;
    }
    return true;
}

} // namespace

LogTail::LogTail(const QString& path) : path_(path) {}

bool LogTail::sameFileAsBefore(int fd, qint64 size) const {
    // Before anything has been read there is nothing to compare, so any file counts as the same.
    if (offset_ == 0)
        return true;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_dev != device_ || st.st_ino != inode_ || size < offset_)
        return false;
    // Compares the bytes just before offset_ with those remembered, which catches a log rewritten
    // under the same inode to at least the same size unless its bytes there are unchanged.
    QByteArray before(fingerprint_.size(), Qt::Uninitialized);
    return readExactly(fd, before.data(), before.size(), offset_ - before.size()) &&
           before == fingerprint_;
}

LogTail::Update LogTail::read() {
    Update update;
    const FileDescriptor fd(::open(QFile::encodeName(path_).constData(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        if (errno != ENOENT)
            fail(path_, errno);
        // A missing file is not an error, and restarted is set only if something had been read, so
        // a log that never existed yields an empty update each time.
        update.restarted = offset_ > 0; // the log was removed: nothing is logged any more
        offset_ = 0;
        fingerprint_.clear();
        return update;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        fail(path_, errno);
    // Directories and other files that are not regular fail with the message for EISDIR.
    if (!S_ISREG(st.st_mode))
        fail(path_, EISDIR);
    const qint64 size = st.st_size;
    if (!sameFileAsBefore(fd.get(), size)) {
        update.restarted = true;
        offset_ = 0;
        fingerprint_.clear();
    }
    // Stored after the comparison, so the next read checks against this file.
    device_ = st.st_dev;
    inode_ = st.st_ino;
    if (size == offset_)
        return update;

    QByteArray added(size - offset_, Qt::Uninitialized);
    qint64 got = 0;
    while (got < added.size()) {
        const ssize_t n = ::pread(fd.get(), added.data() + got,
                                  static_cast<size_t>(added.size() - got), offset_ + got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            fail(path_, errno);
        if (n == 0)
            break; // shrunk while reading: the next look starts over
        got += n;
    }
    added.truncate(got);
    // complete counts the bytes up to and including the last newline; for "a\nb\nc" it is 4,
    // giving lines "a" and "b" while "c" waits.
    const qsizetype complete = added.lastIndexOf('\n') + 1;
    if (complete == 0)
        return update;
    qsizetype start = 0;
    while (start < complete) {
        const qsizetype end = added.indexOf('\n', start);
        update.lines.append(added.mid(start, end - start));
        start = end + 1;
    }
    offset_ += complete;
    const qsizetype keep = qMin<qsizetype>(fingerprintLength, complete);
    fingerprint_ = added.mid(complete - keep, keep);
    // After an offset of 100, adding "x\n" leaves a 2-byte fingerprint, so the 64 bytes ending at
    // offset 102 are read back; if that read fails the short fingerprint stays.
    if (fingerprint_.size() < fingerprintLength && offset_ > fingerprint_.size()) {
        // Too little was added to fill the fingerprint: take the rest from what came before.
        const qint64 wanted = qMin<qint64>(fingerprintLength, offset_);
        QByteArray longer(wanted, Qt::Uninitialized);
        if (readExactly(fd.get(), longer.data(), wanted, offset_ - wanted))
            fingerprint_ = longer;
    }
    return update;
}
