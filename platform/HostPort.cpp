/*
 * Parses a "host:port" setting with one anchored pattern after trimming, taking the host from the
 * bracketed or the plain alternative, and formats it back with any colon-holding host in brackets.
 */
#include "HostPort.h"

#include <QRegularExpression>

QString HostPort::text() const {
    const QString shown =
        host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    return shown + QLatin1Char(':') + QString::number(port);
}

std::optional<HostPort> parseHostPort(const QString& text, int defaultPort) {
    static const QRegularExpression form(
        QStringLiteral("^(?:\\[([0-9A-Fa-f:.]+)\\]|([A-Za-z0-9._-]+))(?::([0-9]{1,5}))?$"));
    const auto match = form.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    HostPort result;
    result.host = match.captured(1).isEmpty() ? match.captured(2) : match.captured(1);
    result.port = match.captured(3).isEmpty() ? defaultPort : match.captured(3).toInt();
    // Five digits allow up to 99999, so the range is checked here; a defaultPort outside 1..65535
    // is refused too.
    if (result.port < 1 || result.port > 65535)
        return std::nullopt;
    return result;
}
