#pragma once

#include <QByteArray>
#include <QString>

// Text in mail headers, which may carry only ASCII: Japanese subjects, names and file names in
// the encodings every mail program reads.
namespace HeaderEncoding {

// The text as RFC 2047 encoded words ("=?UTF-8?B?...?="), each at most 75 characters and never
// splitting a character, joined by a folding line break ("\r\n "). Plain printable ASCII without
// "=?" stays as it is.
QByteArray encodedText(const QString& text);

// "Name <address>", the name encoded as above; "<address>" alone without a name.
QByteArray mailbox(const QString& name, const QString& address);

// The Content-Disposition of an attached file: `attachment; filename="name"` for a plain ASCII
// name, the RFC 2231 form (`filename*=UTF-8''...`) for any other.
QByteArray attachmentDisposition(const QString& fileName);

} // namespace HeaderEncoding
