#include "TransferLog.h"

#include "HfaxdClient.h"

#include <QLoggingCategory>
#include <QStringList>

namespace {
Q_LOGGING_CATEGORY(lcLog, "tovalde.hylafax.log")
const QStringList kLogs = {QStringLiteral("log/xferfaxlog"), QStringLiteral("etc/xferfaxlog")};
} // namespace

TransferLog::TransferLog(HfaxdClient& client) : client_(client) {}

std::optional<TransferRecord> TransferLog::recordOf(const QString& file) {
    if (!records_.contains(file) && readable())
        readNew();
    const auto found = records_.constFind(file);
    if (found == records_.constEnd())
        return std::nullopt;
    return *found;
}

void TransferLog::refuse(const QString& why) {
    refused_ = true;
    qCWarning(lcLog,
              "the server's transfer log cannot be read (%s); FAX IDs come from "
              "subaddresses only",
              qUtf8Printable(why));
}

void TransferLog::readNew() {
    std::optional<qint64> size;
    QStringList refusals;
    for (const QString& path : path_.isEmpty() ? kLogs : QStringList{path_}) {
        const ServerReply reply = client_.command(QStringLiteral("SIZE ") + path);
        if (reply.code == 213) {
            path_ = path;
            size = reply.lines.value(0).trimmed().toLongLong();
            break;
        }
        refusals << reply.text();
    }
    if (!size) {
        // Nothing received yet leaves no log at all, and it comes with the first fax; only a
        // server that keeps every log from this user has none to give.
        if (refusals.filter(QStringLiteral("No such file")).isEmpty())
            refuse(refusals.join(QStringLiteral("; ")));
        return;
    }
    // A log that shrank was started anew (rotated): it is read from its start again.
    if (*size < offset_)
        offset_ = 0;
    if (*size == offset_)
        return;
    QByteArray text;
    try {
        text = client_.retrieve(path_, offset_);
    } catch (const SuiteError& e) {
        // The server names the size of a log it will not give.
        if (!e.isPermanent())
            throw;
        refuse(QString::fromUtf8(e.what()));
        return;
    }
    qsizetype consumed = 0;
    for (const TransferRecord& record : ServerListing::receptions(text, &consumed))
        records_.insert(record.file, record);
    offset_ += consumed;
}
