#pragma once

#include "Cp932.h"
#include "KmbRxTrans.h"
#include "MainWindowDoubles.h"
#include "SettingsStore.h"

#include <QTest>

#include <memory>

// The main window in a private world for widget tests: the suite profile given, the all-folders
// rule forwarding by fax to `allAdr` with both switches on, the printer "PDF", a document control
// whose documents have one page, the engine and monitor link doubles, the recorded message
// boxes, and the window over them.
struct MainWindowWorld : MainWindowDoubles {
    MainWindowWorld(const QString& suiteProfile, const QString& allAdr) {
        env.writeFile(env.windowsDirectory() + QStringLiteral("/KMB32.INI"),
                      Cp932::encode(suiteProfile));
        setSetting(QStringLiteral("AllTrans"), QStringLiteral("1"));
        setSetting(QStringLiteral("AllTransPort"), QStringLiteral("FAX"));
        setSetting(QStringLiteral("AllTransAdr"), allAdr);
        setSetting(QStringLiteral("FolderTRans"), QStringLiteral("1"));
        printers.installed = {QStringLiteral("PDF")};
        document.reportedPageCount = 1;
    }

    static void setSetting(const QString& key, const QString& value) {
        SettingsStore::saveSetting(QStringLiteral("KmbRxTrans"), QStringLiteral("Setting"), key,
                                   value);
    }

    // A new window (the one before goes without its shutdown steps), started and shown.
    KmbRxTrans& shown() {
        window = std::make_unique<KmbRxTrans>(engine, link, clock, &printers, &document);
        window->Form_Load();
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            qWarning("the main window was not exposed");
        return *window;
    }

    std::unique_ptr<KmbRxTrans> window;
};
