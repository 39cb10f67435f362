/*
 * Builds the fax server settings from the user's engine settings, the environment and the
 * KmbRxTrans store, and parses server text such as "user@host:port". fromUserSettings starts from
 * the struct's defaults, so anything unset or unreadable keeps them.
 */
#include "HylaFaxSettings.h"

#include "EngineSettings.h"
#include "SettingsStore.h"

#include <QStandardPaths>

namespace {

QString setting(const char* key, const QString& fallback = QString()) {
    return SettingsStore::getSetting(QStringLiteral("KmbRxTrans"), QStringLiteral("Setting"),
                                     QString::fromLatin1(key), fallback);
}

} // namespace

HylaFaxSettings HylaFaxSettings::fromUserSettings() {
    const EngineSettings engine = EngineSettings::load();
    HylaFaxSettings settings;
    settings.user = engine.faxUser;
    // A set $FAXSERVER is used even when it is empty.
    const QString server = qEnvironmentVariableIsSet("FAXSERVER")
                               ? qEnvironmentVariable("FAXSERVER")
                               : engine.faxServer;
    if (const auto address = parseServer(server)) {
        settings.server = address->server;
        // A user named in the server text wins over the stored one.
        if (!address->user.isEmpty())
            settings.user = address->user;
    } else {
        // Bad server text keeps the default server, which the warning names.
        qWarning("fax server \"%s\" is not host:port; using %s", qUtf8Printable(server),
                 qUtf8Printable(settings.serverText()));
    }
    settings.password = engine.faxPassword;
    settings.adminPassword = engine.faxAdminPassword;
    settings.spoolDirectory = setting("FaxSpool", settings.spoolDirectory);
    settings.lockDirectory = setting("FaxLockDirectory", settings.lockDirectory);
    // Built after the server is settled, so each host and port gets its own cache folder.
    settings.cacheDirectory =
        QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
        QStringLiteral("/KmbRxTrans/hylafax/%1_%2")
            .arg(settings.server.host)
            .arg(settings.server.port);
    return settings;
}

std::optional<HylaFaxSettings::ServerAddress> HylaFaxSettings::parseServer(const QString& text) {
    ServerAddress address;
    QString rest = text.trimmed();
    // The last '@' splits the text, so "a@b@host:4559" gives the user "a@b".
    const qsizetype at = rest.lastIndexOf(QLatin1Char('@'));
    if (at >= 0) {
        address.user = rest.left(at);
        rest = rest.mid(at + 1);
        // An '@' with nothing before it is refused; it is not read as naming no user.
        if (address.user.isEmpty())
            return std::nullopt;
    }
    // The default port is passed for text that names no port.
    const auto server = parseHostPort(rest, EngineSettings::kDefaultFaxPort);
    if (!server)
        return std::nullopt;
    address.server = *server;
    return address;
}
