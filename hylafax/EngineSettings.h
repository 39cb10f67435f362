#pragma once

#include <QString>

// Which fax engine the program binds at its next start, and where the fax server is, as the
// per-user settings store keeps them ([Setting] of "KmbRxTrans").
struct EngineSettings {
    static inline const QString kSuite = QStringLiteral("suite");
    static inline const QString kHylafax = QStringLiteral("hylafax");
    static constexpr int kDefaultFaxPort = 4559;

    QString engine = kSuite;                              // "FaxEngine": kSuite or kHylafax
    QString faxServer = QStringLiteral("localhost:4559"); // "FaxServer": "host:port"
    QString faxUser;                                      // "FaxUser": default the login name

    // Absent values give the defaults; an engine name it does not know reads as the suite.
    static EngineSettings load();
    bool save() const;
};
