/*
 * A Qt Test suite that drives the automatic forwarding window KmbRxTrans against doubles: a fake
 * fax engine, recorded message boxes and printers, a fixed clock and a private environment for
 * each test. Each test builds a Fixture, seeds the settings store and the KMB32.INI profile, lets
 * the window be created lazily and loaded, then works it through menus, keys, raised signals or
 * engine notifications. The checks cover window state, stored settings, the profile's Monitor
 * values and the forwarding log. The Fixture's engine hook rewrites the Monitor section the way
 * automatic reception does, so restoring that section at shutdown can be seen. main also serves as
 * a child-process entry, so one test can watch the program really end after a failed monitor
 * start.
 */
#include "Bell.h"
#include "Cp932.h"
#include "FakeFaxDocument.h"
#include "FakeFaxEngine.h"
#include "FixedClock.h"
#include "HelpViewer.h"
#include "IniFile.h"
#include "KmbRxTrans.h"
#include "MSCommBell.h"
#include "Main.h"
#include "MainWindowDoubles.h"
#include "ModemEmulator.h"
#include "PrivateProfile.h"
#include "RecordingMessageBoxes.h"
#include "RecordingPrinters.h"
#include "SettingsStore.h"
#include "SignalCloser.h"
#include "TestEnvironment.h"
#include "Twips.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include <csignal>
#include <memory>

namespace {

// The idle caption. Tests compare both window titles and message box titles against it;
// kWaitingTitle is the caption the window carries while waiting is on.
const QString kTitle = QStringLiteral("KORIMBA 自動転送");
const QString kWaitingTitle = QStringLiteral("KORIMBA 自動転送 [待機中]");
// Names the environment variable that main reads. When it holds "failed-start", the binary runs
// the child scenario instead of the suite, and that is how a real process exit gets checked.
const char* kChildScenario = "TOVALDE_TEST_CHILD_SCENARIO";

// Writes one value into the program's own settings section. The window reads that store at
// Form_Load and writes it when it stores its rules, so a test can seed values before the window
// exists.
void setSetting(const char* key, const QString& value) {
    SettingsStore::saveSetting(QStringLiteral("KmbRxTrans"), QStringLiteral("Setting"),
                               QString::fromUtf8(key), value);
}

// The "<absent>" default lets a test tell a key that was never written from one written with an
// empty value.
QString setting(const char* key) {
    return SettingsStore::getSetting(QStringLiteral("KmbRxTrans"), QStringLiteral("Setting"),
                                     QString::fromUtf8(key), QStringLiteral("<absent>"));
}

// Reads the Monitor section of KMB32.INI, which holds the values automatic reception rewrites and
// shutdown puts back. "<absent>" again separates a missing key from an empty one.
QString monitorValue(const char* key) {
    return PrivateProfile::getString(QStringLiteral("KMB32.INI"), QStringLiteral("Monitor"),
                                     QString::fromUtf8(key), QStringLiteral("<absent>"));
}

// One test's world: a private prefix and settings, the engine double, the recorded boxes and
// the window over them.
struct Fixture : MainWindowDoubles {
    // A non-null suiteProfile is encoded to CP932 and written as KMB32.INI into the fixture's
    // Windows directory before any window reads it. A null string leaves no profile at all, and
    // the default start-up test depends on that.
    explicit Fixture(const QString& suiteProfile = QString()) {
        if (!suiteProfile.isNull())
            env.writeFile(env.windowsDirectory() + QStringLiteral("/KMB32.INI"),
                          Cp932::encode(suiteProfile));
        // What the suite's engine does: automatic reception rewrites the monitor settings.
        engine.onSetAutoReceive = [](int rings) {
            // Writing AutoReceive=1 and the rounded ring count is what makes shutdown's restore
            // visible. With kTwoFolders, RingCount=2.5 reads "2" while waiting and "2.5" again
            // afterwards.
            IniFile::bWriteIni(QStringLiteral("KMB32.INI"), QStringLiteral("Monitor"),
                               QStringLiteral("AutoReceive"), QStringLiteral("1"));
            IniFile::bWriteIni(QStringLiteral("KMB32.INI"), QStringLiteral("Monitor"),
                               QStringLiteral("RingCount"), QString::number(rings));
        };
    }
    // Creates the window on first use, so a test can write settings and the profile first. Later
    // calls return the same window.
    KmbRxTrans& window() {
        if (!window_) {
            window_ = std::make_unique<KmbRxTrans>(engine, link, clock, &printers, &document);
            // Replaces the program's exit with a recorder. A failed monitor start therefore leaves
            // the test process running and only appends its code to abortCodes.
            window_->setAbortProgram([this](int code) { abortCodes.append(code); });
        }
        return *window_;
    }
    // Runs Form_Load on every call, so each fixture calls it once. The position test uses window()
    // instead, so it can move the window before loading.
    KmbRxTrans& loaded() {
        window().Form_Load();
        return *window_;
    }

    // Exit codes the window asked for, in order. Empty means the program never tried to end
    // itself.
    QVector<int> abortCodes;

private:
    std::unique_ptr<KmbRxTrans> window_;
};

// Two receive folders: entry 1 carries a rule after "⇒" that the window shows as printing on the
// printer named PDF, and entry 2 has none. The Monitor values are the ones waiting rewrites and
// shutdown must put back.
const QString kTwoFolders = QStringLiteral("[KMBLOG95-Recv]\nNumOfRecvFolder=2\n"
                                           "[AGENT-Recv]\n1=0311112222,営業部⇒P/PDF\n"
                                           "2=0333334444,総務部\n"
                                           "[Monitor]\nAutoReceive=0\nRingCount=2.5\n");

} // namespace

// Each slot with a _data twin runs once per row of that table, with a fresh Fixture built inside
// the slot.
class TestKmbRxTrans : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void layoutFollowsTheTwipsTable_data();
    void layoutFollowsTheTwipsTable();
    void startsWithDefaultsWhenNothingIsStored();
    void startsWaitingWithStoredSettingsAndAutoRun();
    void storedPositionAppliesPerCoordinateInsideItsRange_data();
    void storedPositionAppliesPerCoordinateInsideItsRange();
    void ringCountGivesTheAutomaticReception_data();
    void ringCountGivesTheAutomaticReception();
    void menusAndTitlesFollowStartStopAndIconClick();
    void refusesToWaitWithoutADestination();
    void failedMonitorStartShowsItsMessageAndEnds();
    void failedMonitorStartEndsTheProcess();
    void monitorThatKeepsTryingIsReportedAndWaitingGoesOn();
    void shutdownRestoresMonitorValuesAndStoresRules_data();
    void shutdownRestoresMonitorValuesAndStoresRules();
    void closeDuringAPollWaitsForThePollToEnd();
    void pagerCallEndsAtOnceWhenWaitingIsLeftOrTheProgramCloses_data();
    void pagerCallEndsAtOnceWhenWaitingIsLeftOrTheProgramCloses();
    void rowsAreWrittenInProfileOrderAfterSorting();
    void engineFailureInsidePollLeavesWaitingOn();
    void engineEventPollsAndTransmitMovesTheMark();
    void receptionIsPrintedWithTheWindowsPrintersAndLogged_data();
    void receptionIsPrintedWithTheWindowsPrintersAndLogged();
    void helpAndVersion();
    void shippedHelpFileCoversTheProgram();
    void installedProgramsShowTheShippedHelp();
    void settingsMenusOpenTheirDialogsModally_data();
    void settingsMenusOpenTheirDialogsModally();
    void optionMenusToggleTheirCheckMarks();
    void loginMenuSwitchesTheAutostartEntry();
    void loginMenuShowsWhatTheSessionWillDo();
    void loginMenuThatCannotWriteTellsTheUser();
};

