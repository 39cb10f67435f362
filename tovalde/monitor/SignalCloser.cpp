/*
 * Turns termination signals into a window close run from the event loop. The handler writes a byte
 * into one end of a socket pair, and a QSocketNotifier on the other end calls readSignal.
 * readSignal either closes the window or, before listen(), remembers the close and rejects the
 * active modal dialog.
 */
#include "SignalCloser.h"

#include "MonitorLog.h"

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <QWidget>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// At file scope because the signal handler cannot reach the object; the process has only this one
// pair.
int signalPipe[2] = {-1, -1};

void onSignal(int) {
    const char byte = 1;
    // Only write() is called here, since the handler may run at any point; the socket is
    // non-blocking, so a full buffer makes the write fail instead of hanging.
    const ssize_t written = ::write(signalPipe[0], &byte, 1);
    (void)written; // a full pipe already holds a pending close
}

const int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

} // namespace

SignalCloser::SignalCloser(QWidget* window) : QObject(window), window_(window) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalPipe) != 0) {
        qCWarning(lcMonitor) << "cannot watch for termination signals";
        return;
    }
    notifier_ = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &SignalCloser::readSignal);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : kSignals)
        ::sigaction(sig, &action, nullptr);
}

SignalCloser::~SignalCloser() {
    // A null notifier_ means socketpair failed and no handler was installed, so there is nothing
    // to undo.
    if (!notifier_)
        return;
    for (int sig : kSignals)
        ::signal(sig, SIG_DFL);
    ::close(signalPipe[0]);
    ::close(signalPipe[1]);
    signalPipe[0] = signalPipe[1] = -1;
}

void SignalCloser::listen() {
    listening_ = true;
    if (closeWanted_)
        QMetaObject::invokeMethod(window_, &QWidget::close, Qt::QueuedConnection);
}

void SignalCloser::readSignal() {
    char buffer[16];
    // Drained completely, so several signals give one close and the notifier does not fire again
    // for bytes already seen.
    while (::read(signalPipe[1], buffer, sizeof buffer) > 0) {
    }
    if (listening_) {
        window_->close();
        return;
    }
    closeWanted_ = true;
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
        dialog->reject();
}
