#pragma once

#include "MailResult.h"
#include "MailSettings.h"

#include <QString>

#include <atomic>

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

// Lets another thread end a conversation early, as when the program stops waiting for the mail
// or closes. The conversation looks at it about once a second. Once the server has answered the
// message itself the request comes too late: a mail the server accepted stays sent, so sending it
// again later never delivers it twice.
class Stop {
public:
    void request() { requested_.store(true); }
    bool isRequested() const { return requested_.load(); }

private:
    std::atomic<bool> requested_{false};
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

// What a conversation ended by its stop, or never begun because of it, comes to.
MailResult stopped();

// A conversation ended by `stop` is `Stopped`.
MailResult send(const MailMessage& message, const MailSettings& settings, const Limits& limits = {},
                const Stop* stop = nullptr);

} // namespace SmtpTransfer
