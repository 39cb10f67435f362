/*
 * Parses the fax server's text listings into structs: received-queue lines of six '|' fields,
 * modem status lines of four, and tab-separated RECV records of the transfer log. lines splits on
 * LF, drops a trailing CR and skips empty lines. fields cuts a fixed number of leading fields so
 * the last keeps any '|' it holds. A line that does not parse is skipped and the rest of the
 * listing is still read.
 */
#include "ServerListing.h"

#include <QList>

#include <optional>

namespace {

QList<QByteArray> lines(const QByteArray& listing) {
    QList<QByteArray> result;
    for (QByteArray line : listing.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (!line.isEmpty())
            result.append(line);
    }
    return result;
}

// The first `count` - 1 fields, and everything after them as the last one.
std::optional<QList<QByteArray>> fields(const QByteArray& line, int count) {
    // With count 4, "a|b|c|d|e" gives "a", "b", "c" and "d|e"; fewer than three bars gives
    // nullopt.
    QList<QByteArray> parts;
    qsizetype start = 0;
    for (int i = 0; i < count - 1; ++i) {
        const qsizetype bar = line.indexOf('|', start);
        if (bar < 0)
            return std::nullopt;
        parts.append(line.mid(start, bar - start));
        start = bar + 1;
    }
    parts.append(line.mid(start));
    return parts;
}

QString text(const QByteArray& bytes) {
    return QString::fromUtf8(bytes).trimmed();
}

// A field of the transfer log: quoted text loses its quotes.
QString logField(const QByteArray& field) {
    // A lone '"' has size 1 and is kept as it is.
    QByteArray value = field.trimmed();
    if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
        value = value.mid(1, value.size() - 2);
    return QString::fromUtf8(value);
}

} // namespace

namespace ServerListing {

std::vector<ReceivedFile> receivedFiles(const QByteArray& listing) {
    std::vector<ReceivedFile> files;
    for (const QByteArray& line : lines(listing)) {
        const auto parts = fields(line, 6);
        if (!parts)
            continue;
        bool pagesOk = false;
        bool timeOk = false;
        ReceivedFile file;
        file.name = text(parts->at(0));
        file.beingReceived = parts->at(1).trimmed() == "*";
        // Pages and time must both parse as integers, or the line is skipped below.
        file.pages = parts->at(2).trimmed().toInt(&pagesOk);
        file.completedAt = parts->at(3).trimmed().toLongLong(&timeOk);
        file.subaddress = text(parts->at(4));
        file.error = text(parts->at(5));
        // A name with a folder in it, or a folder's own name, would reach outside the received
        // queue.
        if (!pagesOk || !timeOk || file.name.isEmpty() || file.name.contains(QLatin1Char('/')) ||
            file.name == QLatin1String(".") || file.name == QLatin1String(".."))
            continue;
        files.push_back(file);
    }
    return files;
}

ServerStatus status(const QByteArray& listing) {
    ServerStatus status;
    for (const QByteArray& line : lines(listing)) {
        // The scheduler's header line only sets schedulerRunning, from its ending ": Running", and
        // is never read as a modem.
        if (line.startsWith("HylaFAX scheduler on ")) {
            status.schedulerRunning = line.endsWith(": Running");
            continue;
        }
        const auto parts = fields(line, 4);
        // A line with an empty modem name is skipped.
        if (!parts || parts->at(0).trimmed().isEmpty())
            continue;
        status.modems.push_back({text(parts->at(0)), parts->at(1).trimmed() == "*",
                                 text(parts->at(2)), text(parts->at(3))});
    }
    return status;
}

std::vector<TransferRecord> receptions(const QByteArray& text, qsizetype* consumed) {
    // Without any LF, lastIndexOf gives -1 and complete is 0, so nothing is read; "a\nb" gives 2,
    // leaving "b" for next time.
    const qsizetype complete = text.lastIndexOf('\n') + 1;
    if (consumed)
        *consumed = complete;
    std::vector<TransferRecord> records;
    for (const QByteArray& line : lines(text.left(complete))) {
        // date RECV commid modem fax.tif <null> fax "local-number" "TSI" params #pages jobtime
        // conntime "reason" ...
        const QList<QByteArray> parts = line.split('\t');
        // Field 3 is the modem, 4 the file, 7 the local number and 13 the reason, so fewer than 14
        // fields cannot be read.
        if (parts.size() < 14 || parts.at(1) != "RECV")
            continue;
        QString file = logField(parts.at(4));
        // "recvq/fax00012.tif" gives "fax00012.tif"; with no '/', lastIndexOf gives -1 and the
        // whole name stays.
        file = file.mid(file.lastIndexOf(QLatin1Char('/')) + 1);
        if (file.isEmpty())
            continue;
        records.push_back(
            {file, logField(parts.at(3)), logField(parts.at(7)), logField(parts.at(13))});
    }
    return records;
}

} // namespace ServerListing
