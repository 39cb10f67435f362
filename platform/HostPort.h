#pragma once

#include <QString>

#include <optional>

// A server given as "host:port" in the settings: a name or IPv4 address, or an IPv6 address in
// brackets ("[::1]:25"), and a port from 1 to 65535 that may be left out.
struct HostPort {
    QString host; // without brackets
    int port = 0;

    // "host:port" again, an IPv6 host in brackets, as a URL wants it.
    QString text() const;
};

// nullopt when the text is not of that form; a missing port is `defaultPort`.
std::optional<HostPort> parseHostPort(const QString& text, int defaultPort);
