#pragma once

#include "MailResult.h"
#include "MailSettings.h"

#include <QString>

struct MailMessage;

// Hands one mail to the SMTP server of the settings through libcurl (its SMTP and MIME support)
// and returns the server's answer as a value. It blocks the calling thread for the whole
// conversation, but never longer than its time limits: run it off the window's thread (see
// MailDelivery). Safe to run in several threads at once.
namespace SmtpTransfer {

// How long one conversation may take. A server that accepts the connection and then says
// nothing, or stalls in the middle, ends the attempt as a temporary failure once a limit is hit.
struct Limits {
    int connectMs = 15000;    // to reach the server (and finish the TLS handshake)
    int stallMs = 60000;      // without a single byte moving either way
    int totalMs = 15 * 60000; // for the whole conversation, a large message included
};

// Where the conversation goes: "smtp://host:port" or "smtps://host:port". A server without a
// port gets the usual one for its security (25, 587 with STARTTLS, 465 with TLS). Empty when the
// text is no "host[:port]".
QString serverUrl(const QString& smtpServer, SmtpSecurity security);

// Whether `address` is a mail address that can stand in an envelope command and a header
// without breaking either: "local@domain", no blanks, angle brackets or quotes.
bool isUsableAddress(const QString& address);

// How an attempt ended, from libcurl's result code and the server's last reply code.
MailResult::Outcome classify(int curlCode, long responseCode);

MailResult send(const MailMessage& message, const MailSettings& settings,
                const Limits& limits = {});

} // namespace SmtpTransfer