// One row per control, named by its object name, giving the expected left, top, width and height
// in twips. The test converts them with Twips::rect before comparing with the pixel geometry.
void TestKmbRxTrans::layoutFollowsTheTwipsTable_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("twips");
    const struct {
        const char* name;
        int left, top, width, height;
    } controls[] = {
        {"CheckTransAll", 255, 510, 1020, 255},
        {"ImageStatusIcon", 6930, 90, 615, 615},
        {"LabelTo", 240, 960, 915, 225},
        {"LabelPort", 1305, 900, 1950, 285},
        {"LabelAddress", 3285, 900, 3570, 285},
        {"CommandSet", 6930, 900, 645, 280},
        {"CheckRecvFolder", 255, 1350, 1785, 255},
        {"ListViewFolder", 240, 1710, 7365, 2280},
        {"TextFolderGuide", 1485, 2655, 5145, 375},
    };
    for (const auto& c : controls)
        QTest::newRow(c.name) << QString::fromLatin1(c.name)
                              << QRect(c.left, c.top, c.width, c.height);
}

void TestKmbRxTrans::layoutFollowsTheTwipsTable() {
    QFETCH(QString, name);
    QFETCH(QRect, twips);
    Fixture f;
    KmbRxTrans& w = f.loaded();
    // The control is looked up by object name, so renaming a widget fails its row before any
    // geometry is compared.
    auto* control = w.findChild<QWidget*>(name);
    QVERIFY(control);
    QCOMPARE(control->geometry(),
             Twips::rect(twips.left(), twips.top(), twips.width(), twips.height()));
    // Every row also checks the form itself: a fixed client size (minimum equal to maximum) and
    // two one-pixel separator lines at y 0 and 1, grey over white.
    QCOMPARE(w.centralWidget()->size(), QSize(Twips::toPixels(7860), Twips::toPixels(4230)));
    QCOMPARE(w.minimumSize(), w.maximumSize());
    QCOMPARE(w.LineSep[0]->geometry(), QRect(0, 0, w.centralWidget()->width(), 1));
    QCOMPARE(w.LineSep[1]->geometry(), QRect(0, 1, w.centralWidget()->width(), 1));
    QCOMPARE(w.LineSep[0]->palette().color(QPalette::Window), QColor(128, 128, 128));
    QCOMPARE(w.LineSep[1]->palette().color(QPalette::Window), QColor(255, 255, 255));
}

void TestKmbRxTrans::startsWithDefaultsWhenNothingIsStored() {
    Fixture f;
    // TEMP is removed and windir points into the root, so the expected temp directory is windir
    // with a trailing slash, and the work file KMBVIEWTEMP.BMP lies in it.
    f.env.setVariable("TEMP", std::nullopt);
    f.env.setVariable("windir", f.env.root().toUtf8() + "/windir");
    // The engine's level is picked up at load and is checked below as g_varEngineLevel 1.
    f.engine.level = 1;
    KmbRxTrans& w = f.loaded();

    QCOMPARE(w.windowTitle(), kTitle);
    QCOMPARE(w.g_varEngineLevel(), 1);
    QCOMPARE(w.iPortPrefixLen(), 2);
    QCOMPARE(w.helpFile(), f.env.programDirectory() + QStringLiteral("/TOVALDE.HLP"));
    QCOMPARE(w.strTempDir(), f.env.root() + QStringLiteral("/windir/"));
    QCOMPARE(w.strWorkFile(), f.env.root() + QStringLiteral("/windir/KMBVIEWTEMP.BMP"));
    // Waiting has not begun, so nothing has been saved from the Monitor section yet. These empty
    // strings are what a shutdown from this state would have to restore.
    QCOMPARE(w.strSaveAutoReceive(), QString());
    QCOMPARE(w.strSaveRingCount(), QString());

    QCOMPARE(w.CheckTransAll->checkState(), Qt::Unchecked);
    QCOMPARE(w.CheckRecvFolder->checkState(), Qt::Unchecked);
    QVERIFY(!w.CheckRecvFolder->isEnabled());
    // With no transfer port stored, the label reads "(なし)", and the port label, address button and
    // "to" label stay disabled on grey.
    QCOMPARE(w.LabelPort->text(), QStringLiteral("(なし)"));
    QCOMPARE(w.LabelAddress->text(), QString());
    QVERIFY(!w.LabelPort->isEnabled() && !w.CommandSet->isEnabled() && !w.LabelTo->isEnabled());
    QCOMPARE(w.LabelPort->palette().color(QPalette::Window), QColor(192, 192, 192));
    QVERIFY(!w.ListViewFolder->isEnabled());
    // With no receive folders in the profile, the list stays disabled and empty and the guide text
    // asking for folders is shown.
    QVERIFY(!w.TextFolderGuide->isHidden());
    QCOMPARE(w.TextFolderGuide->text(),
             QStringLiteral("KORIMBAマネージャで受信フォルダを設定してください"));
    QCOMPARE(w.ListViewFolder->topLevelItemCount(), 0);
    QCOMPARE(w.ListViewFolder->headerItem()->text(3), QStringLiteral("FAX ID"));
    QCOMPARE(w.ListViewFolder->columnWidth(0), Twips::toPixels(1442));
    QCOMPARE(w.pos(), QPoint(0, 0));
    QVERIFY(!w.MenuSetAuto->isChecked());
    QVERIFY(!w.MenuSetMonExit->isChecked());
    QVERIFY(w.MenuExecWait->isEnabled());
    QVERIFY(!w.MenuExecBreak->isEnabled());
    QVERIFY(!w.TimerIDLE->isActive());
    // Status image 1 is the idle picture. Entering waiting shows 2, and ticks of TimerIDLE move it
    // on, as the start/stop test traces.
    QCOMPARE(w.statusImage(), 1);
    QVERIFY(f.engine.startMonitorTimeouts.isEmpty());
    // Menu captions and shortcuts as the user meets them; the edit pop-ups stay out of the bar.
    QStringList bar;
    // Only the three top-level menus sit in the bar. Edit pop-up actions such as MenuEditCan2
    // exist but are not added to it.
    for (QAction* action : w.menuBar()->actions())
        bar << action->text();
    QCOMPARE(bar, QStringList({QStringLiteral("実行(&R)"), QStringLiteral("設定(&S)"),
                               QStringLiteral("ヘルプ(&H)")}));
    QCOMPARE(w.MenuExecWait->shortcut(), QKeySequence(QStringLiteral("Ctrl+W")));
    QCOMPARE(w.MenuExecBreak->shortcut(), QKeySequence(QStringLiteral("Ctrl+B")));
    QCOMPARE(w.MenuExecExit->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));
    QCOMPARE(w.MenuSetBell->shortcut(), QKeySequence(QStringLiteral("Ctrl+P")));
    QCOMPARE(w.MenuSetBell->text(), QStringLiteral("ポケベル登録(&P)..."));
    QVERIFY(w.MenuExecLine1->isSeparator());
    QCOMPARE(w.MenuEditCan2->text(), QStringLiteral("転送しない(&C)"));
}

