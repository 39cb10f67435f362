#pragma once

#include "ServerListing.h"

#include <QHash>
#include <QString>

#include <optional>

class HfaxdClient;

// Follows the server's transfer log (xferfaxlog) for its reception records: which modem took a
// fax in and on which line. Only what the log gained since the last read is fetched. The log is
// log/xferfaxlog where Debian's server keeps it, readable by every client; etc/xferfaxlog where
// the manual puts it, which the server gives to administrators only. A log the server does not
// give counts as unreadable, and is not asked for again.
class TransferLog {
public:
    explicit TransferLog(HfaxdClient& client);

    // The record of a received file, reading the log's new lines first when none is known yet.
    // Throws SuiteError when the server cannot be reached.
    std::optional<TransferRecord> recordOf(const QString& file);
    bool readable() const { return !refused_; }

private:
    void readNew();
    void refuse(const QString& why);

    HfaxdClient& client_;
    QString path_; // the one the server has; empty until found
    qint64 offset_ = 0;
    QHash<QString, TransferRecord> records_;
    bool refused_ = false;
};
