#include "ReceiveEventWatch.h"

namespace {
// RECV_DOC (0x0008) and RECV_END (0x0010) of the receive class.
const QString kTrigger = QStringLiteral("SITE TRIGGER R0018");
} // namespace

ReceiveEventWatch::ReceiveEventWatch(const HylaFaxSettings& settings, QObject* parent)
    : QObject(parent), client_(settings) {}

ReceiveEventWatch::~ReceiveEventWatch() {
    stop();
}

bool ReceiveEventWatch::isWatching() const {
    return events_ && events_->state() == QAbstractSocket::ConnectedState;
}

void ReceiveEventWatch::start() {
    if (isWatching())
        return;
    stop();
    client_.open();
    events_ = client_.openStream(kTrigger);
    connect(events_.get(), &QTcpSocket::readyRead, this, &ReceiveEventWatch::readEvents);
    readEvents();
}

void ReceiveEventWatch::stop() {
    if (events_) {
        events_->disconnect(this);
        events_->abort();
        events_.reset();
    }
    client_.close();
}

// What an event says does not matter, only that one ended: an event line split over two reads
// ends in the second.
void ReceiveEventWatch::readEvents() {
    if (events_->readAll().contains('\n'))
        Q_EMIT receptionEvent();
}
