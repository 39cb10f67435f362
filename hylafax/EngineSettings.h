#pragma once

#include <QString>

// Which fax engine the program binds at its next start, where the fax server is and how this
// program logs in there, as the per-user settings store keeps them ([Setting] of "KmbRxTrans").
// The settings dialog shows these; the server's own folders (HylaFaxSettings) are kept in the
// file only.
struct EngineSettings {
    static inline const QString kSuite = QStringLiteral("suite");
    static inline const QString kHylafax = QStringLiteral("hylafax");
    static constexpr int kDefaultFaxPort = 4559;

    QString engine = kSuite;                              // "FaxEngine": kSuite or kHylafax
    QString faxServer = QStringLiteral("localhost:4559"); // "FaxServer": "host:port"
    QString faxUser;                                      // "FaxUser": default the login name
    QString faxPassword;      // "FaxPassword": for a server that asks one at login
    QString faxAdminPassword; // "FaxAdminPassword": the server's administrator password

    // Absent values give the defaults; an engine name it does not know reads as the suite. A
    // store that holds a password but is open to others is restricted to its owner on the way.
    static EngineSettings load();
    // The store is restricted to its owner before a password goes in. False when something
    // could not be written.
    bool save() const;

    bool holdsPassword() const;
    bool operator==(const EngineSettings& other) const;
};
