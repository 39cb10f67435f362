#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <optional>
#include <sys/stat.h>

// What tells one version of a file from another without reading it: the file itself (device and
// inode, so a replacement by rename is seen), its size and the times of its last change. The
// parse caches of the profile and registry files keep a file's parse for as long as its stamp
// stays the same.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    qint64 mtimeNs = 0;
    qint64 ctimeNs = 0;

    // The stamp of a regular file; nullopt for anything else or when it cannot be had.
    static std::optional<FileStamp> ofPath(const QByteArray& nativePath);
    static std::optional<FileStamp> ofDescriptor(int fd);

    // Time stamps move in clock ticks, or in whole seconds on some file systems, so a file
    // changed twice within one tick, in place and to the same size, keeps its stamp. A stamp
    // stands for the content only once it is older than a tick.
    bool hasSettled() const;

    bool operator==(const FileStamp& o) const {
        return device == o.device && inode == o.inode && size == o.size && mtimeNs == o.mtimeNs &&
               ctimeNs == o.ctimeNs;
    }
};
