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

    const QVector<qint64>& delays() const { return delays_; }

private:
    QVector<qint64> delays_;
};
