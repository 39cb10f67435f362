#include "EngineSettings.h"

#include "SettingsStore.h"

#include <pwd.h>
#include <unistd.h>

namespace {

const QString kApplication = QStringLiteral("KmbRxTrans");
const QString kSection = QStringLiteral("Setting");

QString loginName() {
    const passwd* user = ::getpwuid(::geteuid());
    return user ? QString::fromLocal8Bit(user->pw_name) : qEnvironmentVariable("USER");
}

} // namespace

EngineSettings EngineSettings::load() {
    EngineSettings s;
    const QString engine =
        SettingsStore::getSetting(kApplication, kSection, QStringLiteral("FaxEngine"), s.engine);
    s.engine = engine.trimmed().toLower() == kHylafax ? kHylafax : kSuite;
    s.faxServer =
        SettingsStore::getSetting(kApplication, kSection, QStringLiteral("FaxServer"), s.faxServer)
            .trimmed();
    s.faxUser =
        SettingsStore::getSetting(kApplication, kSection, QStringLiteral("FaxUser"), loginName());
    return s;
}

bool EngineSettings::save() const {
    bool ok =
        SettingsStore::saveSetting(kApplication, kSection, QStringLiteral("FaxEngine"), engine);
    ok = SettingsStore::saveSetting(kApplication, kSection, QStringLiteral("FaxServer"),
                                    faxServer) &&
         ok;
    ok = SettingsStore::saveSetting(kApplication, kSection, QStringLiteral("FaxUser"), faxUser) &&
         ok;
    return ok;
}
