/*
 * Gathers what forwarding logs into pending notices and a flag for failures the user has not seen.
 * noteLogged collects each given-up entry and each caught-up reception key as it is written.
 * takeNotices turns what was collected since its last call into at most two notices and empties
 * both collections. The unseen-failure flag outlives takeNotices and is cleared only by markSeen.
 * noteEarlierLog only sets that flag from the lines read at start-up, and never adds a notice.
 */
#include "ForwardingNotices.h"

namespace {

using Outcome = ForwardingLog::Outcome;

const QString kSeeHistory = QStringLiteral("[設定]メニューの「転送履歴」で確認してください。");

// With more than one failure the text gives only their count. With exactly one, an entry with an
// empty type is a log that could not be read and shows its reason; otherwise it names the FAX ID,
// the type and the destination. takeNotices calls this only with a non-empty vector, which first()
// needs.
QString failureText(const QVector<ForwardingLog::Entry>& failures) {
    if (failures.size() > 1)
        return QStringLiteral("%1 件の転送に失敗しました。\n").arg(failures.size()) + kSeeHistory;
    const ForwardingLog::Entry& failure = failures.first();
    if (failure.type.isEmpty())
        return QStringLiteral("受信記録を読めませんでした。\n%1\n").arg(failure.reason) +
               kSeeHistory;
    return QStringLiteral("FAX ID %1 の転送に失敗しました。\n%2：%3\n")
               .arg(failure.faxId, failure.type, failure.destination) +
           kSeeHistory;
}

} // namespace

void ForwardingNotices::noteLogged(const ForwardingLog::Entry& entry) {
    // Only entries given up count; entries with other outcomes, Error among them, add no failure
    // notice and leave the flag as it is.
    if (entry.outcome == Outcome::GivenUp) {
        failures_.append(entry);
        unseenFailure_ = true;
    }
    // Kept in a set, so a reception key logged as caught up more than once counts once in the
    // notice's number.
    if (entry.note == ForwardingLog::Note::CaughtUp)
        caughtUp_.insert(entry.receptionKey);
}

void ForwardingNotices::noteEarlierLog(const QVector<ForwardingLog::Line>& lines,
                                       const QDateTime& seenUntil) {
    for (const ForwardingLog::Line& line : lines) {
        // An invalid seenUntil makes every given-up line unseen; otherwise only lines written
        // strictly after it are unseen.
        if (line.entry.outcome == Outcome::GivenUp &&
            (!seenUntil.isValid() || line.written > seenUntil))
            unseenFailure_ = true;
    }
}

QVector<ForwardingNotices::Notice> ForwardingNotices::takeNotices() {
    QVector<Notice> notices;
    if (!failures_.isEmpty())
        notices.append(
            {Notice::Kind::Failure, QStringLiteral("転送に失敗しました"), failureText(failures_)});
    if (!caughtUp_.isEmpty())
        notices.append({Notice::Kind::CaughtUp, QStringLiteral("受信待機を再開しました"),
                        QStringLiteral("前回、受信待機中に終了した後に受信した %1 件のFAXを転送し"
                                       "ました。")
                            .arg(caughtUp_.size())});
    // Both are cleared whether or not they made a notice, so each logged entry is told once.
    failures_.clear();
    caughtUp_.clear();
    return notices;
}