void TestKmbRxTrans::startsWaitingWithStoredSettingsAndAutoRun() {
    Fixture f(kTwoFolders);
    // AutoRun=True makes Form_Load enter waiting by itself, before the window is ever shown.
    setSetting("AutoRun", QStringLiteral("True"));
    setSetting("FolderTRans", QStringLiteral("1"));
    // AllTrans "2" shows as a partially checked box.
    setSetting("AllTrans", QStringLiteral("2"));
    setSetting("AllTransPort", QStringLiteral("FAX"));
    setSetting("AllTransAdr", QStringLiteral("0312345678＞ＮＰサーバー"));
    // Positions are stored in twips at 15 per pixel: 1500 and 750 give (100, 50), and COL2Width
    // 3000 gives column 1 a width of 200.
    setSetting("FormLeft", QStringLiteral("1500"));
    setSetting("FormTop", QStringLiteral("750"));
    setSetting("COL2Width", QStringLiteral("3000"));
    setSetting("FaxManClose", QStringLiteral("True"));
    KmbRxTrans& w = f.loaded();

    QVERIFY(!w.isVisible()); // waiting started before the window was first shown
    QCOMPARE(w.windowTitle(), kWaitingTitle);
    QVERIFY(w.TimerIDLE->isActive());
    QCOMPARE(w.TimerIDLE->interval(), 500);
    QCOMPARE(w.statusImage(), 2);
    // StartMonitor is called exactly once, with a timeout of 5.
    QCOMPARE(f.engine.startMonitorTimeouts, QVector<int>{5});
    QCOMPARE(w.waiting().strLastRxTime, QStringLiteral("2026/04/01 09:00:00"));
    QVERIFY(w.MenuSetAuto->isChecked());
    QVERIFY(w.MenuSetMonExit->isChecked());
    QCOMPARE(w.pos(), QPoint(100, 50));
    QCOMPARE(w.ListViewFolder->columnWidth(1), 200);
    // The stored port "FAX" is shown in its long form, and that long form is what gets stored back
    // when waiting begins.
    QCOMPARE(w.LabelPort->text(), QStringLiteral("FAXまたはメールに転送"));
    QCOMPARE(w.LabelAddress->text(), QStringLiteral("0312345678＞FAXモデム共有サーバー"));
    QCOMPARE(w.CheckTransAll->checkState(), Qt::PartiallyChecked);
    QVERIFY(!w.LabelPort->isEnabled()); // grey is not on
    QVERIFY(w.ListViewFolder->isEnabled());
    QVERIFY(w.TextFolderGuide->isHidden());
    QCOMPARE(w.ListViewFolder->topLevelItemCount(), 2);
    const QTreeWidgetItem* first = w.ListViewFolder->topLevelItem(0);
    // Row 0 splits profile entry 1: the folder name comes after the comma, the FAX ID before it,
    // and "P/PDF" becomes the printer rule and the printer name.
    QCOMPARE(first->text(0), QStringLiteral("営業部"));
    QCOMPARE(first->text(1), QStringLiteral("プリンタで印刷"));
    QCOMPARE(first->text(2), QStringLiteral("PDF"));
    QCOMPARE(first->text(3), QStringLiteral("0311112222"));
    // Entering waiting saved the profile's Monitor values as they were, "0" and "2.5", before the
    // engine hook rewrote them.
    QCOMPARE(w.strSaveAutoReceive(), QStringLiteral("0"));
    QCOMPARE(w.strSaveRingCount(), QStringLiteral("2.5"));
    // Entering waiting stored the settings first.
    QCOMPARE(setting("AllTransPort"), QStringLiteral("FAXまたはメールに転送"));
}

// Each stored coordinate moves the window only from 0 up to 10000 twips; outside that the window
// keeps where it stands. A coordinate the window cannot store leaves the stored one as it was.
void TestKmbRxTrans::storedPositionAppliesPerCoordinateInsideItsRange_data() {
    QTest::addColumn<QString>("left"); // null: never stored
    QTest::addColumn<QString>("top");
    QTest::addColumn<QPoint>("shownAt");
    // Worked rows at 15 twips per pixel: 1500 and 750 give (100, 50).
    QTest::newRow("both stored") << "1500"
                                 << "750" << QPoint(100, 50);
    QTest::newRow("never stored") << QString() << QString() << QPoint(0, 0);
    // -15 lies below 0, so left keeps the 30 pixels set before loading, while top 750 still
    // applies: (30, 50).
    QTest::newRow("left below 0") << "-15"
                                  << "750" << QPoint(30, 50);
    // 10000 is already outside the range, so top stays at the 20 set before loading.
    QTest::newRow("top of 10000") << "1500"
                                  << "10000" << QPoint(100, 20);
    // 9999 twips is 666.6 pixels and shows as 667; 0 is inside the range.
    QTest::newRow("just inside") << "9999"
                                 << "0" << QPoint(667, 0);
}

void TestKmbRxTrans::storedPositionAppliesPerCoordinateInsideItsRange() {
    QFETCH(QString, left);
    QFETCH(QString, top);
    QFETCH(QPoint, shownAt);
    Fixture f;
    if (!left.isNull()) {
        setSetting("FormLeft", left);
        setSetting("FormTop", top);
    }
    KmbRxTrans& w = f.window();
    // The window is moved before Form_Load, so a coordinate that is not applied shows up as the
    // pre-load 30 or 20.
    w.move(30, 20);
    w.Form_Load();
    QCOMPARE(w.pos(), shownAt);

    // A negative x cannot be stored, so FormLeft keeps its seeded text or stays absent. A y of 40
    // pixels is stored as 600 twips.
    w.move(-10, 40);
    w.INS_bWriteFolders();
    QCOMPARE(setting("FormLeft"), left.isNull() ? QStringLiteral("<absent>") : left);
    QCOMPARE(setting("FormTop"), QStringLiteral("600"));
}

void TestKmbRxTrans::ringCountGivesTheAutomaticReception_data() {
    QTest::addColumn<QString>("ringLine");
    QTest::addColumn<int>("rings");
    // Every row that gives no usable count ends at 1: missing, empty, zero, text and 70000, which
    // is beyond a 16-bit integer. 2.5 rounds half to even, to 2.
    QTest::newRow("missing") << QString() << 1;
    QTest::newRow("empty") << QStringLiteral("RingCount=\n") << 1;
    QTest::newRow("zero") << QStringLiteral("RingCount=0\n") << 1;
    QTest::newRow("three") << QStringLiteral("RingCount=3\n") << 3;
    QTest::newRow("half to even") << QStringLiteral("RingCount=2.5\n") << 2;
    QTest::newRow("text") << QStringLiteral("RingCount=many\n") << 1;
    QTest::newRow("beyond 16 bits") << QStringLiteral("RingCount=70000\n") << 1;
}

void TestKmbRxTrans::ringCountGivesTheAutomaticReception() {
    QFETCH(QString, ringLine);
    QFETCH(int, rings);
    // For the missing row, ringLine is null, so the profile holds only the section header.
    Fixture f(QStringLiteral("[Monitor]\n") + ringLine);
    // A printer destination is stored, so INS_StartWaiting passes its destination check and
    // reaches the engine.
    setSetting("AllTrans", QStringLiteral("1"));
    setSetting("AllTransPort", QStringLiteral("プリンタで印刷"));
    setSetting("AllTransAdr", QStringLiteral("PDF"));
    KmbRxTrans& w = f.loaded();
    w.INS_StartWaiting();
    // Exactly one automatic-reception call is expected, carrying the derived ring count.
    QCOMPARE(f.engine.autoReceiveRings, QVector<int>{rings});
}

void TestKmbRxTrans::menusAndTitlesFollowStartStopAndIconClick() {
    Fixture f(kTwoFolders);
    setSetting("FolderTRans", QStringLiteral("1"));
    KmbRxTrans& w = f.loaded();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));

    // An icon click while idle runs the stop steps again and changes nothing visible.
    QTest::mouseClick(w.ImageStatusIcon, Qt::LeftButton);
    // After the idle click, title, image and menus are unchanged, and RingCount still reads the
    // profile's 2.5 because nothing rewrote it.
    QCOMPARE(w.windowTitle(), kTitle);
    QCOMPARE(w.statusImage(), 1);
    QVERIFY(w.MenuExecWait->isEnabled() && !w.MenuExecBreak->isEnabled());
    QCOMPARE(monitorValue("RingCount"), QStringLiteral("2.5"));

    w.MenuExecWait->trigger();
    QCOMPARE(w.windowTitle(), kWaitingTitle);
    QVERIFY(!w.MenuExecWait->isEnabled() && w.MenuExecBreak->isEnabled());
    QVERIFY(w.TimerIDLE->isActive());
    QCOMPARE(w.statusImage(), 2);
    // Two manual ticks move the status image from 2 to 3, while RingCount now holds the hook's
    // "2".
    w.waiting().TimerIDLE_Timer();
    w.waiting().TimerIDLE_Timer();
    QCOMPARE(w.statusImage(), 3);
    QCOMPARE(monitorValue("RingCount"), QStringLiteral("2"));

    // 中断 leaves waiting: the timer stops, the image returns to 1 and the saved 2.5 is written
    // back.
    w.MenuExecBreak->trigger();
    QCOMPARE(w.windowTitle(), kTitle);
    QVERIFY(w.MenuExecWait->isEnabled() && !w.MenuExecBreak->isEnabled());
    QVERIFY(!w.TimerIDLE->isActive());
    QCOMPARE(w.statusImage(), 1);
    QCOMPARE(monitorValue("RingCount"), QStringLiteral("2.5"));

    // Ctrl+W starts again; a click on the turning icon stops.
    QTest::keyClick(&w, Qt::Key_W, Qt::ControlModifier);
    // The shortcut is delivered through the event loop, so the title is polled until waiting
    // shows.
    QTRY_COMPARE(w.windowTitle(), kWaitingTitle);
    QTest::mouseClick(w.ImageStatusIcon, Qt::LeftButton);
    QCOMPARE(w.windowTitle(), kTitle);
    QCOMPARE(w.statusImage(), 1);
    QVERIFY(!w.TimerIDLE->isActive());
    // Neither way of stopping closes the engine's manager, shows a box or asks for an exit.
    QCOMPARE(f.engine.closeManagerCalls, 0);
    QVERIFY(f.boxes.shown().isEmpty());
    QVERIFY(f.abortCodes.isEmpty());
}

