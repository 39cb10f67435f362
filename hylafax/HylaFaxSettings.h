#pragma once

#include "HostPort.h"

#include <QString>

#include <optional>

// Where the fax server is and how this program uses it. The engine's choice, the server, the
// user and the passwords are EngineSettings' ("FaxEngine", "FaxServer", "FaxUser", "FaxPassword"
// for a server that asks one at login, "FaxAdminPassword" that lets this program read a transfer
// log kept in etc/ and faxes of any mode; $FAXSERVER wins over "FaxServer" and may name the user
// too, "user@host:port"). Besides them, in the same [Setting] of "KmbRxTrans":
//   FaxSpool           the server's spool folder when the server runs on this machine, for the
//                      modems' own controls (rings, taking the line); "/var/spool/hylafax"
//   FaxLockDirectory   where serial ports are locked (the server's UUCPLockDir); "/var/lock"
struct HylaFaxSettings {
    HostPort server{QStringLiteral("localhost"), 4559};
    QString user;
    QString password;
    QString adminPassword;
    QString spoolDirectory = QStringLiteral("/var/spool/hylafax");
    QString lockDirectory = QStringLiteral("/var/lock");
    // Where fetched documents are kept: one folder per server under the per-user cache.
    QString cacheDirectory;
    // How long one exchange with the server may take before it counts as failed.
    int timeoutMs = 5000;

    static HylaFaxSettings fromUserSettings();

    struct ServerAddress {
        QString user; // empty when the text names none
        HostPort server;
    };
    // "host", "host:port", "user@host:port", "[::1]:4559"; nullopt for anything else.
    static std::optional<ServerAddress> parseServer(const QString& text);

    // "host:port", the form messages use.
    QString serverText() const { return server.text(); }
};
