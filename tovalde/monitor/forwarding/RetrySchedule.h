#pragma once

#include <QString>
#include <QVector>

#include <optional>

// When a rule that failed is tried again: after each delay of the per-user setting [Setting]
// "RetryDelays" in turn (seconds, comma-separated). Try 1 is the first; after the last delay's
// try fails the rule is given up. An empty setting means no retries.
class RetrySchedule {
public:
    static const QString kSettingKey;
    static const QString kDefaultDelays;

    // The delays of a setting's text; nullopt when an item is no whole number of seconds.
    static std::optional<RetrySchedule> parse(const QString& text);
    // The stored setting; its default when unset, and (with a diagnostic) when unreadable.
    static RetrySchedule fromSettings();

    RetrySchedule() = default;
    explicit RetrySchedule(QVector<qint64> delays) : delays_(std::move(delays)) {}

    // Seconds to wait after try `failedTry` failed; nullopt when that was the last try.
    std::optional<qint64> delayAfter(int failedTry) const;
    // Seconds to wait after try `stoppedTry` was stopped because waiting was left or the program
    // closed. A stop says nothing of the destination, so the rule always comes again: after the
    // delay a failed try would wait, the last delay once those are used up, at once without any.
    qint64 delayAfterStop(int stoppedTry) const;

    const QVector<qint64>& delays() const { return delays_; }

private:
    QVector<qint64> delays_;
};
