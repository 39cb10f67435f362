#include "FaxSystem.h"

#include "Bell.h"
#include "HylaFaxEngine.h"
#include "HylaFaxMonitorLink.h"
#include "KorimbaEngine.h"
#include "LocalMonitorLink.h"
#include "MonitorLog.h"
#include "SettingsStore.h"

FaxSystem FaxSystem::fromSettings() {
    const QString choice =
        qEnvironmentVariableIsSet("TOVALDE_FAX_ENGINE")
            ? qEnvironmentVariable("TOVALDE_FAX_ENGINE")
            : SettingsStore::getSetting(QStringLiteral("KmbRxTrans"), QStringLiteral("Setting"),
                                        QStringLiteral("FaxEngine"), QStringLiteral("suite"));
    FaxSystem system;
    if (choice.trimmed().compare(QLatin1String("hylafax"), Qt::CaseInsensitive) == 0) {
        auto engine = std::make_unique<HylaFaxEngine>(HylaFaxSettings::fromUserSettings(),
                                                      &Bell::strBellDevice);
        system.link = std::make_unique<HylaFaxMonitorLink>(engine->line());
        system.engine = std::move(engine);
        return system;
    }
    if (choice.trimmed().compare(QLatin1String("suite"), Qt::CaseInsensitive) != 0)
        qCWarning(lcMonitor) << "unknown fax engine" << choice << "- using the suite";
    auto engine = std::make_unique<KorimbaEngine>();
    system.link = std::make_unique<LocalMonitorLink>(engine->layout().monitorServerName());
    system.engine = std::move(engine);
    return system;
}
