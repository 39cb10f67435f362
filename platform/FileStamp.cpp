/*
 * Builds FileStamps from stat or fstat results, refusing anything that is not a regular file, and
 * judges whether a stamp is old enough to trust. Both constructors go through one conversion that
 * turns second and nanosecond parts into single nanosecond counts.
 */
#include "FileStamp.h"

#include <algorithm>
#include <time.h>

namespace {

constexpr qint64 kSecond = 1000000000;

std::optional<FileStamp> fromStat(const struct stat& st) {
    if (!S_ISREG(st.st_mode))
        return std::nullopt;
    FileStamp s;
    s.device = st.st_dev;
    s.inode = st.st_ino;
    s.size = st.st_size;
    s.mtimeNs = qint64(st.st_mtim.tv_sec) * kSecond + st.st_mtim.tv_nsec;
    s.ctimeNs = qint64(st.st_ctim.tv_sec) * kSecond + st.st_ctim.tv_nsec;
    return s;
}

} // namespace

std::optional<FileStamp> FileStamp::ofPath(const QByteArray& nativePath) {
    struct stat st {};
    if (::stat(nativePath.constData(), &st) != 0)
        return std::nullopt;
    return fromStat(st);
}

std::optional<FileStamp> FileStamp::ofDescriptor(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return std::nullopt;
    return fromStat(st);
}

bool FileStamp::hasSettled() const {
    const bool wholeSeconds = mtimeNs % kSecond == 0 && ctimeNs % kSecond == 0;
    // Times that both fall on whole seconds suggest second-granular stamps, so 2.1 s must pass;
    // otherwise 50 ms. Example: mtime 10.0 s, ctime 10.0 s, now 12.2 s gives 2.2 > 2.1, settled.
    const qint64 settleNs = wholeSeconds ? 2 * kSecond + kSecond / 10 : kSecond / 20;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const qint64 nowNs = qint64(now.tv_sec) * kSecond + now.tv_nsec;
    return nowNs - std::max(mtimeNs, ctimeNs) > settleNs;
}
