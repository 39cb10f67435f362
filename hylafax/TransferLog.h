#pragma once

#include "ServerListing.h"

#include <QHash>
#include <QString>

#include <optional>

class HfaxdClient;

// Follows the server's transfer log (etc/xferfaxlog) for its reception records: which modem
// took a fax in and on which line. Only what the log gained since the last read is fetched.
// The server gives the log to administrators only; without that right the log counts as
// unreadable and nothing is asked.
class TransferLog {
public:
    explicit TransferLog(HfaxdClient& client);

    // The record of a received file, reading the log's new lines first when none is known yet.
    // Throws ServerError when the server cannot be reached.
    std::optional<TransferRecord> recordOf(const QString& file);
    bool readable() const;

private:
    void readNew();

    HfaxdClient& client_;
    qint64 offset_ = 0;
    QHash<QString, TransferRecord> records_;
    bool refused_ = false;
};
