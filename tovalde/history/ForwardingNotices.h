#pragma once

#include "ForwardingLog.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QVector>

// What the program tells the user about forwarding without a dialog that would hold up waiting:
// a rule that finally failed, and receptions caught up after the program had ended while
// waiting, as notices once the forwarding that logged them is over; and whether a rule has
// failed since the user last looked at the history.
class ForwardingNotices {
public:
    struct Notice {
        enum class Kind { Failure, CaughtUp };
        Kind kind;
        QString title;
        QString text;
    };

    // An entry just written to the forwarding log.
    void noteLogged(const ForwardingLog::Entry& entry);
    // What the log held when the program started: failures written after `seenUntil` (the
    // last look at the history; invalid for never) are not seen yet.
    void noteEarlierLog(const QVector<ForwardingLog::Line>& lines, const QDateTime& seenUntil);

    // The notices the entries logged since the last call make: one about the failures, one about
    // the receptions caught up.
    QVector<Notice> takeNotices();

    bool hasUnseenFailure() const { return unseenFailure_; }
    // The user has the history in front of them.
    void markSeen() { unseenFailure_ = false; }

private:
    QVector<ForwardingLog::Entry> failures_;
    QSet<QString> caughtUp_; // reception keys
    bool unseenFailure_ = false;
};
