#include "HylaFaxSettings.h"

#include "SettingsStore.h"

#include <QDir>
#include <QLoggingCategory>
#include <QStandardPaths>

#include <pwd.h>
#include <unistd.h>

namespace {

const QString kApplication = QStringLiteral("KmbRxTrans");
const QString kSection = QStringLiteral("Setting");

QString setting(const char* key, const QString& fallback = QString()) {
    return SettingsStore::getSetting(kApplication, kSection, QString::fromLatin1(key), fallback);
}

QString loginName() {
    if (const passwd* entry = ::getpwuid(::geteuid()))
        return QString::fromLocal8Bit(entry->pw_name);
    return qEnvironmentVariable("USER");
}

} // namespace

HylaFaxSettings HylaFaxSettings::fromUserSettings() {
    HylaFaxSettings settings;
    settings.user = setting("FaxUser");
    const QString server = qEnvironmentVariableIsSet("FAXSERVER")
                               ? qEnvironmentVariable("FAXSERVER")
                               : setting("FaxServer", settings.server());
    if (const auto address = parseServer(server)) {
        settings.host = address->host;
        settings.port = address->port;
        if (!address->user.isEmpty())
            settings.user = address->user;
    } else {
        qWarning("fax server \"%s\" is not host:port; using %s", qUtf8Printable(server),
                 qUtf8Printable(settings.server()));
    }
    if (settings.user.isEmpty())
        settings.user = loginName();
    settings.password = setting("FaxPassword");
    settings.adminPassword = setting("FaxAdminPassword");
    settings.spoolDirectory = setting("FaxSpool", settings.spoolDirectory);
    settings.lockDirectory = setting("FaxLockDirectory", settings.lockDirectory);
    settings.cacheDirectory =
        QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
        QStringLiteral("/KmbRxTrans/hylafax/%1_%2").arg(settings.host).arg(settings.port);
    return settings;
}

std::optional<HylaFaxSettings::ServerAddress> HylaFaxSettings::parseServer(const QString& text) {
    ServerAddress address;
    QString rest = text.trimmed();
    const qsizetype at = rest.lastIndexOf(QLatin1Char('@'));
    if (at >= 0) {
        address.user = rest.left(at);
        rest = rest.mid(at + 1);
        if (address.user.isEmpty())
            return std::nullopt;
    }
    QString port;
    if (rest.startsWith(QLatin1Char('['))) {
        const qsizetype close = rest.indexOf(QLatin1Char(']'));
        if (close < 0)
            return std::nullopt;
        address.host = rest.mid(1, close - 1);
        const QString after = rest.mid(close + 1);
        if (!after.isEmpty() && !after.startsWith(QLatin1Char(':')))
            return std::nullopt;
        port = after.mid(1);
    } else {
        const qsizetype colon = rest.indexOf(QLatin1Char(':'));
        address.host = colon < 0 ? rest : rest.left(colon);
        if (colon >= 0)
            port = rest.mid(colon + 1);
    }
    if (address.host.isEmpty() || address.host.contains(QLatin1Char(' ')))
        return std::nullopt;
    if (!port.isEmpty()) {
        bool ok = false;
        const uint number = port.toUInt(&ok);
        if (!ok || number == 0 || number > 65535)
            return std::nullopt;
        address.port = quint16(number);
    }
    return address;
}

QString HylaFaxSettings::server() const {
    return host.contains(QLatin1Char(':')) ? QStringLiteral("[%1]:%2").arg(host).arg(port)
                                           : QStringLiteral("%1:%2").arg(host).arg(port);
}
