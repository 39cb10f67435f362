#pragma once

#include "FaxEngine.h"
#include "MonitorLink.h"

#include <memory>

// The fax engine and monitor link the program works with, chosen once at start-up from the
// per-user settings: [Setting] "FaxEngine" is "suite" (the stand-in suite, the default) or
// "hylafax" (a fax server, see HylaFaxSettings); $TOVALDE_FAX_ENGINE wins over the setting.
// Nothing else in the program knows which one it has.
struct FaxSystem {
    std::unique_ptr<FaxEngine> engine;
    std::unique_ptr<MonitorLink> link; // goes before the engine it may use

    static FaxSystem fromSettings();
};