void TestKmbRxTrans::refusesToWaitWithoutADestination() {
    Fixture f(kTwoFolders);
    setSetting("AllTrans", QStringLiteral("1")); // on, but "(なし)"
    KmbRxTrans& w = f.loaded();
    // The missing destination stops the start with one exclamation box, before any setting is
    // stored or the engine is called.
    w.MenuExecWait->trigger();
    QCOMPARE(f.boxes.shown().size(), 1);
    const MessageBox::Request box = f.boxes.shown().first();
    QCOMPARE(box.text, QStringLiteral("転送先が設定されていません."));
    QCOMPARE(box.title, kTitle);
    QCOMPARE(box.icon, MessageBox::Icon::Exclamation);
    QCOMPARE(box.buttons, MessageBox::Buttons::Ok);
    QCOMPARE(w.windowTitle(), kTitle);
    QVERIFY(w.MenuExecWait->isEnabled());
    QVERIFY(!w.TimerIDLE->isActive());
    QVERIFY(f.engine.autoReceiveRings.isEmpty());
    QVERIFY(f.engine.startMonitorTimeouts.isEmpty());
    // AllTrans keeps the seeded "1", and AutoRun stays absent: the settings write that entering
    // waiting does first never ran.
    QCOMPARE(setting("AllTrans"), QStringLiteral("1"));
    QCOMPARE(setting("AutoRun"), QStringLiteral("<absent>")); // nothing was stored
}

void TestKmbRxTrans::failedMonitorStartShowsItsMessageAndEnds() {
    const struct {
        const char* what;
        int result;
        bool throws;
    } cases[] = {{"refused", -1, false}, {"timed out", -5, false}, {"engine failed", 0, true}};
    for (const auto& c : cases) {
        // A fresh fixture per case keeps boxes, abort codes and the profile from carrying over.
        Fixture f(kTwoFolders);
        setSetting("FolderTRans", QStringLiteral("1"));
        setSetting("FaxManClose", QStringLiteral("True"));
        f.engine.startMonitorResult = c.result;
        if (c.throws)
            f.engine.onCall = [](const QString& call) {
                if (call == QLatin1String("StartMonitor"))
                    throw SuiteError("no monitor program");
            };
        KmbRxTrans& w = f.loaded();
        w.MenuExecWait->trigger();
        // The exit code must be nonzero; on failure the case name is printed.
        QVERIFY2(f.abortCodes.size() == 1 && f.abortCodes.first() != 0, c.what);
        QCOMPARE(f.boxes.shown().size(), 1);
        QCOMPARE(f.boxes.shown().first().text, QStringLiteral("通信モニタ起動に失敗しました."));
        QCOMPARE(f.boxes.shown().first().title, kTitle);
        QCOMPARE(f.boxes.shown().first().icon, MessageBox::Icon::Critical);
        QVERIFY(!w.TimerIDLE->isActive());
        // No shutdown steps: the values the engine changed stay, the manager stays open.
        QCOMPARE(monitorValue("RingCount"), QStringLiteral("2"));
        QCOMPARE(f.engine.closeManagerCalls, 0);
    }
}

// A fax server that is down: the user hears of it as of a failed monitor start, and waiting
// begins all the same, so receptions are forwarded once the engine reaches the server.
void TestKmbRxTrans::monitorThatKeepsTryingIsReportedAndWaitingGoesOn() {
    Fixture f(kTwoFolders);
    setSetting("FolderTRans", QStringLiteral("1"));
    // monitorRetrying is reported with the same critical box as a failure, but no exit is asked
    // for and waiting stays on with its timer running.
    f.engine.startMonitorResult = FaxEngine::monitorRetrying;
    KmbRxTrans& w = f.loaded();
    w.MenuExecWait->trigger();
    QVERIFY(f.abortCodes.isEmpty());
    QCOMPARE(f.boxes.shown().size(), 1);
    QCOMPARE(f.boxes.shown().first().text, QStringLiteral("通信モニタ起動に失敗しました."));
    QCOMPARE(f.boxes.shown().first().icon, MessageBox::Icon::Critical);
    QCOMPARE(w.windowTitle(), kWaitingTitle);
    QVERIFY(w.TimerIDLE->isActive());
    QVERIFY(!w.MenuExecWait->isEnabled());
}

// The real end: the program started in a child process stops with a failure code right after
// the message, without the shutdown steps.
void TestKmbRxTrans::failedMonitorStartEndsTheProcess() {
    // The child rewrites RingCount in this environment's profile (checked at the end), so both
    // processes use these files.
    TestEnvironment env;
    env.writeFile(env.windowsDirectory() + QStringLiteral("/KMB32.INI"),
                  Cp932::encode(kTwoFolders));
    // AutoRun makes the child's Form_Load enter waiting and reach the failing StartMonitor without
    // any menu.
    setSetting("AutoRun", QStringLiteral("True"));
    setSetting("FolderTRans", QStringLiteral("1"));
    QProcess child;
    QProcessEnvironment childEnv = QProcessEnvironment::systemEnvironment();
    childEnv.insert(QString::fromLatin1(kChildScenario), QStringLiteral("failed-start"));
    child.setProcessEnvironment(childEnv);
    // The child is this same test binary, started with the scenario variable set, so main runs
    // runFailedStart.
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForFinished(30000));
    // A normal exit with a nonzero code means the program ended itself, not that it crashed or was
    // killed.
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QVERIFY(child.exitCode() != 0);
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    QVERIFY2(out.contains(QStringLiteral("box: 通信モニタ起動に失敗しました.")), qPrintable(out));
    // runFailedStart prints "shown" only after Form_Load returns and the window is shown. Its
    // absence proves the exit came from inside Form_Load.
    QVERIFY2(!out.contains(QStringLiteral("shown")), qPrintable(out));
    // The child's hook wrote the rounded 2 and no shutdown put the profile's 2.5 back.
    QCOMPARE(monitorValue("RingCount"), QStringLiteral("2"));
}

void TestKmbRxTrans::shutdownRestoresMonitorValuesAndStoresRules_data() {
    // Each row gives how the program ends, whether waiting was entered first, and FaxManClose,
    // which decides whether the engine's manager is closed once.
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("waiting");
    QTest::addColumn<bool>("closeManager");
    QTest::newRow("close while idle") << "close" << false << false;
    QTest::newRow("exit menu while waiting") << "exit" << true << true;
    QTest::newRow("Ctrl+Q while waiting") << "ctrl+q" << true << false;
    QTest::newRow("SIGTERM while waiting") << "SIGTERM" << true << true;
    QTest::newRow("SIGHUP while idle") << "SIGHUP" << false << true;
    QTest::newRow("SIGINT while waiting") << "SIGINT" << true << false;
}

