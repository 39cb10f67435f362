#pragma once

#include <QString>

#include <optional>

// Where the fax server is and how this program uses it. Read from the per-user settings
// (application "KmbRxTrans", section "Setting"):
//   FaxServer          "host:port" or "user@host:port" ($FAXSERVER wins); "localhost:4559"
//   FaxUser            the login name at the server; the name this program runs under
//   FaxPassword        for a server that asks one at login; none
//   FaxAdminPassword   the server's administrator password: lets this program read the
//                      server's transfer log (FAX IDs by line) and faxes of any mode; none
//   FaxSpool           the server's spool folder when the server runs on this machine, for the
//                      modems' own controls (rings, taking the line); "/var/spool/hylafax"
//   FaxLockDirectory   where serial ports are locked (the server's UUCPLockDir); "/var/lock"
struct HylaFaxSettings {
    static constexpr quint16 defaultPort = 4559;

    QString host = QStringLiteral("localhost");
    quint16 port = defaultPort;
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
        QString host;
        quint16 port = defaultPort;
    };
    // "host", "host:port", "user@host:port", "[::1]:4559"; nullopt for anything else.
    static std::optional<ServerAddress> parseServer(const QString& text);

    // "host:port", the form messages use.
    QString server() const;
};
