/*
 * Reads and writes the engine choice and fax login in the per-user settings store under
 * "KmbRxTrans", section "Setting". load falls back to each field's default for absent keys. save
 * writes all five keys in one call and tells the store whether a password is among them.
 */
#include "EngineSettings.h"

#include "SettingsStore.h"

#include <pwd.h>
#include <tuple>
#include <unistd.h>

namespace {

const QString kApplication = QStringLiteral("KmbRxTrans");
const QString kSection = QStringLiteral("Setting");

QString loginName() {
    const passwd* user = ::getpwuid(::geteuid());
    // The name comes from the effective user's passwd entry; without one, from the USER
    // environment variable.
    return user ? QString::fromLocal8Bit(user->pw_name) : qEnvironmentVariable("USER");
}

} // namespace

EngineSettings EngineSettings::load() {
    const auto read = [](const char* key, const QString& defaultValue = QString()) {
        return SettingsStore::getSetting(kApplication, kSection, QString::fromLatin1(key),
                                         defaultValue);
    };
    EngineSettings s;
    // Trimmed and lowercased, " HylaFAX " reads as hylafax; anything else, empty included, becomes
    // the suite.
    s.engine = read("FaxEngine", s.engine).trimmed().toLower() == kHylafax ? kHylafax : kSuite;
    s.faxServer = read("FaxServer", s.faxServer).trimmed();
    s.faxUser = read("FaxUser", loginName());
    s.faxPassword = read("FaxPassword");
    s.faxAdminPassword = read("FaxAdminPassword");
    // Every load reports whether a password is held, so the store's access can be checked even
    // when nothing is saved.
    SettingsStore::keepSecretPrivate(kApplication, s.holdsPassword());
    return s;
}

bool EngineSettings::save() const {
    return SettingsStore::saveSettingsPrivately(
        kApplication, kSection,
        {
            {QStringLiteral("FaxEngine"), engine},
            {QStringLiteral("FaxServer"), faxServer},
            {QStringLiteral("FaxUser"), faxUser},
            {QStringLiteral("FaxPassword"), faxPassword},
            {QStringLiteral("FaxAdminPassword"), faxAdminPassword},
        },
        holdsPassword());
}

bool EngineSettings::holdsPassword() const {
    return !faxPassword.isEmpty() || !faxAdminPassword.isEmpty();
}

bool EngineSettings::operator==(const EngineSettings& other) const {
    // std::tie compares all five fields together, so the settings are equal only when each field
    // is.
    return std::tie(engine, faxServer, faxUser, faxPassword, faxAdminPassword) ==
           std::tie(other.engine, other.faxServer, other.faxUser, other.faxPassword,
                    other.faxAdminPassword);
}
