#include "HeaderEncoding.h"

#include <QList>

namespace HeaderEncoding {
namespace {

// "=?UTF-8?B?" + 60 base64 characters + "?=" is 72 characters, under the limit of 75; 45 bytes
// make exactly 60 characters.
constexpr int kWordBytes = 45;

bool isPlainAscii(const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return false;
    }
    return true;
}

// The UTF-8 bytes of the text cut into pieces of at most kWordBytes, each ending at the end of a
// character.
QList<QByteArray> characterAlignedPieces(const QString& text) {
    QList<QByteArray> pieces{QByteArray()};
    for (const char32_t codePoint : text.toUcs4()) {
        const QByteArray bytes = QString::fromUcs4(&codePoint, 1).toUtf8();
        if (pieces.back().size() + bytes.size() > kWordBytes)
            pieces.append(QByteArray());
        pieces.back() += bytes;
    }
    return pieces;
}

} // namespace

QByteArray encodedText(const QString& text) {
    if (isPlainAscii(text) && !text.contains(QStringLiteral("=?")))
        return text.toLatin1();
    QList<QByteArray> words;
    for (const QByteArray& piece : characterAlignedPieces(text))
        words << "=?UTF-8?B?" + piece.toBase64() + "?=";
    return words.join("\r\n ");
}

QByteArray mailbox(const QString& name, const QString& address) {
    const QByteArray angle = '<' + address.toUtf8() + '>';
    if (name.isEmpty())
        return angle;
    return encodedText(name) + ' ' + angle;
}

QByteArray attachmentDisposition(const QString& fileName) {
    const bool quotable = isPlainAscii(fileName) && !fileName.contains(QLatin1Char('"')) &&
                          !fileName.contains(QLatin1Char('\\'));
    if (quotable)
        return "attachment; filename=\"" + fileName.toLatin1() + '"';
    // RFC 2231: the characters a parameter value may hold as they are, the rest %-escaped.
    return "attachment; filename*=UTF-8''" +
           fileName.toUtf8().toPercentEncoding("!#$&+-.^_`|~", "'*%()<>@,;:\\\"/[]?={} ");
}

} // namespace HeaderEncoding
