/*
 * Writes one NUL-ended message to a named pipe of the server's programs, or only checks whether
 * anyone reads it, without ever blocking. openForWriting refuses anything that is not a pipe and
 * opens it non-blocking. send and hasReader both close the descriptor again before they return.
 */
#include "SpoolFifo.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SpoolFifo {

namespace {

int openForWriting(const QString& fifo, QString* why) {
    const QByteArray path = QFile::encodeName(fifo);
    struct stat info {};
    if (::stat(path.constData(), &info) != 0 || !S_ISFIFO(info.st_mode)) {
        if (why)
            *why = QStringLiteral("%1 is not a named pipe").arg(fifo);
        return -1;
    }
    // Non-blocking: with no reader the open fails at once instead of waiting for one.
    const int fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    // ENXIO is what a non-blocking write-only open of a pipe gives when no process has the pipe
    // open for reading.
    if (fd < 0 && why)
        *why = errno == ENXIO ? QStringLiteral("nobody reads %1").arg(fifo)
                              : QStringLiteral("cannot open %1: %2")
                                    .arg(fifo, QString::fromLocal8Bit(std::strerror(errno)));
    return fd;
}

} // namespace

bool send(const QString& fifo, const QByteArray& message, QString* why) {
    const int fd = openForWriting(fifo, why);
    if (fd < 0)
        return false;
    const QByteArray record = message + '\0';
    const ssize_t written = ::write(fd, record.constData(), size_t(record.size()));
    // errno is kept before close, which may change it. A short write counts as a failure just as
    // an error does.
    const int error = errno;
    ::close(fd);
    if (written != record.size()) {
        if (why)
            *why = QStringLiteral("cannot write to %1: %2")
                       .arg(fifo, QString::fromLocal8Bit(std::strerror(error)));
        return false;
    }
    return true;
}

bool hasReader(const QString& fifo) {
    const int fd = openForWriting(fifo, nullptr);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

} // namespace SpoolFifo
