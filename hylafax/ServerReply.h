#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <deque>
#include <optional>

// One reply of the fax server's client protocol: a three-digit code and one or more lines of
// text. A reply of several lines opens with "NNN-" and ends with the first line that starts
// with the same code and a blank; the lines between carry any text.
struct ServerReply {
    int code = 0;
    QStringList lines; // each line's text without the code, in order

    // 1yz and 2yz: done or under way; 3yz: more is wanted.
    bool isPositive() const { return code >= 100 && code < 400; }
    // 5yz: the server will refuse the same request again.
    bool isPermanentRefusal() const { return code >= 500 && code < 600; }
    // The reply as the server sent it, lines joined by blanks: for messages.
    QString text() const;

    bool operator==(const ServerReply& other) const {
        return code == other.code && lines == other.lines;
    }
};

// Cuts the bytes of the control connection into replies as they arrive, however they are split.
class ReplyReader {
public:
    void feed(const QByteArray& bytes);
    // The next complete reply, oldest first; nullopt while none is complete.
    std::optional<ServerReply> next();
    // A line that is not a reply's first line, or a line or reply far longer than any the
    // server sends: the connection does not speak the protocol. Without the bound, a peer that
    // trickles bytes that never end a reply would keep its reader waiting, and growing, forever.
    bool malformed() const { return malformed_; }

    static constexpr qsizetype maxLineBytes = 64 * 1024;
    static constexpr qsizetype maxReplyLines = 10000;

private:
    void takeLine(const QByteArray& line);

    QByteArray pending_;
    std::optional<ServerReply> open_;
    std::deque<ServerReply> complete_;
    bool malformed_ = false;
};

// What particular replies carry.
namespace ReplyText {

// The port of "227 Entering passive mode (h1,h2,h3,h4,p1,p2)".
std::optional<quint16> passivePort(const ServerReply& reply);

// The server-side name of a stored temporary file: "FILE: /tmp/doc1.tif" in a STOT reply.
std::optional<QString> storedFile(const ServerReply& reply);

// The job of "200 New job created: jobid: 12 groupid: 12."
std::optional<int> newJobId(const ServerReply& reply);

} // namespace ReplyText
