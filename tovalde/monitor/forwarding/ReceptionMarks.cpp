/*
 * Turns log times into calendar seconds and keeps the horizon and known keys that decide what is
 * new; every change to the known keys bumps the revision.
 */
#include "ReceptionMarks.h"

#include "VbValue.h"

qint64 ReceptionMarks::secondsOf(const QDateTime& time) {
    // Rebuilding the date as UTC drops its zone, so a local 09:00 counts the same in any zone.
    return QDateTime(time.date(), time.time(), Qt::UTC).toSecsSinceEpoch();
}

std::optional<qint64> ReceptionMarks::secondsOf(const QString& logTime) {
    const auto time = VbValue::parseDateTime(logTime);
    if (!time)
        return std::nullopt;
    return secondsOf(*time);
}

void ReceptionMarks::restart(qint64 horizon) {
    horizon_ = horizon;
    known_.clear();
    ++knownRevision_;
    position = {};
}

bool ReceptionMarks::isNew(const QString& key, std::optional<qint64> time) const {
    // Before any horizon nothing is new, and a time that did not parse never is.
    return horizon_ && time && *time >= *horizon_ && !known_.contains(key);
}

void ReceptionMarks::addKnown(const QString& key, qint64 time) {
    known_.insert(key, time);
    ++knownRevision_;
}

void ReceptionMarks::prune(qint64 now) {
    // The horizon only moves forward: at 1000 with now 87000, 87000 minus a day is 600, so nothing
    // changes.
    if (!horizon_ || now - kReachSeconds <= *horizon_)
        return;
    horizon_ = now - kReachSeconds;
    ++knownRevision_;
    for (auto it = known_.begin(); it != known_.end();) {
        if (it.value() < *horizon_)
            it = known_.erase(it);
        else
            ++it;
    }
}

void ReceptionMarks::restore(std::optional<qint64> horizon, QHash<QString, qint64> known,
                             Position stored) {
    horizon_ = horizon;
    known_ = std::move(known);
    ++knownRevision_;
    position = std::move(stored);
}