void TestKmbRxTrans::shutdownRestoresMonitorValuesAndStoresRules() {
    QFETCH(QString, how);
    QFETCH(bool, waiting);
    QFETCH(bool, closeManager);
    // "AutoReceive" is absent at start-up and must come back present and empty.
    Fixture f(QStringLiteral("[KMBLOG95-Recv]\nNumOfRecvFolder=1\n[AGENT-Recv]\n1=ID,受信\n"
                             "[Monitor]\nRingCount=4\n"));
    // The short port name "ポケベル" is expected back in the store as "ポケベル呼出し" after shutdown.
    setSetting("AllTrans", QStringLiteral("1"));
    setSetting("AllTransPort", QStringLiteral("ポケベル"));
    setSetting("AllTransAdr", QStringLiteral("夜間"));
    setSetting("FaxManClose", closeManager ? QStringLiteral("True") : QStringLiteral("False"));
    KmbRxTrans& w = f.loaded();
    // SignalCloser turns SIGTERM, SIGHUP and SIGINT into a close of the window, so the raised
    // signals below run the same shutdown as the close button.
    SignalCloser closer(&w);
    closer.listen();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    if (waiting) {
        w.INS_StartWaiting();
        QCOMPARE(monitorValue("AutoReceive"), QStringLiteral("1"));
    }
    // A work file is created so that shutdown can be seen removing it.
    f.env.writeFile(w.strWorkFile(), "page image");
    // Clicking turns the folder check on, which shutdown stores as FolderTRans "1".
    w.CheckRecvFolder->click();
    // The rule edited in the list is written back into profile entry 1 as "⇒P/PDF" after the
    // original text.
    w.folderRow(0)->setText(1, QStringLiteral("プリンタで印刷"));
    w.folderRow(0)->setText(2, QStringLiteral("PDF"));

    if (how == QLatin1String("close"))
        w.close();
    else if (how == QLatin1String("exit"))
        w.MenuExecExit->trigger();
    else if (how == QLatin1String("ctrl+q"))
        QTest::keyClick(&w, Qt::Key_Q, Qt::ControlModifier);
    else
        ::raise(how == QLatin1String("SIGTERM")  ? SIGTERM
                : how == QLatin1String("SIGHUP") ? SIGHUP
                                                 : SIGINT);
    // Signals and key clicks reach the close through the event loop, so visibility is polled.
    QTRY_VERIFY(!w.isVisible());

    // AutoReceive was absent at start-up, so the restore writes it back empty: the value is an
    // empty string, not "<absent>".
    QCOMPARE(monitorValue("AutoReceive"), QString());
    QCOMPARE(monitorValue("RingCount"), QStringLiteral("4"));
    QVERIFY(!QFile::exists(w.strWorkFile()));
    QCOMPARE(f.engine.closeManagerCalls, closeManager ? 1 : 0);
    QCOMPARE(setting("AllTransPort"), QStringLiteral("ポケベル呼出し"));
    QCOMPARE(setting("FolderTRans"), QStringLiteral("1"));
    QCOMPARE(PrivateProfile::getString(QStringLiteral("KMB32.INI"), QStringLiteral("AGENT-Recv"),
                                       QStringLiteral("1")),
             QStringLiteral("ID,受信⇒P/PDF"));
    // Shutdown does not leave waiting first: the title keeps its state.
    QCOMPARE(w.windowTitle(), waiting ? kWaitingTitle : kTitle);
}

void TestKmbRxTrans::closeDuringAPollWaitsForThePollToEnd() {
    // AutoReceive starts at 0, so its restore shows as "0" rather than as an empty value.
    Fixture f(QStringLiteral("[Monitor]\nAutoReceive=0\nRingCount=4\n"));
    setSetting("AllTrans", QStringLiteral("1"));
    setSetting("AllTransPort", QStringLiteral("FAXまたはメールに転送"));
    setSetting("AllTransAdr", QStringLiteral("0312345678"));
    KmbRxTrans& w = f.loaded();
    SignalCloser closer(&w);
    closer.listen();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.INS_StartWaiting();
    f.env.writeFile(w.strWorkFile(), "page being printed");

    // The system's SIGTERM arrives while forwarding lets events run inside a poll.
    w.waiting().bPolling = -1;
    ::raise(SIGTERM);
    // A nonzero bPolling marks a poll in progress. During the 300 ms wait the close is held back:
    // the window stays, AutoReceive still shows the hook's 1, and the work file remains.
    QTest::qWait(300);
    QVERIFY(w.isVisible());
    QCOMPARE(monitorValue("AutoReceive"), QStringLiteral("1"));
    QVERIFY(QFile::exists(w.strWorkFile()));

    // Once the poll flag returns to 0, the held close goes ahead and the shutdown steps run.
    w.waiting().bPolling = 0;
    QTRY_VERIFY(!w.isVisible());
    QCOMPARE(monitorValue("AutoReceive"), QStringLiteral("0"));
    QVERIFY(!QFile::exists(w.strWorkFile()));
}

void TestKmbRxTrans::pagerCallEndsAtOnceWhenWaitingIsLeftOrTheProgramCloses_data() {
    QTest::addColumn<QString>("how");
    // One row per way of ending the call: the 中断 menu, the close button, Ctrl+Q and SIGTERM.
    QTest::newRow("中断") << "break";
    QTest::newRow("close button") << "close";
    QTest::newRow("Ctrl+Q") << "ctrl+q";
    QTest::newRow("SIGTERM") << "SIGTERM";
}

// A pager rule dials a modem that never answers; the dialer would wait its reply time. Leaving
// waiting or closing the program ends the call within a tick: the shutdown steps run, and the
// rule waits in the record to be tried again.
void TestKmbRxTrans::pagerCallEndsAtOnceWhenWaitingIsLeftOrTheProgramCloses() {
    QFETCH(QString, how);
    // The profile names COM1: as the system port, which the emulated modem serves. isReady must
    // hold before anything dials.
    Fixture f(QStringLiteral("[Monitor]\nAutoReceive=0\nRingCount=4\n[System]\nPort=COM1:\n"));
    ModemEmulator modem(f.env.winePrefix(), 1, {"--default", "silence"});
    QVERIFY(modem.isReady());
    // One pager entry titled 夜間 with a single number row is saved at index 0, matching the
    // AllTransAdr stored below.
    BellInf entry;
    entry.strTitle = QStringLiteral("夜間");
    entry.rows[0] = {1, QStringLiteral("0312345678"), QString()};
    Main::SaveBellEdit(0, entry);
    setSetting("AllTrans", QStringLiteral("1"));
    setSetting("AllTransPort", QStringLiteral("ポケベル呼出し"));
    setSetting("AllTransAdr", QStringLiteral("夜間"));
    f.document.pages = {{1728, 2286, 196}};
    f.engine.monitorStates = {0, 0, 501};
    KmbRxTrans& w = f.loaded();
    SignalCloser closer(&w);
    closer.listen();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.INS_StartWaiting();

    // The call starts from the engine's event, and is stopped while it waits for the modem.
    QElapsedTimer sinceStop;
    // The zero-delay shot puts the engine event on the event loop, so forwarding starts inside the
    // loop, where the stopper timer can still fire while the dialer waits.
    QTimer::singleShot(0, &w, [&] {
        f.engine.log = {{QStringLiteral("2026/04/01 09:10:00"), 1, 0, QStringLiteral("ID"),
                         QStringLiteral("/faxes/0001.tif")}};
        f.engine.notify();
    });
    // Stopped once the modem holds the dialer's first command, and keeps its answer.
    QTimer stopper;
    // Polled every 10 ms, so the stop follows soon after the dialer's first command reaches the
    // modem.
    stopper.setInterval(10);
    connect(&stopper, &QTimer::timeout, &w, [&] {
        if (modem.transcript().isEmpty())
            return;
        stopper.stop();
        // Only ATZ has arrived and the window shows its forwarding title, so the stop lands
        // mid-call.
        QCOMPARE(modem.transcript(), QStringList{"ATZ"});
        QCOMPARE(w.windowTitle(), QStringLiteral("KORIMBA 自動転送 [処理中]"));
        // Elapsed time is measured from just before the stop request.
        sinceStop.start();
        if (how == QLatin1String("break"))
            w.MenuExecBreak->trigger();
        else if (how == QLatin1String("close"))
            w.close();
        else if (how == QLatin1String("ctrl+q"))
            QTest::keyClick(&w, Qt::Key_Q, Qt::ControlModifier);
        else
            ::raise(SIGTERM);
    });
    stopper.start();
    // Leaving waiting inside forwarding lets the forwarding end as it would: the title it
    // found comes back; closing lets the shutdown steps run and the window go.
    if (how == QLatin1String("break"))
        QTRY_VERIFY(sinceStop.isValid() && !w.waiting().bPolling);
    else
        QTRY_VERIFY(!w.isVisible());
    // The call must end within 1500 ms of the stop, far less than a dialer's reply wait.
    QVERIFY2(sinceStop.elapsed() < 1500, qPrintable(QString::number(sinceStop.elapsed())));

    // Whatever the way of ending, the poll has finished, the pager port is closed and AutoReceive
    // is back to the profile's 0.
    QCOMPARE(w.waiting().bPolling, short(0));
    QVERIFY(!Bell::bellPort().PortOpen());
    QCOMPARE(monitorValue("AutoReceive"), QStringLiteral("0"));
    QFile log(w.forwardingLog().path());
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray written = log.readAll();
    // The first log line is parsed: it must be an Error whose reason says the call ended midway,
    // and the forwarding record holds one retry.
    const auto line = ForwardingLog::parse(written.left(written.indexOf('\n')));
    QVERIFY2(line.has_value(), written.constData());
    QCOMPARE(line->entry.outcome, ForwardingLog::Outcome::Error);
    QVERIFY2(line->entry.reason.contains(QStringLiteral("呼び出しを途中で終了しました")),
             qPrintable(line->entry.reason));
    QCOMPARE(w.forwardingRecord().retries().size(), 1);
    // The abort was for this call only: the pager list dialog's test calls work as before.
    QVERIFY(!Bell::g_bBellAbort);
}

