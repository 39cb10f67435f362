#pragma once

#include <QObject>

class QSocketNotifier;
class QWidget;

// SIGTERM, SIGINT and SIGHUP close the window as the system closing it would, so the shutdown
// steps run. The handler only writes a byte into a pipe; the window is closed from the event loop.
//
// Signals are caught from construction on, but the window is closed only once listen() has been
// called. Start-up lets events run while it sets up waiting; a close taken then would run the
// shutdown steps under a start-up that goes on afterwards, and its quit would come before the
// event loop it is to end, leaving the program running. A signal during start-up ends a message
// box it shows (nobody is there to answer it when the system closes the program) and closes the
// window as soon as start-up is done.
class SignalCloser : public QObject {
    Q_OBJECT
public:
    explicit SignalCloser(QWidget* window);
    ~SignalCloser() override;

    // Start-up is done: a signal closes the window from now on, and one caught before closes it
    // once the event loop runs.
    void listen();

private:
    void readSignal();

    QWidget* window_;
    QSocketNotifier* notifier_ = nullptr;
    bool listening_ = false;
    bool closeWanted_ = false;
};
