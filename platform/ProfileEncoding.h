#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// How a profile file's bytes are text. The parser works on bytes in which CP932 double-byte
// characters or UTF-8 sequences never hide a line end, "[", "]" or "="; a UTF-16 file is handed
// to it as UTF-8 and turned back into UTF-16 when it is written.
namespace ProfileEncoding {

enum class Encoding {
    Cp932,   // no byte-order mark: the system's code page
    Utf8,    // EF BB BF
    Utf16Le, // FF FE
    Utf16Be, // FE FF
};

struct Text {
    Encoding encoding = Encoding::Cp932;
    // What the parser reads: the file's own bytes for CP932 and UTF-8, the text as UTF-8 after
    // a UTF-8 byte-order mark for UTF-16.
    QByteArray bytes;
    // Why an edit of this file must not be written back (empty when it may): its encoding cannot
    // be told, or writing it back would change bytes the edit does not touch.
    QString unwritable;

    // True when the parser reads `bytes` as UTF-8 rather than CP932.
    bool parsedAsUtf8() const { return encoding != Encoding::Cp932; }
};

Text fromFile(const QByteArray& content);

// The file's bytes for parser bytes edited from `text.bytes`.
QByteArray toFile(Encoding encoding, const QByteArray& parserBytes);

// Text as the parser's bytes; nullopt when a CP932 file cannot hold it.
std::optional<QByteArray> encode(Encoding encoding, const QString& text);

// How many bytes of a value read from a file of this encoding fit in `maxBytes` bytes of the
// system's code page, counting as the programs reading it through that code page do; never
// inside a character. `value` is in the parser's bytes. A UTF-16 file's value counts in CP932:
// one byte for ASCII and half-width katakana, two for any other character.
int truncatedLength(Encoding encoding, const QByteArray& value, int maxBytes);

// The parser's bytes as text.
QString decode(Encoding encoding, const QByteArray& parserBytes);

} // namespace ProfileEncoding
