#include "TransferLog.h"

#include "HfaxdClient.h"
#include "ServerError.h"

#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcLog, "tovalde.hylafax.log")
const QString kLog = QStringLiteral("etc/xferfaxlog");
} // namespace

TransferLog::TransferLog(HfaxdClient& client) : client_(client) {}

bool TransferLog::readable() const {
    return !refused_ && client_.isAdministrator();
}

std::optional<TransferRecord> TransferLog::recordOf(const QString& file) {
    if (!records_.contains(file) && readable())
        readNew();
    const auto found = records_.constFind(file);
    if (found == records_.constEnd())
        return std::nullopt;
    return *found;
}

void TransferLog::readNew() {
    const ServerReply size = client_.command(QStringLiteral("SIZE ") + kLog);
    if (size.code == 550)
        return; // no log yet: nothing received so far
    if (size.code != 213) {
        refused_ = true;
        qCWarning(lcLog,
                  "the server's transfer log cannot be read (%s); FAX IDs come from "
                  "subaddresses only",
                  qUtf8Printable(size.text()));
        return;
    }
    // A log that shrank was started anew (rotated): it is read from its start again.
    if (size.lines.value(0).trimmed().toLongLong() < offset_)
        offset_ = 0;
    const QByteArray text = client_.retrieve(kLog, offset_);
    qsizetype consumed = 0;
    for (const TransferRecord& record : ServerListing::receptions(text, &consumed))
        records_.insert(record.file, record);
    offset_ += consumed;
}
