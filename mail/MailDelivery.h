#pragma once

#include "MailResult.h"
#include "SmtpTransfer.h"

#include <QFuture>

#include <functional>
#include <memory>

// Sending off the window's thread: a mail server that is slow, unreachable or refuses the login
// never freezes the window. The conversation itself keeps to SmtpTransfer's time limits, so the
// result always comes, and whoever waits for it may stop it sooner.
namespace MailDelivery {

// A mail on its way: the result to come, and the stop the sending watches. Copies share both.
struct Delivery {
    QFuture<MailResult> result;
    std::shared_ptr<SmtpTransfer::Stop> stop;
};

// Runs `send` (a SmtpTransfer::send or FaxMail::deliver with everything it needs copied in, and
// the stop it is given passed on) on a worker thread. Watch the result with a QFutureWatcher;
// dropping the watcher drops the result, the mail still goes unless it is stopped.
Delivery start(std::function<MailResult(const SmtpTransfer::Stop& stop)> send);

// For callers that need the answer before they go on, as a forwarding rule does: waits for the
// mail while the calling thread's events run (the window's timers, clicks and repaints go on),
// without spinning. Whenever events have run it asks `stopWanted`; once that says yes the mail
// is stopped and its result comes within about a second (see SmtpTransfer::Stop). A mail that
// has no answer after `maxWaitMs` is a temporary failure; the bound lies beyond the
// conversation's own limits, so it only catches what cannot happen.
MailResult await(const Delivery& delivery, int maxWaitMs,
                 const std::function<bool()>& stopWanted = {});

} // namespace MailDelivery
