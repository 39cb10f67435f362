#pragma once

#include <QString>

#include <optional>

// A UUCP lock file for a serial device, as the fax server's receivers and senders keep them:
// "LCK..<last part of the device path>" in the lock folder, holding the owner's process id in
// ten characters and a line break. A lock whose owner is gone, and that is older than the
// server's stale-lock timeout, no longer counts.
class UucpLock {
public:
    static constexpr int staleAfterSeconds = 30;

    // Only names the lock: nothing is taken or given back by making or dropping the object.
    UucpLock(const QString& directory, const QString& device);

    QString path() const { return path_; }

    // Takes the lock unless another live process holds it; `*why` says what stood in the way.
    bool acquire(QString* why = nullptr);
    // Removes the lock if this process holds it.
    void release();
    bool heldByThisProcess() const;
    // The process holding the lock, when one does that still runs (this one included).
    std::optional<qint64> liveOwner() const;

private:
    bool create(QString* why);

    QString path_;
};
