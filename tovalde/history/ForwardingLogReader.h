#pragma once

#include "ForwardingLog.h"

#include <QByteArray>
#include <QString>
#include <QVector>

// Reads the forwarding log as it grows: on the first call everything there is (the full log set
// aside as "<name>.1", then the log), on every later call only the lines appended since. The
// reading goes on across a rotation: the rest of the log that was set aside is read before the
// fresh one. Lines that cannot be read are passed over; a line not ended yet waits for the call
// that finds it ended.
class ForwardingLogReader {
public:
    explicit ForwardingLogReader(QString path);

    QString path() const { return path_; }

    // The lines appended since the last call, oldest first.
    QVector<ForwardingLog::Line> readNew();

private:
    // Reads `file` from `offset_` to its end into `lines`.
    void readRest(const QString& file, QVector<ForwardingLog::Line>& lines);
    // Whether the file at `file` is the one being read: it begins as the one read began.
    bool isFileBeingRead(const QString& file) const;
    void startFresh();

    QString path_;
    bool started_ = false;
    qint64 offset_ = 0;
    QByteArray head_;    // the first bytes of the file being read, as far as read
    QByteArray partial_; // a line read up to its end of file, not ended yet
};
