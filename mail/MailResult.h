#pragma once

#include <QString>

// What became of one mail, as the mail server answered. Temporary failures (the server said
// "try later" with a 4xx code, or could not be reached at all) may succeed on a later try;
// permanent ones (a 5xx code, settings that cannot work) will not, and trying again would only
// repeat the refusal. A stopped mail was ended by its sender before the server accepted it: it
// was not delivered, and sending it later is right.
struct MailResult {
    enum class Outcome { Ok, Temporary, Permanent, Stopped };

    Outcome outcome = Outcome::Permanent;
    // The code of the server's last reply; 0 when it never answered.
    long responseCode = 0;
    // The server's last reply line as it sent it ("250 2.0.0 Ok: queued as 4F2"); empty when
    // it never answered.
    QString serverReply;
    // Why the mail did not do its job, for a person to read; empty when it did.
    QString reason;

    bool isOk() const { return outcome == Outcome::Ok; }
    // The server took the mail, though it may not have done its job (the document was left out).
    bool wasAccepted() const { return responseCode >= 200 && responseCode < 300; }
};
