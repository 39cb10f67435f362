/*
 * Takes and gives back a UUCP lock file by process id. acquire accepts a lock this process already
 * holds, then tries create. Only when the file is still there, its owner is not running and it is
 * older than staleAfterSeconds is it removed and create tried once more.
 */
#include "UucpLock.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int pidDigits = 10;

std::optional<qint64> ownerOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Only the first ten characters count, as for the fax server: a lock written by another
    // library may go on after them.
    bool ok = false;
    // A lock of "      1234\n" reads as the ten characters "      1234", trims to "1234" and gives
    // 1234. Text that is not a number, or a zero or negative id, gives no owner.
    const qint64 pid = file.read(pidDigits).trimmed().split('\n').value(0).toLongLong(&ok);
    if (!ok || pid <= 0)
        return std::nullopt;
    return pid;
}

bool processRuns(qint64 pid) {
    // EPERM means the process exists but belongs to another user, so only ESRCH counts as gone.
    return ::kill(pid_t(pid), 0) == 0 || errno != ESRCH;
}

} // namespace

// "/dev/ttyS0" gives "LCK..ttyS0" in the directory; only the text after the last slash counts.
UucpLock::UucpLock(const QString& directory, const QString& device)
    : path_(QDir(directory).filePath(QStringLiteral("LCK..") +
                                     device.section(QLatin1Char('/'), -1))) {}

std::optional<qint64> UucpLock::liveOwner() const {
    const auto owner = ownerOf(path_);
    if (owner && processRuns(*owner))
        return owner;
    return std::nullopt;
}

bool UucpLock::heldByThisProcess() const {
    return ownerOf(path_) == qint64(::getpid());
}

bool UucpLock::acquire(QString* why) {
    if (heldByThisProcess())
        return true;
    if (create(why))
        return true;
    if (const auto owner = liveOwner()) {
        if (why)
            *why = QStringLiteral("%1 is held by process %2").arg(path_).arg(*owner);
        return false;
    }
    const QFileInfo info(path_);
    // A file with no running owner that is younger than staleAfterSeconds is left in place, so a
    // lock only just left behind is not taken over.
    if (info.exists() &&
        info.lastModified().secsTo(QDateTime::currentDateTime()) < staleAfterSeconds) {
        if (why)
            *why = QStringLiteral("%1 was just made by a process that has gone").arg(path_);
        return false;
    }
    QFile::remove(path_);
    return create(why);
}

// Written under another name and linked into place, so no reader ever sees a half-written lock
// and two takers cannot both succeed.
bool UucpLock::create(QString* why) {
    const QByteArray temporary =
        QFile::encodeName(QFileInfo(path_).absolutePath() + QStringLiteral("/TM.tovaldeXXXXXX"));
    QByteArray name = temporary;
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        if (why)
            *why =
                QStringLiteral("cannot write in %1: %2")
                    .arg(QFileInfo(path_).absolutePath(), QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    // Process 4321 is written as "      4321" and a line break: ten characters, right-aligned, in
    // the form ownerOf reads.
    const QByteArray content =
        QByteArray::number(qint64(::getpid())).rightJustified(pidDigits, ' ') + '\n';
    const bool written = ::write(fd, content.constData(), size_t(content.size())) == content.size();
    ::fchmod(fd, 0644);
    ::close(fd);
    // link fails when the lock already exists, so of two takers only one can succeed. The
    // temporary name is removed either way.
    const bool linked =
        written && ::link(name.constData(), QFile::encodeName(path_).constData()) == 0;
    const int linkError = errno;
    ::unlink(name.constData());
    if (!linked && why)
        *why = QStringLiteral("cannot make %1: %2")
                   .arg(path_, QString::fromLocal8Bit(strerror(linkError)));
    return linked;
}

void UucpLock::release() {
    if (heldByThisProcess())
        QFile::remove(path_);
}
