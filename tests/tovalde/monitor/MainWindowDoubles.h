#pragma once

#include "FakeFaxDocument.h"
#include "FakeFaxEngine.h"
#include "FixedClock.h"
#include "RecordingMessageBoxes.h"
#include "RecordingPrinters.h"
#include "TestEnvironment.h"

#include <QStringList>

// What the main window stands on in its tests: a private world, the engine and monitor link
// doubles, a fixed clock, the recorded printers, a document control recording its calls, and the
// recorded message boxes. The test fixtures add how they make and start the window.
struct MainWindowDoubles {
    TestEnvironment env;
    FakeFaxEngine engine;
    FakeMonitorLink link;
    FixedClock clock;
    RecordingPrinters printers;
    QStringList documentCalls;
    FakeFaxDocument document{documentCalls};
    RecordingMessageBoxes boxes;
};
