#pragma once

#include "HylaFaxEngine.h"
#include "HylaFaxSettings.h"
#include "PrivateHylaFax.h"

// The engine's settings for a test's private fax server: the user "tovalde" with the
// administrator password (the receiver keeps its transfer log from users) and the server's
// spool; the lock and document cache folders are the test's own.
inline HylaFaxSettings privateServerSettings(const PrivateHylaFax& server,
                                             const QString& lockDirectory,
                                             const QString& cacheDirectory) {
    HylaFaxSettings settings;
    settings.server = {QStringLiteral("localhost"), server.port()};
    settings.user = QStringLiteral("tovalde");
    settings.adminPassword = QString::fromLatin1(PrivateHylaFax::adminPassword);
    settings.spoolDirectory = server.spool();
    settings.lockDirectory = lockDirectory;
    settings.cacheDirectory = cacheDirectory;
    return settings;
}

// The index of the reception the engine lists under `name`, or -1.
inline int indexOfReception(HylaFaxEngine& engine, const QString& name) {
    for (int i = engine.EntryCount() - 1; i >= 0; --i) {
        if (engine.SelectEntry(i) == 0 && engine.EntryKey() == name)
            return i;
    }
    return -1;
}
