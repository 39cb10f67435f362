// What the fax server sends: its control connection's replies, and the listings and transfer
// log the engine reads. Input: a split point (decimal), 0x1F, the bytes.
//
// What must hold: replies cut anywhere come out as they do from one piece; every reply has a
// three-digit code and lines without line ends; the values taken from replies are usable (a
// data port, a job number above zero); a received file never names a place outside the
// received queue; the transfer log read in two looks, the first ending anywhere, gives what one
// look gives.
#include "FuzzSupport.h"
#include "ServerListing.h"
#include "ServerReply.h"

#include <vector>

namespace {

std::vector<ServerReply> replies(ReplyReader& reader) {
    std::vector<ServerReply> all;
    while (auto reply = reader.next())
        all.push_back(std::move(*reply));
    return all;
}

QString show(const ServerReply& reply) {
    return QStringLiteral("%1 [%2]").arg(reply.code).arg(reply.lines.join(QStringLiteral("][")));
}

void checkReplies(const QByteArray& bytes, qsizetype split) {
    ReplyReader whole;
    whole.feed(bytes);
    const std::vector<ServerReply> all = replies(whole);

    ReplyReader pieces;
    pieces.feed(bytes.left(split));
    std::vector<ServerReply> stepwise = replies(pieces);
    pieces.feed(bytes.mid(split));
    for (ServerReply& reply : replies(pieces))
        stepwise.push_back(std::move(reply));
    FUZZ_CHECK(stepwise == all && pieces.malformed() == whole.malformed(),
               QStringLiteral("split at %1: %2 replies, %3 in one piece")
                   .arg(split)
                   .arg(stepwise.size())
                   .arg(all.size()));

    for (const ServerReply& reply : all) {
        FUZZ_CHECK(reply.code >= 0 && reply.code <= 999 && !reply.lines.isEmpty(), show(reply));
        for (const QString& line : reply.lines)
            FUZZ_CHECK(!line.contains(QLatin1Char('\n')), show(reply));
        if (const auto port = ReplyText::passivePort(reply))
            FUZZ_CHECK(*port > 0, show(reply));
        if (const auto job = ReplyText::newJobId(reply))
            FUZZ_CHECK(*job > 0, show(reply));
        if (const auto file = ReplyText::storedFile(reply))
            FUZZ_CHECK(!file->isEmpty(), show(reply));
    }
}

void checkListings(const QByteArray& bytes, qsizetype split) {
    for (const ReceivedFile& file : ServerListing::receivedFiles(bytes)) {
        FUZZ_CHECK(!file.name.isEmpty() && !file.name.contains(QLatin1Char('/')) &&
                       file.name != QLatin1String(".") && file.name != QLatin1String(".."),
                   file.name);
    }
    for (const ServerModem& modem : ServerListing::status(bytes).modems)
        FUZZ_CHECK(!modem.name.isEmpty(), modem.status);

    qsizetype consumed = -1;
    const std::vector<TransferRecord> once = ServerListing::receptions(bytes, &consumed);
    FUZZ_CHECK(consumed >= 0 && consumed <= bytes.size() &&
                   (consumed == 0 || bytes.at(consumed - 1) == '\n'),
               QString::number(consumed));
    qsizetype first = -1;
    std::vector<TransferRecord> twice = ServerListing::receptions(bytes.left(split), &first);
    qsizetype rest = -1;
    for (TransferRecord& record : ServerListing::receptions(bytes.mid(first), &rest))
        twice.push_back(std::move(record));
    FUZZ_CHECK(twice == once && first + rest == consumed,
               QStringLiteral("split at %1: %2 records, %3 in one look")
                   .arg(split)
                   .arg(twice.size())
                   .arg(once.size()));
    for (const TransferRecord& record : once)
        FUZZ_CHECK(!record.file.isEmpty() && !record.file.contains(QLatin1Char('/')), record.file);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QList<QByteArray> parts = Fuzz::fields(data, size, 2);
    const QByteArray& bytes = parts[1];
    const qsizetype split = qBound<qsizetype>(0, parts[0].toLongLong(), bytes.size());
    checkReplies(bytes, split);
    checkListings(bytes, split);
    return 0;
}
