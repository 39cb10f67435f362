#include "ProfileEncoding.h"

#include "Cp932.h"

#include <QList>
#include <QStringDecoder>
#include <QStringEncoder>

namespace ProfileEncoding {
namespace {

const QByteArray kUtf8Mark("\xEF\xBB\xBF");
const QByteArray kUtf16LeMark("\xFF\xFE");
const QByteArray kUtf16BeMark("\xFE\xFF");

QStringConverter::Encoding utf16(Encoding encoding) {
    return encoding == Encoding::Utf16Le ? QStringConverter::Utf16LE : QStringConverter::Utf16BE;
}

const QByteArray& markOf(Encoding encoding) {
    return encoding == Encoding::Utf16Le ? kUtf16LeMark : kUtf16BeMark;
}

Text fromUtf16(Encoding encoding, const QByteArray& content) {
    const QByteArray body = content.mid(markOf(encoding).size());
    QStringDecoder decoder(utf16(encoding), QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(body);
    Text result;
    result.encoding = encoding;
    result.bytes = kUtf8Mark + text.toUtf8();
    // Written back through UTF-8, a file that is not well-formed UTF-16 (an odd byte, a lone
    // surrogate) would change where the edit did not touch it; NUL characters suggest a wider
    // encoding whose mark starts the same way.
    if (text.contains(QChar(0)))
        result.unwritable = QStringLiteral("its encoding cannot be told: a UTF-16 byte-order mark "
                                           "followed by NUL characters");
    else if (toFile(encoding, result.bytes) != content)
        result.unwritable = QStringLiteral("it starts with a UTF-16 byte-order mark but is not "
                                           "well-formed UTF-16");
    return result;
}

int utf8TruncatedLength(const QByteArray& bytes, int maxBytes) {
    if (bytes.size() <= maxBytes)
        return int(bytes.size());
    int n = maxBytes;
    while (n > 0 && (static_cast<unsigned char>(bytes[n]) & 0xC0) == 0x80)
        --n;
    return n;
}

int cp932Width(uint c) {
    return c < 0x80 || (c >= 0xFF61 && c <= 0xFF9F) ? 1 : 2;
}

// The UTF-8 length of the longest head of `value` whose CP932 form fits in `maxBytes`.
int cp932TruncatedUtf8Length(const QByteArray& value, int maxBytes) {
    const QString text = QString::fromUtf8(value);
    int budget = maxBytes;
    qsizetype units = 0;
    const auto codePoints = text.toUcs4();
    for (const uint c : codePoints) {
        budget -= cp932Width(c);
        if (budget < 0)
            break;
        units += c > 0xFFFF ? 2 : 1;
    }
    return int(text.left(units).toUtf8().size());
}

} // namespace

Text fromFile(const QByteArray& content) {
    if (content.startsWith(kUtf8Mark))
        return Text{Encoding::Utf8, content, QString()};
    if (content.startsWith(kUtf16LeMark))
        return fromUtf16(Encoding::Utf16Le, content);
    if (content.startsWith(kUtf16BeMark))
        return fromUtf16(Encoding::Utf16Be, content);
    Text result{Encoding::Cp932, content, QString()};
    // No CP932 text holds NUL bytes; UTF-16 without a mark does, and so do files that are no
    // text at all. Lines written into either would be lines in a different encoding.
    if (content.contains('\0'))
        result.unwritable = QStringLiteral("its encoding cannot be told: NUL bytes and no "
                                           "byte-order mark (UTF-16 without a mark, or no text)");
    return result;
}

QByteArray toFile(Encoding encoding, const QByteArray& parserBytes) {
    if (encoding == Encoding::Cp932 || encoding == Encoding::Utf8)
        return parserBytes;
    const QByteArray utf8 =
        parserBytes.startsWith(kUtf8Mark) ? parserBytes.mid(kUtf8Mark.size()) : parserBytes;
    QStringEncoder encoder(utf16(encoding), QStringConverter::Flag::Stateless);
    return markOf(encoding) + encoder.encode(QString::fromUtf8(utf8));
}

std::optional<QByteArray> encode(Encoding encoding, const QString& text) {
    if (encoding != Encoding::Cp932)
        return text.toUtf8();
    bool ok = false;
    QByteArray bytes = Cp932::encode(text, &ok);
    if (!ok)
        return std::nullopt;
    return bytes;
}

QString decode(Encoding encoding, const QByteArray& parserBytes) {
    return encoding == Encoding::Cp932 ? Cp932::decode(parserBytes)
                                       : QString::fromUtf8(parserBytes);
}

int truncatedLength(Encoding encoding, const QByteArray& value, int maxBytes) {
    switch (encoding) {
    case Encoding::Cp932:
        return Cp932::truncatedLength(value, maxBytes);
    case Encoding::Utf8:
        return utf8TruncatedLength(value, maxBytes);
    case Encoding::Utf16Le:
    case Encoding::Utf16Be:
        return cp932TruncatedUtf8Length(value, maxBytes);
    }
    return 0;
}

} // namespace ProfileEncoding
