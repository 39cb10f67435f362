#pragma once

#include "HylaFaxSettings.h"
#include "ServerListing.h"
#include "UucpLock.h"

#include <QString>

#include <functional>
#include <memory>

// The modem line the pager dialer shares with the fax server, on the machine both run on.
// Taking it locks the serial port the way the server's programs lock it and, where a receiver
// (faxgetty) serves the modem, marks the modem busy with the scheduler, so it is given no
// outbound fax, and makes the receiver let go of the port. Giving it back removes the lock; the
// receiver takes the port back at its next look and marks the modem ready itself.
//
// The receiver keeps the port locked through a call and until it has put the modem down after
// it, a moment after it announced the fax: a pager rule for that very fax finds the line still
// held. Taking waits a while for a holder to let go, and the line counts as given up only once
// the receiver says it waits for the port, not while it is still setting the modem up again.
//
// The dialer opens the port through QSerialPort, which locks the same file name for a real
// serial device and takes over a lock its own process holds: the port stays locked throughout.
class ServerLine {
public:
    // Monitor states (MonitorState) of the line.
    static constexpr int stateOffLine = 0;   // the server does not hold the line
    static constexpr int stateWaiting = 501; // the receiver waits for calls on it
    static constexpr int stateBusy = 508;    // the line is busy with a call or another program

    // How long taking the line waits for another holder of the port to let go.
    static constexpr int defaultHolderWaitMs = 10000;

    // `device` names the serial device the dialer opens (its real path), or empty text.
    ServerLine(const HylaFaxSettings& settings, std::function<QString()> device);
    // A line still taken is given back to the server's receiver.
    ~ServerLine();
    ServerLine(const ServerLine&) = delete;
    ServerLine& operator=(const ServerLine&) = delete;

    // The server's identifier of the modem on a device: "/dev/ttyS0" is "ttyS0", "/dev/pts/3"
    // "pts_3" (its pipe FIFO.pts_3, its configuration config.pts_3).
    static QString modemName(const QString& device);

    QString device() const { return device_ ? device_() : QString(); }
    void setHolderWait(int milliseconds) { holderWaitMs_ = milliseconds; }

    // Window events run while it waits for the port's holder.
    bool take(QString* why = nullptr);
    bool giveBack(QString* why = nullptr);

    // The line's monitor state, from the server's modem listing and the port's lock.
    int state(const ServerStatus& status) const;

private:
    UucpLock& lockFor(const QString& device);
    bool acquireWaiting(UucpLock& lock, QString* why) const;
    bool tellScheduler(const QString& modem, char state, QString* why) const;

    HylaFaxSettings settings_;
    std::function<QString()> device_;
    std::unique_ptr<UucpLock> lock_;
    int holderWaitMs_ = defaultHolderWaitMs;
};
