#pragma once

#include "MailResult.h"

#include <QFuture>

#include <functional>

// Sending off the window's thread: a mail server that is slow, unreachable or refuses the login
// never freezes the window. The conversation itself keeps to SmtpTransfer's time limits, so the
// result always comes.
namespace MailDelivery {

// Runs `send` (a SmtpTransfer::send or FaxMail::deliver with everything it needs copied in) on a
// worker thread. Watch the future with a QFutureWatcher; dropping the watcher drops the result,
// the mail still goes.
QFuture<MailResult> start(std::function<MailResult()> send);

// For callers that need the answer before they go on, as a forwarding rule does: waits for the
// mail while the calling thread's events run (the window's timers, clicks and repaints go on),
// without spinning. A mail that has no answer after `maxWaitMs` is a temporary failure; the
// bound lies beyond the conversation's own limits, so it only catches what cannot happen.
MailResult await(const QFuture<MailResult>& future, int maxWaitMs);

} // namespace MailDelivery
