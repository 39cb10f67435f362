#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// A file that goes with a mail, as it is: its bytes are sent unchanged (base64 on the way).
struct MailAttachment {
    QString fileName;
    QByteArray mimeType; // "image/tiff", "application/pdf"
    QByteArray data;
};

// One mail as the program means it, before it becomes MIME: who sends it to whom, the subject
// and the plain-text body as text, and the files.
struct MailMessage {
    QString from;       // address
    QString senderName; // shown beside the address; may be empty
    QString to;         // address
    QString subject;
    QString body; // lines separated by "\r\n"
    QList<MailAttachment> attachments;
};
