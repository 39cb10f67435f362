/*
 * Performs one request and reply per call with the monitor over a QLocalSocket, encoding each
 * request as a tab record and reading the reply as one newline-terminated record. poke, state and
 * requestClose build their requests from MonitorProtocol names and treat a missing, malformed or
 * non-ok reply as failure.
 */
#include "LocalMonitorLink.h"

#include "MonitorProtocol.h"
#include "RecordFile.h"

#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QThread>

LocalMonitorLink::LocalMonitorLink(const QString& serverName, int timeoutMs)
    : serverName_(serverName), timeoutMs_(timeoutMs) {}

std::optional<QStringList> LocalMonitorLink::exchange(const QStringList& request) {
    if (serverName_.isEmpty()) // no safe place for the channel: nobody to talk to
        return std::nullopt;
    // One deadline covers connecting, writing and waiting for the reply line, so timeoutMs_ bounds
    // the whole exchange rather than each step.
    const QDeadlineTimer deadline(timeoutMs_);
    QLocalSocket socket;
    socket.connectToServer(serverName_);
    if (!socket.waitForConnected(int(deadline.remainingTime())))
        return std::nullopt;
    socket.write(TabRecord::encodeRecord(request));
    if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
        return std::nullopt;
    while (!socket.canReadLine()) {
        if (deadline.hasExpired() || !socket.waitForReadyRead(int(deadline.remainingTime())))
            return std::nullopt;
    }
    QByteArray line = socket.readLine();
    // canReadLine guaranteed a newline at the end, so chop(1) removes exactly it; anything after
    // the first line is left unread.
    line.chop(1);
    return TabRecord::decodeRecord(line);
}

bool LocalMonitorLink::poke(const QString& topic, const QString& item, const QString& data) {
    const auto reply = exchange({MonitorProtocol::pokeRequest, topic, item, data});
    return reply && !reply->isEmpty() && reply->first() == MonitorProtocol::okReply;
}

std::optional<int> LocalMonitorLink::state() {
    const auto reply = exchange({MonitorProtocol::stateRequest});
    // Only a two-field reply of ok and a number yields a state; a non-numeric second field also
    // gives nullopt.
    if (!reply || reply->size() != 2 || reply->first() != MonitorProtocol::okReply)
        return std::nullopt;
    bool ok = false;
    const int value = reply->at(1).toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

bool LocalMonitorLink::requestClose() {
    // The deadline starts before the exchange, so the shutdown wait only gets what the exchange
    // left of timeoutMs_.
    const QDeadlineTimer deadline(timeoutMs_);
    const auto reply = exchange({MonitorProtocol::closeRequest});
    if (!reply || reply->isEmpty() || reply->first() != MonitorProtocol::okReply)
        return false;
    // The monitor answers before it ends: wait until it no longer listens, so a start right
    // after this one does not find the old monitor still there.
    while (!deadline.hasExpired()) {
        QLocalSocket probe;
        probe.connectToServer(serverName_);
        // A connection not made within 50 ms ends the wait; if the deadline expires while the
        // channel still accepts, true is returned anyway.
        if (!probe.waitForConnected(50))
            break;
        probe.abort();
        QThread::msleep(20);
    }
    return true;
}
