/*
 * Builds the fax engine and the monitor link that goes with it from one choice. The environment
 * variable, trimmed and lowercased, is used when it is set, and the stored engine setting
 * otherwise.
 */
#include "FaxSystem.h"

#include "Bell.h"
#include "EngineSettings.h"
#include "HylaFaxEngine.h"
#include "HylaFaxMonitorLink.h"
#include "KorimbaEngine.h"
#include "LocalMonitorLink.h"
#include "MonitorLog.h"

FaxSystem FaxSystem::fromSettings() {
    const QString choice = qEnvironmentVariableIsSet("TOVALDE_FAX_ENGINE")
                               ? qEnvironmentVariable("TOVALDE_FAX_ENGINE").trimmed().toLower()
                               : EngineSettings::load().engine;
    FaxSystem system;
    if (choice == EngineSettings::kHylafax) {
        auto engine = std::make_unique<HylaFaxEngine>(HylaFaxSettings::fromUserSettings(),
                                                      &Bell::strBellDevice);
        // The link is made from the engine before the engine is moved into the struct; moving the
        // unique_ptr leaves the engine object where it is.
        system.link = std::make_unique<HylaFaxMonitorLink>(engine->line());
        system.engine = std::move(engine);
        return system;
    }
    // Any value other than the two known names falls back to the suite, with a warning.
    if (choice != EngineSettings::kSuite)
        qCWarning(lcMonitor) << "unknown fax engine" << choice << "- using the suite";
    auto engine = std::make_unique<KorimbaEngine>();
    system.link = std::make_unique<LocalMonitorLink>(engine->layout().monitorServerName());
    system.engine = std::move(engine);
    return system;
}
