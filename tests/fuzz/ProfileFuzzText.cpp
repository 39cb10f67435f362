/*
 * Reads a profile file independently of the parser under test: decodes the bytes by their
 * byte-order mark, splits on CRLF, CR or LF, and scans for "[section]" headers and "key=" lines.
 * namesIn supplies the keys a target samples before and after an edit, sameName picks out the ones
 * the edit may change, and keepsLinesExcept checks that the other lines survive in order. Every
 * helper decodes through text(), so they all agree on the encoding.
 */
#include "ProfileFuzzText.h"

#include "Cp932.h"

#include <QRegularExpression>
#include <QStringDecoder>

namespace ProfileFuzzText {
namespace {

// Bounds the number of reads a target makes per input.
constexpr qsizetype kMaxNames = 48;

// Only spaces and tabs count, not the wider whitespace set of QString::trimmed.
QString trimmedBlanks(const QString& s) {
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && (s[b] == QLatin1Char(' ') || s[b] == QLatin1Char('\t')))
        ++b;
    while (e > b && (s[e - 1] == QLatin1Char(' ') || s[e - 1] == QLatin1Char('\t')))
        --e;
    return s.mid(b, e - b);
}

QStringList linesOf(const QString& text) {
    // "\r\n" comes first in the alternation so a CRLF is one break rather than two.
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    return text.split(lineEnd);
}

} // namespace

QByteArray encodingMark(const QByteArray& bytes) {
    for (const QByteArray& mark :
         {QByteArray("\xEF\xBB\xBF"), QByteArray("\xFF\xFE"), QByteArray("\xFE\xFF")}) {
        if (bytes.startsWith(mark))
            return mark;
    }
    return {};
}

QString text(const QByteArray& bytes) {
    const QByteArray mark = encodingMark(bytes);
    const QByteArray body = bytes.mid(mark.size());
    if (mark == "\xEF\xBB\xBF")
        return QString::fromUtf8(body);
    if (mark == "\xFF\xFE")
        return QStringDecoder(QStringDecoder::Utf16LE, QStringDecoder::Flag::Stateless)(body);
    if (mark == "\xFE\xFF")
        return QStringDecoder(QStringDecoder::Utf16BE, QStringDecoder::Flag::Stateless)(body);
    return Cp932::decode(body);
}

QList<Name> namesIn(const QByteArray& bytes) {
    QList<Name> names;
    QString section;
    for (const QString& rawLine : linesOf(text(bytes))) {
        // Each line is cut at its first NUL: "k=v\0x" is read as "k=v".
        const QString line = rawLine.left(
            rawLine.indexOf(QChar(0)) < 0 ? rawLine.size() : rawLine.indexOf(QChar(0)));
        const QString trimmed = trimmedBlanks(line);
        const qsizetype close = trimmed.lastIndexOf(QLatin1Char(']'));
        // Text after the last ']' is ignored: "[ A ] x" names section "A". "[]" gives an empty
        // section, whose keys are then not collected.
        if (trimmed.startsWith(QLatin1Char('[')) && close > 0) {
            section = trimmedBlanks(trimmed.mid(1, close - 1));
            continue;
        }
        // Keys before the first header have no section and are skipped.
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0)
            continue;
        const QString key = trimmedBlanks(line.left(equals));
        if (!section.isEmpty() && !key.isEmpty())
            names.append({section, key});
        // Checked after appending, so at most kMaxNames names are returned.
        if (names.size() >= kMaxNames)
            break;
    }
    return names;
}

bool sameName(const QString& a, const QString& b) {
    return trimmedBlanks(a).compare(trimmedBlanks(b), Qt::CaseInsensitive) == 0;
}

// Greedy in-order match: each kept line of before must appear in after somewhere past the previous
// match. Example with key "k": before "a", "k=1", "b" and after "a", "k=2", "b": "k=1" is skipped,
// "a" matches at 0 and "b" at 2. Empty lines, and any line containing the key anywhere (case
// ignored), are not required.
bool keepsLinesExcept(const QByteArray& before, const QByteArray& after, const QString& key) {
    const QStringList newLines = linesOf(text(after));
    const QString name = trimmedBlanks(key);
    qsizetype next = 0;
    for (const QString& line : linesOf(text(before))) {
        if (line.isEmpty() || (!name.isEmpty() && line.contains(name, Qt::CaseInsensitive)))
            continue;
        while (next < newLines.size() && newLines[next] != line)
            ++next;
        // Running off the end means the line is gone or out of order.
        if (next == newLines.size())
            return false;
        ++next;
    }
    return true;
}

} // namespace ProfileFuzzText
