/*
 * Assembles FTP-style reply lines from a byte stream into ServerReply values and reads particular
 * answers from their text. feed splits the stream on LF and hands each line to takeLine. takeLine
 * keeps a reply opened by "NNN-" open until a line with the same code and a space, and queues
 * finished replies for next in arrival order. Oversized pending bytes or too many lines in an open
 * reply mark the reader malformed and drop the partial state. The ReplyText functions pull a
 * passive port, a stored file name or a new job number from a reply.
 */
#include "ServerReply.h"

#include <QRegularExpression>

QString ServerReply::text() const {
    // The code, then the lines joined by spaces with runs of whitespace collapsed.
    return QStringLiteral("%1 %2").arg(code).arg(lines.join(QLatin1Char(' ')).simplified());
}

void ReplyReader::feed(const QByteArray& bytes) {
    pending_ += bytes;
    // Bytes after the last LF stay in pending_ until a later feed completes the line.
    for (qsizetype end = pending_.indexOf('\n'); end >= 0; end = pending_.indexOf('\n')) {
        QByteArray line = pending_.left(end);
        pending_.remove(0, end + 1);
        if (line.endsWith('\r'))
            line.chop(1);
        takeLine(line);
    }
    // Checked after the complete lines are taken, so only a partial line or an unfinished reply
    // can exceed the limits.
    if (pending_.size() > maxLineBytes || (open_ && open_->lines.size() > maxReplyLines)) {
        malformed_ = true;
        pending_.clear();
        open_.reset();
    }
}

std::optional<ServerReply> ReplyReader::next() {
    if (complete_.empty())
        return std::nullopt;
    ServerReply reply = std::move(complete_.front());
    complete_.pop_front();
    return reply;
}

namespace {

// The code of a line that starts "NNN" followed by `separator`, or 0.
int codeOf(const QByteArray& line, char separator) {
    // Needs three digits and the separator at index 3: "2x0 " gives 0, and so does "000", the same
    // as no code.
    if (line.size() < 4 || line.at(3) != separator)
        return 0;
    for (int i = 0; i < 3; ++i) {
        if (line.at(i) < '0' || line.at(i) > '9')
            return 0;
    }
    return line.left(3).toInt();
}

} // namespace

void ReplyReader::takeLine(const QByteArray& line) {
    // A bare code without text ("226") ends a reply as well as "226 text" does.
    const QByteArray padded = line.size() == 3 ? line + ' ' : line;
    if (open_) {
        // Inside an open reply only the same code followed by a space closes it; any other line,
        // even another code, is kept whole as text.
        if (codeOf(padded, ' ') == open_->code) {
            open_->lines.append(QString::fromUtf8(padded.mid(4)));
            complete_.push_back(std::move(*open_));
            open_.reset();
        } else {
            open_->lines.append(QString::fromUtf8(line));
        }
        return;
    }
    if (const int code = codeOf(padded, ' ')) {
        complete_.push_back({code, {QString::fromUtf8(padded.mid(4))}});
    } else if (const int openingCode = codeOf(padded, '-')) {
        open_ = ServerReply{openingCode, {QString::fromUtf8(padded.mid(4))}};
    } else if (!line.isEmpty()) {
        // A stray non-empty line outside a reply marks the reader malformed but does not stop
        // later lines from being read.
        malformed_ = true;
    }
}

namespace ReplyText {

std::optional<quint16> passivePort(const ServerReply& reply) {
    static const QRegularExpression numbers(
        QStringLiteral("(\\d+),(\\d+),(\\d+),(\\d+),(\\d+),(\\d+)"));
    if (reply.code != 227)
        return std::nullopt;
    const QRegularExpressionMatch match = numbers.match(reply.lines.join(QLatin1Char(' ')));
    if (!match.hasMatch())
        return std::nullopt;
    // "(127,0,0,1,195,80)" gives 195 × 256 + 80 = 50000.
    const int high = match.captured(5).toInt();
    const int low = match.captured(6).toInt();
    // A value over 255 or port 0 is refused.
    if (high > 255 || low > 255 || (high == 0 && low == 0))
        return std::nullopt;
    return quint16(high * 256 + low);
}

std::optional<QString> storedFile(const ServerReply& reply) {
    // The name runs to the first space or ')': "FILE: tmp/doc123 (x)" gives "tmp/doc123".
    static const QRegularExpression file(QStringLiteral("FILE: ([^ )]+)"));
    const QRegularExpressionMatch match = file.match(reply.lines.join(QLatin1Char(' ')));
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

std::optional<int> newJobId(const ServerReply& reply) {
    static const QRegularExpression job(QStringLiteral("jobid: *(\\d+)"));
    // Only a 200 reply names a new job; "jobid: 42" gives 42.
    if (reply.code != 200)
        return std::nullopt;
    const QRegularExpressionMatch match = job.match(reply.lines.join(QLatin1Char(' ')));
    if (!match.hasMatch())
        return std::nullopt;
    // A number too large for a job is no job: taken as 0 it would name another.
    bool ok = false;
    const int id = match.captured(1).toInt(&ok);
    if (!ok || id <= 0)
        return std::nullopt;
    return id;
}

} // namespace ReplyText
