#pragma once

#include "ServerListing.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

// The local folder that keeps the received faxes fetched from the server, so printing and
// sending read a file of this machine. A document is kept under its server name and the
// time the server last wrote it ("1797085608-fax00012.tif"): a name the server reuses for a
// later fax never finds the earlier document.
class DocumentCache {
public:
    explicit DocumentCache(QString folder);

    QString folder() const { return folder_; }
    QString pathFor(const ReceivedFile& file) const;
    bool has(const ReceivedFile& file) const;

    // Keeps the bytes as the file's document; it appears whole or not at all. Throws
    // SuiteError when it cannot be written.
    void store(const ReceivedFile& file, const QByteArray& bytes) const;

    // Removes the kept documents of faxes the server no longer lists.
    void keepOnly(const std::vector<ReceivedFile>& listed) const;

    // The date and time a fax document records for itself (its TIFF DateTime, to the second);
    // nullopt when it records none that reads.
    static std::optional<QDateTime> recordedDate(const QString& document);

private:
    QString folder_;
};
