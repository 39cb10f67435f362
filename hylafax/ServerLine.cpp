#include "ServerLine.h"

#include "SpoolFifo.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QLoggingCategory>
#include <QThread>

namespace {

Q_LOGGING_CATEGORY(lcLine, "tovalde.hylafax.line")

const QString kIdle = QStringLiteral("Running and idle");
const QString kLockWait = QStringLiteral("Waiting for modem to come free");

} // namespace

ServerLine::ServerLine(const HylaFaxSettings& settings, std::function<QString()> device)
    : settings_(settings), device_(std::move(device)) {}

ServerLine::~ServerLine() {
    if (lock_)
        lock_->release();
}

QString ServerLine::modemName(const QString& device) {
    QString name = device;
    if (name.startsWith(QLatin1String("/dev/")))
        name.remove(0, 5);
    return name.replace(QLatin1Char('/'), QLatin1Char('_'));
}

UucpLock& ServerLine::lockFor(const QString& device) {
    const UucpLock wanted(settings_.lockDirectory, device);
    if (!lock_ || lock_->path() != wanted.path())
        lock_ = std::make_unique<UucpLock>(settings_.lockDirectory, device);
    return *lock_;
}

bool ServerLine::acquireWaiting(UucpLock& lock, QString* why) const {
    const QDeadlineTimer deadline(holderWaitMs_);
    while (!lock.acquire(why)) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(50);
        QCoreApplication::processEvents();
    }
    return true;
}

bool ServerLine::tellScheduler(const QString& modem, char state, QString* why) const {
    return SpoolFifo::send(QDir(settings_.spoolDirectory).filePath(QStringLiteral("FIFO")),
                           '+' + modem.toUtf8() + ':' + state, why);
}

bool ServerLine::take(QString* why) {
    const QString line = device();
    if (line.isEmpty()) {
        if (why)
            *why = QStringLiteral("no serial port is set for the pager");
        return false;
    }
    if (!acquireWaiting(lockFor(line), why))
        return false;
    const QString modem = modemName(line);
    const QString receiver =
        QDir(settings_.spoolDirectory).filePath(QStringLiteral("FIFO.") + modem);
    // A line no receiver serves is the server's only while a sender holds its lock.
    if (!SpoolFifo::hasReader(receiver))
        return true;
    QString reason;
    if (!tellScheduler(modem, 'B', &reason))
        qCWarning(lcLine, "modem %s not marked busy: %s", qUtf8Printable(modem),
                  qUtf8Printable(reason));
    // Told to wait for the lock, the receiver lets go of the port at once; left alone it would
    // notice only when the modem's first reply to the dialer reached it, and swallow that reply.
    if (!SpoolFifo::send(receiver, "L", &reason))
        qCWarning(lcLine, "receiver of %s not told to let go: %s", qUtf8Printable(modem),
                  qUtf8Printable(reason));
    return true;
}

// The receiver finds the lock gone at its next look, takes the port back and tells the
// scheduler the modem is ready again, in the state the server's configuration gives it.
bool ServerLine::giveBack(QString* why) {
    const QString line = device();
    if (line.isEmpty()) {
        if (why)
            *why = QStringLiteral("no serial port is set for the pager");
        return false;
    }
    lockFor(line).release();
    return true;
}

int ServerLine::state(const ServerStatus& status) const {
    const QString line = device();
    if (line.isEmpty())
        return stateOffLine;
    const UucpLock lock(settings_.lockDirectory, line);
    const auto owner = lock.liveOwner();
    const bool ours = lock.heldByThisProcess();
    if (owner && !ours)
        return stateBusy;
    const QString name = modemName(line);
    for (const ServerModem& modem : status.modems) {
        if (modem.deviceId() != name)
            continue;
        if (!modem.receiverRunning)
            return stateOffLine;
        if (ours) {
            // Idle, the receiver has not yet read that it is to let go; in any other state
            // than waiting for the port it may still be talking to the modem.
            if (modem.status == kLockWait)
                return stateOffLine;
            return modem.status == kIdle ? stateWaiting : stateBusy;
        }
        return modem.status == kIdle || modem.status == kLockWait ? stateWaiting : stateBusy;
    }
    return stateOffLine;
}