void TestKmbRxTrans::rowsAreWrittenInProfileOrderAfterSorting() {
    // The profile has entries 1, 2 and 4 with NumOfRecvFolder=4. Key 3 is a gap and must still be
    // absent after writing.
    Fixture f(QStringLiteral("[KMBLOG95-Recv]\nNumOfRecvFolder=4\n[AGENT-Recv]\n"
                             "1=C,ccc⇒B/夜間\n2=A,aaa\n4=B,bbb⇒P/PDF\n"));
    KmbRxTrans& w = f.loaded();
    // A descending sort by name puts ccc first. Writing must still put each row back under the key
    // it was read from, not by its display position.
    w.ListViewFolder->sortItems(0, Qt::DescendingOrder);
    QCOMPARE(w.ListViewFolder->topLevelItem(0)->text(0), QStringLiteral("ccc"));
    w.INS_bWriteFolders();
    const auto entry = [](int key) {
        return PrivateProfile::getString(QStringLiteral("KMB32.INI"), QStringLiteral("AGENT-Recv"),
                                         QString::number(key), QStringLiteral("<absent>"));
    };
    QCOMPARE(entry(1), QStringLiteral("C,ccc⇒B/夜間"));
    QCOMPARE(entry(2), QStringLiteral("A,aaa"));
    QCOMPARE(entry(3), QStringLiteral("<absent>"));
    QCOMPARE(entry(4), QStringLiteral("B,bbb⇒P/PDF"));
}

void TestKmbRxTrans::engineFailureInsidePollLeavesWaitingOn() {
    Fixture f(kTwoFolders);
    setSetting("FolderTRans", QStringLiteral("1"));
    KmbRxTrans& w = f.loaded();
    w.INS_StartWaiting();
    // A reception into the folder with the printer rule: forwarding it moves the mark.
    f.engine.log = {
        {QStringLiteral("2026/04/01 09:10:00"), 1, 0, QStringLiteral("0311112222"), {}}};
    // Every EntryTime call throws from now on, so each poll fails while reading the reception log.
    f.engine.onCall = [](const QString& call) {
        if (call == QLatin1String("EntryTime"))
            throw SuiteError("reception log unreadable");
    };
    // The notification starts a poll that throws, and the 60 manual ticks run further polls; none
    // may end waiting, show a box or ask for an exit.
    f.engine.notify();
    for (int tick = 0; tick < 60; ++tick)
        w.waiting().TimerIDLE_Timer();
    QCOMPARE(w.windowTitle(), kWaitingTitle);
    QVERIFY(w.TimerIDLE->isActive());
    QCOMPARE(w.waiting().bPolling, short(0));
    QVERIFY(f.abortCodes.isEmpty());
    QVERIFY(f.boxes.shown().isEmpty());
    // The forwarding log says why, once for the two polls that failed alike.
    QFile log(w.forwardingLog().path());
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QStringList lines =
        QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().contains(
                 QStringLiteral("\terror\t受信記録を読めませんでした: reception log unreadable")),
             qPrintable(lines.first()));
    // Once the engine answers again the next poll finds the reception.
    f.engine.onCall = nullptr;
    f.engine.notify();
    QCOMPARE(w.waiting().strLastRxTime, QStringLiteral("2026/04/01 09:10:00"));
}

void TestKmbRxTrans::engineEventPollsAndTransmitMovesTheMark() {
    Fixture f(kTwoFolders);
    setSetting("FolderTRans", QStringLiteral("1"));
    KmbRxTrans& w = f.loaded();
    const auto entry = [](const char* time, int flags, int result) {
        return FakeFaxEngine::Entry{QString::fromLatin1(time), flags, result,
                                    QStringLiteral("0311112222"), QString()};
    };
    f.engine.log = {entry("2026/04/01 08:00:00", 1, 0), entry("2026/04/01 09:01:00", 1, 0)};
    // Before waiting was ever entered there is no mark: an event forwards nothing.
    f.engine.notify();
    // Before waiting begins, a notification selects no log entry at all.
    QVERIFY(f.engine.selected.isEmpty());

    w.INS_StartWaiting();
    // Processing events here lets the poll queued by the start of waiting run now, so its
    // selections fall outside the vector cleared below.
    QCoreApplication::processEvents(); // the poll that follows the start of waiting finds nothing
    // Two new entries: 09:02:00 with result 0, and 09:03:00 with result 5.
    f.engine.log.append(entry("2026/04/01 09:02:00", 1, 0));
    f.engine.log.append(entry("2026/04/01 09:03:00", 1, 5));
    f.engine.selected.clear();
    f.engine.notify();
    // The log's two ends, the end seen when waiting began, the entries after it newest first,
    // then the walk from the first new one to the end. What was logged before waiting began is
    // not new, however late its time.
    QCOMPARE(f.engine.selected, QVector<int>({3, 0, 1, 3, 2, 2, 3, 4}));
    // The mark stops at 09:02:00; the later entry with result 5 is expected not to move it.
    QCOMPARE(w.waiting().strLastRxTime, QStringLiteral("2026/04/01 09:02:00"));

    // After 中断 an event forwards nothing: what is logged meanwhile is named as logged while
    // not waiting when waiting begins again, and is left to be forwarded by hand.
    w.INS_StopWaiting();
    // A reception logged while not waiting: the notification selects nothing and the mark stays
    // where it was.
    f.engine.log.append(entry("2026/04/01 09:30:00", 1, 0));
    f.engine.selected.clear();
    f.engine.notify();
    QVERIFY(f.engine.selected.isEmpty());
    QCOMPARE(w.waiting().strLastRxTime, QStringLiteral("2026/04/01 09:02:00"));

    w.INS_StartWaiting();
    // The poll that follows the restart runs here and logs the 09:30 entry with the NotWaiting
    // note.
    QCoreApplication::processEvents();
    QFile log(w.forwardingLog().path());
    QVERIFY(log.open(QIODevice::ReadOnly));
    QStringList notWaiting;
    // Collects the reception times of NotWaiting lines; exactly the one entry is expected.
    for (const QByteArray& line : log.readAll().split('\n')) {
        const auto parsed = ForwardingLog::parse(line);
        if (parsed && parsed->entry.note == ForwardingLog::Note::NotWaiting)
            notWaiting << parsed->entry.receptionTime;
    }
    QCOMPARE(notWaiting, QStringList{QStringLiteral("2026/04/01 09:30:00")});
}

