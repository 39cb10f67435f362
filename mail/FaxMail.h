#pragma once

#include "MailMessage.h"
#include "MailResult.h"
#include "MailSettings.h"
#include "SmtpTransfer.h"

#include <QString>

// A received fax forwarded as a mail: a short Japanese note about the reception, the document
// attached as the TIFF file it is and, when the settings ask for it, as a PDF as well.
namespace FaxMail {

// The reception as the engine knows it.
struct ReceivedFax {
    QString subject; // as forwarding made it: "転送:" + FAX ID
    QString faxId;
    QString receivedAt; // "YYYY/MM/DD hh:mm:ss"
    QString folderName; // the receive folder's name; may be empty
    int pageCount = 0;
    QString document; // native path of the TIFF
    // The name the document goes by in the mail (the fax's own name where the path is only a
    // local copy's); empty: the file name of `document`.
    QString fileName = {};
};

// The sender's name beside its address.
inline const QString kSenderName = QStringLiteral("KORIMBA 自動転送");

struct Composition {
    MailMessage message;
    // Why this mail does not forward the fax even when the server takes it (the document is too
    // large to attach, or cannot be read); the body says the same to the recipient. Empty when
    // the document is attached.
    QString problem;
};

// The mail for one reception to `to`. A document larger than the settings' limit is not
// attached; a PDF that would take the files past the limit, or that cannot be made, is left
// out and the body says so.
Composition compose(const ReceivedFax& fax, const QString& to, const MailSettings& settings);

// Composes and sends. A mail the server took while the document could not go with it is a
// permanent failure with the composition's problem as its reason: trying again would not
// make the document fit. `stop` may end the sending (see SmtpTransfer::send).
MailResult deliver(const ReceivedFax& fax, const QString& to, const MailSettings& settings,
                   const SmtpTransfer::Limits& limits = {},
                   const SmtpTransfer::Stop* stop = nullptr);

} // namespace FaxMail
