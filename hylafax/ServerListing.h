#pragma once

#include <QByteArray>
#include <QString>

#include <tuple>
#include <vector>

// A received fax as the server lists its received queue.
struct ReceivedFile {
    QString name;               // "fax00012.tif", relative to recvq/
    bool beingReceived = false; // the receiver is still writing it
    int pages = 0;
    qint64 completedAt = 0; // seconds since the epoch: when the file was last written
    QString subaddress;     // the number the sender addressed (T.30 SUB), often a DID
    QString error;          // what went wrong during the reception; empty when nothing did

    bool operator==(const ReceivedFile& o) const {
        return std::tie(name, beingReceived, pages, completedAt, subaddress, error) ==
               std::tie(o.name, o.beingReceived, o.pages, o.completedAt, o.subaddress, o.error);
    }
};

// One of the server's modems as its status listing shows it.
struct ServerModem {
    QString name;                 // the server's name for it: the device below /dev, "pts/3"
    bool receiverRunning = false; // a faxgetty answers for it
    QString number;               // the line's fax number (FAXNumber), may be empty
    QString status;               // "Running and idle", "Waiting for modem to come free", ...

    // The identifier its files and the transfer log use: "pts_3".
    QString deviceId() const { return QString(name).replace(QLatin1Char('/'), QLatin1Char('_')); }
    // The FAX ID of a reception on this line that was addressed to no subaddress: the line's
    // number as the transfer log records it, else the modem's identifier.
    QString faxId() const { return number.isEmpty() ? deviceId() : number; }

    bool operator==(const ServerModem& o) const {
        return std::tie(name, receiverRunning, number, status) ==
               std::tie(o.name, o.receiverRunning, o.number, o.status);
    }
};

struct ServerStatus {
    bool schedulerRunning = false;
    std::vector<ServerModem> modems;
};

// One reception the server's transfer log (etc/xferfaxlog) records.
struct TransferRecord {
    QString file;        // the received file's name, without its folder
    QString modem;       // the device identifier of the modem that received it
    QString localNumber; // the number of the line it came in on
    QString reason;      // why the reception ended badly; empty when it did not

    bool operator==(const TransferRecord& o) const {
        return std::tie(file, modem, localNumber, reason) ==
               std::tie(o.file, o.modem, o.localNumber, o.reason);
    }
};

// The listings the engine asks for, in formats of its own, and their reading. Fields are
// separated by '|', and the one free text of each format comes last, so a '|' inside it cannot
// shift the fields before it. Lines that do not read are left out.
namespace ServerListing {

inline const QString receivedFormat = QStringLiteral("%f|%z|%p|%Z|%a|%e");
std::vector<ReceivedFile> receivedFiles(const QByteArray& listing);

inline const QString modemFormat = QStringLiteral("%m|%z|%n|%s");
ServerStatus status(const QByteArray& listing);

// The RECV records among the complete lines of `text`; `*consumed` is set to the length of the
// complete lines, so a line still being written is read again next time.
std::vector<TransferRecord> receptions(const QByteArray& text, qsizetype* consumed = nullptr);

} // namespace ServerListing