void TestKmbRxTrans::receptionIsPrintedWithTheWindowsPrintersAndLogged_data() {
    QTest::addColumn<QString>("printer");
    QTest::addColumn<bool>("printed");
    // PDF is among the installed printers, so it prints. 旧プリンタ is not, so no printer call is made
    // and the log says error.
    QTest::newRow("installed printer") << "PDF" << true;
    QTest::newRow("printer no longer installed") << "旧プリンタ" << false;
}

// A reception into a folder with a printer rule goes through the window's printers and its
// work file, shows the forwarding title meanwhile and leaves its line in the forwarding log.
void TestKmbRxTrans::receptionIsPrintedWithTheWindowsPrintersAndLogged() {
    QFETCH(QString, printer);
    QFETCH(bool, printed);
    Fixture f(QStringLiteral("[KMBLOG95-Recv]\nNumOfRecvFolder=1\n[AGENT-Recv]\n"
                             "1=0311112222,営業部⇒P/%1\n")
                  .arg(printer));
    setSetting("FolderTRans", QStringLiteral("1"));
    // Only Office and PDF count as installed printers.
    f.printers.installed = {QStringLiteral("Office"), QStringLiteral("PDF")};
    f.document.pages = {{1728, 2286, 196, 204}};
    KmbRxTrans& w = f.loaded();
    w.INS_StartWaiting();
    QStringList titles;
    // Connected after waiting began, so only this reception's titles are recorded: the forwarding
    // title, then the waiting title again.
    connect(&w, &QWidget::windowTitleChanged, &w, [&](const QString& title) { titles << title; });
    f.engine.log = {{QStringLiteral("2026/04/01 09:10:00"), 1, 0, QStringLiteral("0311112222"),
                     QStringLiteral("/faxes/0001.tif")}};
    f.engine.notify();

    QCOMPARE(titles, QStringList({QStringLiteral("KORIMBA 自動転送 [処理中]"), kWaitingTitle}));
    QCOMPARE(w.waiting().strLastRxTime, QStringLiteral("2026/04/01 09:10:00"));
    // A printed reception opens with a select call naming PDF and closes with "end".
    QCOMPARE(!f.printers.calls.isEmpty(), printed);
    if (printed) {
        QVERIFY(f.printers.calls.first().startsWith(QStringLiteral("select PDF ")));
        QCOMPARE(f.printers.calls.last(), QStringLiteral("end"));
        QVERIFY(QFile::exists(w.strWorkFile())); // the page went through the work file
    }
    QFile log(w.forwardingLog().path());
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QStringList lines =
        QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 1);
    // Log lines are tab-separated. Fields 1 to 5 are the FAX ID, the file path, the rule, the
    // printer and the outcome; field 0 is not checked.
    const QStringList fields = lines.first().split(QLatin1Char('\t'));
    QCOMPARE(fields.mid(1, 5),
             QStringList({QStringLiteral("0311112222"), QStringLiteral("/faxes/0001.tif"),
                          QStringLiteral("プリンタで印刷"), printer,
                          printed ? QStringLiteral("ok") : QStringLiteral("error")}));
}

void TestKmbRxTrans::helpAndVersion() {
    Fixture f;
    // A small HTML help file goes into the program directory, which is where helpFile points by
    // default.
    f.env.writeFile(f.env.programDirectory() + QStringLiteral("/TOVALDE.HLP"),
                    "<html><body><h1>目次</h1><p>受信待機の説明</p></body></html>");
    KmbRxTrans& w = f.loaded();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.MenuHelpHelp->trigger();
    QVERIFY(w.helpViewer());
    QVERIFY(w.helpViewer()->isVisible());
    QVERIFY(w.helpViewer()->toPlainText().contains(QStringLiteral("受信待機の説明")));
    w.helpViewer()->close();
    // F1 in the folder list reopens the viewer that was just closed.
    QTest::keyClick(w.ListViewFolder, Qt::Key_F1);
    QVERIFY(w.helpViewer()->isVisible());

    w.MenuHelpAbout->trigger();
    QCOMPARE(f.boxes.shown().size(), 1);
    const MessageBox::Request about = f.boxes.shown().first();
    QCOMPARE(about.title, QStringLiteral("バージョン情報"));
    QCOMPARE(about.icon, MessageBox::Icon::None);
    QCOMPARE(about.buttons, MessageBox::Buttons::Ok);
    // The text ends with CR LF, so its three lines split into four parts: the second is empty, the
    // third holds text and the last is the empty tail.
    const QStringList lines = about.text.split(QStringLiteral("\r\n"));
    QCOMPARE(lines.size(), 4); // three lines, each ended by CR LF
    QCOMPARE(lines.at(0), QStringLiteral("KORIMBA 自動転送 バージョン3.03"));
    QCOMPARE(lines.at(1), QString());
    QVERIFY(!lines.at(2).isEmpty());
    QCOMPARE(lines.at(3), QString());
}

void TestKmbRxTrans::shippedHelpFileCoversTheProgram() {
    Fixture f;
    // builtProgram gives the path of the help file the build produces. It is copied where the
    // window looks.
    const QString shipped = builtProgram(QStringLiteral("tovalde/monitor/TOVALDE.HLP"));
    QVERIFY2(QFile::exists(shipped), qPrintable(shipped));
    QFile::copy(shipped, f.env.programDirectory() + QStringLiteral("/TOVALDE.HLP"));
    KmbRxTrans& w = f.loaded();
    w.MenuHelpHelp->trigger();
    const QString text = w.helpViewer()->toPlainText();
    for (const char* topic :
         {"受信待機(&W)", "中断", "ポケベル登録", "FAXまたはメールに転送", "プリンタで印刷",
          "ポケベル呼出し", "すべて", "受信フォルダ", "環境設定", "テスト送信"}) {
        // "(&W)" is removed because the help names the menu without its access key.
        QString plain = QString::fromUtf8(topic);
        plain.remove(QStringLiteral("(&W)"));
        QVERIFY2(text.contains(plain), topic);
    }
}

void TestKmbRxTrans::installedProgramsShowTheShippedHelp() {
    Fixture f;
    // With an installed layout, help lives under share/tovalde of its prefix. Without one, help
    // comes from the program directory.
    QCOMPARE(HelpViewer::helpFileFor(InstalledLayout(QStringLiteral("/opt/tovalde"))),
             QStringLiteral("/opt/tovalde/share/tovalde/TOVALDE.HLP"));
    QCOMPARE(HelpViewer::helpFileFor(std::nullopt),
             f.env.programDirectory() + QStringLiteral("/TOVALDE.HLP"));
}

void TestKmbRxTrans::settingsMenusOpenTheirDialogsModally_data() {
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("expectedDialog");
    // Each row names the action's object name, its caption and the class name of the dialog it
    // must open.
    QTest::newRow("pager list") << "MenuSetBell" << QStringLiteral("ポケベル登録(&P)...")
                                << "KmBell";
    QTest::newRow("engine and mail")
        << "MenuSetEnv" << QStringLiteral("環境設定(&E)...") << "SettingsForm";
}

void TestKmbRxTrans::settingsMenusOpenTheirDialogsModally() {
    QFETCH(QString, menu);
    QFETCH(QString, caption);
    QFETCH(QString, expectedDialog);
    Fixture f;
    KmbRxTrans& w = f.loaded();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QString opened;
    bool modal = false;
    // trigger blocks inside the dialog's own loop. This timer fires from that loop every 10 ms,
    // records the modal widget's class and whether the window is its parent, then closes it so
    // trigger returns.
    QTimer closer;
    closer.setInterval(10);
    connect(&closer, &QTimer::timeout, &w, [&] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            opened = QString::fromLatin1(dialog->metaObject()->className());
            modal = dialog->parentWidget() == &w;
            dialog->close();
        }
    });
    auto* item = w.findChild<QAction*>(menu);
    QVERIFY(item);
    QCOMPARE(item->text(), caption);
    // The action must belong to the settings menu, not only exist as a child of the window.
    QVERIFY(w.MenuSet->actions().contains(item));
    closer.start();
    item->trigger();
    closer.stop();
    QCOMPARE(opened, expectedDialog);
    QVERIFY(modal);
    QVERIFY(f.boxes.shown().isEmpty());
}

