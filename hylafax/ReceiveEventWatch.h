#pragma once

#include "HfaxdClient.h"

#include <QObject>
#include <QTcpSocket>

#include <memory>

// The server's real-time receive events: a session of its own registers a trigger for "a
// document was received" and "an inbound call ended" (SITE TRIGGER R0018), and every event
// line the server then sends raises receptionEvent().
class ReceiveEventWatch : public QObject {
    Q_OBJECT
public:
    explicit ReceiveEventWatch(const HylaFaxSettings& settings, QObject* parent = nullptr);
    ~ReceiveEventWatch() override;

    // Registers the trigger unless it is registered. Throws SuiteError.
    void start();
    bool isWatching() const;
    void stop();

Q_SIGNALS:
    void receptionEvent();

private:
    void readEvents();

    HfaxdClient client_;
    std::unique_ptr<QTcpSocket> events_;
};
