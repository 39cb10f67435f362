#include "FileReplacements.h"

#include <QFile>

#include <sys/inotify.h>
#include <unistd.h>

FileReplacements::FileReplacements(const QString& folder)
    : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    // The kernel merges an event into the one queued just before it when the two look alike, so
    // renames into the same name, unread, would count as one. The renames out of each temporary
    // file (a new name every time) stand between them and keep them apart.
    ::inotify_add_watch(fd_, QFile::encodeName(folder).constData(), IN_MOVED_FROM | IN_MOVED_TO);
}

FileReplacements::~FileReplacements() {
    ::close(fd_);
}

int FileReplacements::of(const QString& name) {
    alignas(inotify_event) char buffer[64 * 1024];
    ssize_t n = 0;
    while ((n = ::read(fd_, buffer, sizeof buffer)) > 0) {
        for (char* p = buffer; p < buffer + n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(p);
            if ((event->mask & IN_MOVED_TO) && event->len > 0)
                ++count_[QFile::decodeName(event->name)];
            p += sizeof(inotify_event) + event->len;
        }
    }
    return count_[name];
}
