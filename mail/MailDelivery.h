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

} // namespace MailDelivery
