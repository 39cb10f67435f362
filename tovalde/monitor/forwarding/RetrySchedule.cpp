/*
 * Turns the comma-separated "RetryDelays" setting into a list of seconds and answers how long to
 * wait after a try fails or is stopped. `fromSettings` reads the setting and falls back to the
 * default list when the stored text does not parse.
 */
#include "RetrySchedule.h"

#include "ForwardingDiagnostics.h"
#include "ForwardingRuleStore.h"
#include "SettingsStore.h"

#include <QStringList>

const QString RetrySchedule::kSettingKey = QStringLiteral("RetryDelays");
const QString RetrySchedule::kDefaultDelays = QStringLiteral("60,300,900,3600");

std::optional<RetrySchedule> RetrySchedule::parse(const QString& text) {
    QVector<qint64> delays;
    // Blank or whitespace-only text is a valid empty schedule, meaning no retries, not a parse
    // failure.
    if (text.trimmed().isEmpty())
        return RetrySchedule(delays);
    for (const QString& item : text.split(QLatin1Char(','))) {
        bool ok = false;
        const qint64 seconds = item.trimmed().toLongLong(&ok);
        // One bad item, such as the empty item in "60,,300" or a negative number, rejects the
        // whole text.
        if (!ok || seconds < 0)
            return std::nullopt;
        delays.append(seconds);
    }
    return RetrySchedule(delays);
}

RetrySchedule RetrySchedule::fromSettings() {
    const QString text = SettingsStore::getSetting(
        RuleStore::kSettingsApplication, RuleStore::kSettingsSection, kSettingKey, kDefaultDelays);
    if (const auto schedule = parse(text))
        return *schedule;
    // A typing slip must not silently cost every retry.
    qCWarning(lcForwarding) << "[Setting] RetryDelays is not a list of seconds:" << text
                            << "- using" << kDefaultDelays;
    return *parse(kDefaultDelays);
}

std::optional<qint64> RetrySchedule::delayAfter(int failedTry) const {
    // Tries count from 1: with "60,300", try 1 gives 60, try 2 gives 300, and try 3 gives nullopt.
    if (failedTry < 1 || failedTry > delays_.size())
        return std::nullopt;
    return delays_.at(failedTry - 1);
}

qint64 RetrySchedule::delayAfterStop(int stoppedTry) const {
    if (delays_.isEmpty())
        return 0;
    // Past the list the last delay repeats: with "60,300", stopped try 5 gives 300.
    return delayAfter(stoppedTry).value_or(delays_.last());
}