void TestKmbRxTrans::optionMenusToggleTheirCheckMarks() {
    Fixture f;
    KmbRxTrans& w = f.loaded();
    // MenuSetAuto toggled once ends checked; MenuSetMonExit toggled twice ends unchecked.
    w.MenuSetAuto->trigger();
    w.MenuSetMonExit->trigger();
    w.MenuSetMonExit->trigger();
    QVERIFY(w.MenuSetAuto->isChecked());
    QVERIFY(!w.MenuSetMonExit->isChecked());
    // Storing writes the check marks as "True" and "False". The first column's width is expected
    // as the text "1441.701".
    w.INS_bWriteFolders();
    QCOMPARE(setting("AutoRun"), QStringLiteral("True"));
    QCOMPARE(setting("FaxManClose"), QStringLiteral("False"));
    QCOMPARE(setting("COL1Width"), QStringLiteral("1441.701"));
}

namespace {

// Opens the settings menu with its access key and chooses the login item by its own, as a
// person does with the keyboard.
void chooseLoginMenuItem(KmbRxTrans& w) {
    // Alt+S opens the menu; its popup shows asynchronously, so visibility is polled. L chooses the
    // item, and the menu closes.
    QTest::keyClick(&w, Qt::Key_S, Qt::AltModifier);
    QTRY_VERIFY(w.MenuSet->isVisible());
    QTest::keyClick(w.MenuSet, Qt::Key_L);
    QTRY_VERIFY(!w.MenuSet->isVisible());
}

QString autostartFile(const Fixture& f) {
    // The path joins TOVALDE_APP_ID at compile time, so the macro must expand to a string literal.
    return f.env.root() + QStringLiteral("/config/autostart/" TOVALDE_APP_ID ".desktop");
}

} // namespace

void TestKmbRxTrans::loginMenuSwitchesTheAutostartEntry() {
    Fixture f;
    KmbRxTrans& w = f.loaded();
    w.show();
    // Key clicks go to the active window's menu bar, so the window must be active, not just
    // exposed.
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QCOMPARE(w.MenuSetLogin->text(), QStringLiteral("ログイン時に自動転送を起動する(&L)"));
    QVERIFY(w.MenuSetLogin->isCheckable() && !w.MenuSetLogin->isChecked());

    chooseLoginMenuItem(w);
    QVERIFY(w.MenuSetLogin->isChecked());
    // Choosing the item writes a desktop entry whose Exec line is this binary's path, on a line of
    // its own.
    const QString text = QString::fromUtf8(f.env.readFile(autostartFile(f)));
    QVERIFY2(text.contains(QStringLiteral("\nExec=") + QCoreApplication::applicationFilePath() +
                           QLatin1Char('\n')),
             qPrintable(text));

    // Choosing it again removes the file and shows no box.
    chooseLoginMenuItem(w);
    QVERIFY(!w.MenuSetLogin->isChecked());
    QVERIFY(!QFile::exists(autostartFile(f)));
    QVERIFY(f.boxes.shown().isEmpty());
    // The entry is the session's, not one of the program's settings.
    w.INS_bWriteFolders();
    // AutoRun stays "False": the login entry does not feed the AutoRun setting.
    QCOMPARE(setting("AutoRun"), QStringLiteral("False"));
}

void TestKmbRxTrans::loginMenuShowsWhatTheSessionWillDo() {
    Fixture f;
    // An entry already present before loading makes the item start checked.
    f.env.writeFile(autostartFile(f), "[Desktop Entry]\nType=Application\nExec=tovalde\n");
    KmbRxTrans& w = f.loaded();
    QVERIFY(w.MenuSetLogin->isChecked());

    // Switched off in the session's own settings while the program runs.
    f.env.writeFile(autostartFile(f), "[Desktop Entry]\nExec=tovalde\nHidden=true\n");
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    // Opening the menu shows the entry's current state: Hidden=true reads as unchecked.
    QTest::keyClick(&w, Qt::Key_S, Qt::AltModifier);
    QTRY_VERIFY(w.MenuSet->isVisible());
    QVERIFY(!w.MenuSetLogin->isChecked());
    // Escape closes the menu without choosing anything.
    QTest::keyClick(w.MenuSet, Qt::Key_Escape);

    // Choosing the item then switches the entry on again.
    QTRY_VERIFY(!w.MenuSet->isVisible());
    chooseLoginMenuItem(w);
    QVERIFY(w.MenuSetLogin->isChecked());
    // Choosing the item rewrites the entry without the Hidden key.
    QVERIFY(!f.env.readFile(autostartFile(f)).contains("Hidden"));
}

void TestKmbRxTrans::loginMenuThatCannotWriteTellsTheUser() {
    Fixture f;
    // A plain file where the autostart directory must go makes writing the entry fail.
    f.env.writeFile(QStringLiteral("config/autostart"), "a file where the folder belongs");
    KmbRxTrans& w = f.loaded();
    w.MenuSetLogin->trigger();
    QCOMPARE(f.boxes.shown().size(), 1);
    const MessageBox::Request box = f.boxes.shown().first();
    // The message gives the entry's path on a second line after CR LF.
    QCOMPARE(box.text,
             QStringLiteral("ログイン時の起動を設定できませんでした.\r\n") + autostartFile(f));
    QCOMPARE(box.title, kTitle);
    QCOMPARE(box.icon, MessageBox::Icon::Exclamation);
    // The item stays unchecked, and the blocking file is left exactly as written.
    QVERIFY(!w.MenuSetLogin->isChecked());
    QCOMPARE(f.env.readFile(QStringLiteral("config/autostart")),
             QByteArray("a file where the folder belongs"));
}

namespace {

// Prints every box instead of showing it, for the parent test to read.
class PrintingBoxes : public MessageBox::Presenter {
public:
    // Answers Ok to every request, so the code after each box carries on as if the user had
    // pressed OK.
    MessageBox::Answer present(QWidget*, const MessageBox::Request& request) override {
        std::printf("box: %s\n", request.text.toUtf8().constData());
        // Flushed at once, so the line is in the parent's pipe even if the process ends without
        // flushing stdio.
        std::fflush(stdout);
        return MessageBox::Answer::Ok;
    }
};

// The child's scenario: a monitor that does not start, with the program's own exit.
int runFailedStart() {
    PrintingBoxes boxes;
    MessageBox::setPresenter(&boxes);
    // StartMonitor returns -2, and the hook writes only the rounded ring count, which the parent
    // then reads from the profile.
    FakeFaxEngine engine;
    engine.startMonitorResult = -2;
    engine.onSetAutoReceive = [](int rings) {
        IniFile::bWriteIni(QStringLiteral("KMB32.INI"), QStringLiteral("Monitor"),
                           QStringLiteral("RingCount"), QString::number(rings));
    };
    FakeMonitorLink link;
    FixedClock clock;
    // Built without printers or a document, which this scenario never reaches.
    KmbRxTrans window(engine, link, clock);
    // With the AutoRun stored by the parent, Form_Load enters waiting, and the failed start is
    // expected to end the process here.
    window.Form_Load();
    window.show();
    std::printf("shown\n");
    // Reaching this return would give the zero exit code that the parent test rejects.
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Created first because both the child scenario and the test slots build widgets.
    QApplication app(argc, argv);
    // The scenario variable set by the parent test switches the binary from running the suite to
    // the child scenario.
    if (qEnvironmentVariable(kChildScenario) == QLatin1String("failed-start"))
        return runFailedStart();
    TestKmbRxTrans test;
    // Otherwise runs every slot, with the command-line arguments passed on to QTest.
    return QTest::qExec(&test, argc, argv);
}

#include "test_kmbrxtrans.moc"
