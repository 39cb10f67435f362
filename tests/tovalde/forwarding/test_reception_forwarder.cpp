/*
 * Tests for the reception forwarder, driven through the ForwardingScenario doubles. A scenario
 * adds receptions to a fake engine log and sets an all-folders rule and folder rows. transmitFrom
 * then walks that log from an index and returns the index where the walk ended. Each test checks
 * three things: the recorded actions (title changes, engine calls and routine calls), the
 * forwarding log lines read by field index (2 document, 5 outcome, 6 reason, 7 try, 11 receive
 * folder), and the window's last-reception mark, lastRxTime.
 */
#include "ForwardingDoubles.h"
#include "ForwardingLog.h"
#include "GTestQtText.h"
#include "PrintError.h"
#include "ReceptionForwarder.h"
#include "TestEnvironment.h"

#include <QFile>

#include <gtest/gtest.h>
#include <ostream>
#include <stdexcept>
#include <utility>

namespace {

// Aliases for the scenario's rule type names, which are the strPort values that choose fax or
// mail, printer or pager forwarding.
const QString& kFax = ForwardingScenario::kFax;
const QString& kPrinter = ForwardingScenario::kPrinter;
const QString& kPager = ForwardingScenario::kPager;
// The window titles for the waiting and the busy state; a rule that is carried out sets the busy
// title first and the waiting title last.
const QString kWaitingTitle = QStringLiteral("KORIMBA 自動転送 [待機中]");
const QString kBusyTitle = QStringLiteral("KORIMBA 自動転送 [処理中]");
// kBusy and kBack are those same title changes as they appear in the recorded actions, so each
// carried-out rule shows as a kBusy … kBack pair.
const QString kBusy = QStringLiteral("title(KORIMBA 自動転送 [処理中])");
const QString kBack = QStringLiteral("title(KORIMBA 自動転送 [待機中])");

using Scenario = ForwardingScenario;

// ---- sending on by fax or mail -------------------------------------------------------------

TEST(ReceptionForwarder, FaxRuleSetsTheRouteOnlyWhereTheEngineTakesOneAndSendsTheNumber) {
    // level is the window's level, which decides whether the text after '＞' in the destination
    // becomes an engine route; sent lists the calls expected between the two title changes.
    struct Case {
        const char* name;
        int level;
        QString adr;
        QStringList sent; // between the two title changes
    };
    // The recorded SendDocument arguments are joined by '|'; %1 is the destination up to '＞', so
    // only the number or address reaches the engine.
    const QString send = QStringLiteral("SendDocument(転送:ABC|/recv/rx1.tif|%1|)");
    // The cases trace the route rules. Level 1 never calls SetRoute. Level 2 maps the known route
    // names to the engine's own names, for example FAXモデム共有サーバー to ＮＰサーバー. Level 3 passes any
    // route text, even a mail address. A bare number at level 2 still clears the route, both
    // before and after the send.
    const Case cases[] = {
        {"level 1, bare number", 1, QStringLiteral("0312345678"), {send.arg("0312345678")}},
        {"level 1 never sets the stored route",
         1,
         QStringLiteral("0312345678＞ローカルモデム"),
         {send.arg("0312345678")}},
        {"level 2, local modem",
         2,
         QStringLiteral("0312345678＞ローカルモデム"),
         {"SetRoute(ローカルモデム)", send.arg("0312345678"), "SetRoute()"}},
        {"level 2, share server under the engine's name",
         2,
         QStringLiteral("0312345678＞FAXモデム共有サーバー"),
         {"SetRoute(ＮＰサーバー)", send.arg("0312345678"), "SetRoute()"}},
        {"level 2, internet default under the engine's name",
         2,
         QStringLiteral("user@example.jp＞インターネットFAXの標準の宛先"),
         {"SetRoute(インターネット)", send.arg("user@example.jp"), "SetRoute()"}},
        {"level 3, a mail address typed as the route",
         3,
         QStringLiteral("0312345678＞boss@example.jp"),
         {"SetRoute(boss@example.jp)", send.arg("0312345678"), "SetRoute()"}},
        {"level 2, bare number clears the route before and after",
         2,
         QStringLiteral("0312345678"),
         {"SetRoute()", send.arg("0312345678"), "SetRoute()"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scenario s;
        s.window.level = c.level;
        s.receive(QStringLiteral("2026/12/11 09:30:00"), QStringLiteral("ABC"),
                  QStringLiteral("/recv/rx1.tif"));
        s.setAllRule(kFax, c.adr);

        // The walk covers the single entry and ends at index 1, one past it.
        EXPECT_EQ(s.transmitFrom(0), 1);

        EXPECT_EQ(s.actions(), QStringList{kBusy} + c.sent + QStringList{kBack});
        // The mark moves to the reception's time as recorded in the log, not to the clock's time.
        EXPECT_EQ(s.window.lastRxTime, QStringLiteral("2026/12/11 09:30:00"));
        EXPECT_EQ(s.window.title, kWaitingTitle);
        // Field 0 is the clock's time (09:30:05), and field 10 is the reception's time. The try
        // number is 1 for a first try. The folder field is empty because no folder row names the
        // FAX ID.
        const QStringList expectedLine{"2026/12/11 09:30:05",
                                       "ABC",
                                       "/recv/rx1.tif",
                                       kFax,
                                       c.adr,
                                       "ok",
                                       "",
                                       "1",
                                       "",
                                       "/recv/rx1.tif",
                                       "2026/12/11 09:30:00",
                                       ""};
        EXPECT_EQ(s.logLines(), QVector<QStringList>{expectedLine});
    }
}

// A mail tells its recipient about the reception: the engine learns which one each send
// forwards, a retry included, and the folder is the one of the rule.
TEST(ReceptionForwarder, EachSendTellsTheEngineWhichReceptionItForwards) {
    Scenario s;
    s.receive(QStringLiteral("2026/12/11 09:30:00"), QStringLiteral("101"),
              QStringLiteral("/recv/a.tif"));
    // Three pages, so each entry in forwardedFaxes below ends in |3.
    s.document.pages[QStringLiteral("/recv/a.tif")] = 3;
    s.setAllRule(kFax, QStringLiteral("＞boss@example.jp"));
    // Two folder rows for the same FAX ID; the all-folders rule takes the first of them, 営業部, as
    // its folder.
    s.addFolder(QStringLiteral("101"), kFax, QStringLiteral("0311112222＞ローカルモデム"),
                QStringLiteral("営業部"));
    s.addFolder(QStringLiteral("101"), kFax, QStringLiteral("＞soumu@example.jp"),
                QStringLiteral("総務部"));
    bool failed = false;
    // std::exchange returns the old false only on the first SendDocument, so exactly one send
    // fails: the all-folders mail.
    s.engine.failOn = [&](const QString& call, const QStringList&) {
        if (call == QStringLiteral("SendDocument") && !std::exchange(failed, true))
            throw SuiteError("451 4.3.0 try again later");
    };

    s.transmitFrom(0);
    // Sixty seconds is enough for the failed mail's first retry to fall due; runDueRetries then
    // runs it.
    s.clock.time = s.clock.time.addSecs(60);
    s.forwarder->runDueRetries();

    const QString fax = QStringLiteral("2026/12/11 09:30:00|101|%1|3");
    // There are four entries but only three sends succeed: the failed send is on record too, so
    // the engine learns of the reception before SendDocument is called. The retry names 営業部 again,
    // the same folder as its first try.
    EXPECT_EQ(s.engine.forwardedFaxes, (QStringList{fax.arg("営業部"), fax.arg("営業部"),
                                                    fax.arg("総務部"), fax.arg("営業部")}));
    EXPECT_EQ(s.outcomes(), (QStringList{"error", "ok", "ok", "ok"}));
}

// ---- which rules apply -----------------------------------------------------------------------

TEST(ReceptionForwarder, AllFoldersRuleFirstThenEveryMatchingFolderRowInStoreOrder) {
    Scenario s;
    s.receive(QStringLiteral("2026/12/11 09:30:00"), QStringLiteral("101"),
              QStringLiteral("/recv/a.tif"));
    // The rows below test matching. 102 is another FAX ID. "(なし)" has no type. "101 " has a
    // trailing space, and "１０１" uses full-width digits. None of these four may match reception
    // 101, so the FAX ID match is exact.
    s.setAllRule(kFax, QStringLiteral("0311112222"));
    s.addFolder(QStringLiteral("101"), kPrinter, QStringLiteral("PrnA"), QStringLiteral("営業部"));
    s.addFolder(QStringLiteral("102"), kFax, QStringLiteral("0399998888"),
                QStringLiteral("総務部"));
    s.addFolder(QStringLiteral("101"), kPager, QStringLiteral("呼出し1"), QStringLiteral("夜間"));
    s.addFolder(QStringLiteral("101"), QStringLiteral("(なし)"), QString());
    s.addFolder(QStringLiteral("101 "), kFax, QStringLiteral("0377776666"));
    s.addFolder(QStringLiteral("１０１"), kFax, QStringLiteral("0355554444"));
    // The pager rule's bell title maps to slot 3, which is what iCallBell receives.
    s.routines.bellSlots[QStringLiteral("呼出し1")] = 3;

    s.transmitFrom(0);

    // The all-folders rule runs first, then the matching rows in the order they were added; each
    // rule gets its own title pair.
    EXPECT_EQ(s.actions(),
              (QStringList{kBusy, "SetRoute()", "SendDocument(転送:101|/recv/a.tif|0311112222|)",
                           "SetRoute()", kBack, kBusy, "INS_PrnOut(/recv/a.tif|PrnA)", kBack, kBusy,
                           "iFindBellTitle(呼出し1)", "bMonitorGoIdle(link label)", "iCallBell(3)",
                           "bMonitorGoActive(link label)", kBack}));
    EXPECT_EQ(s.outcomes(), (QStringList{"ok", "ok", "ok"}));
    // Each line names the receive folder: a folder rule its own, the all-folders rule the first
    // folder with the reception's FAX ID.
    EXPECT_EQ(s.logField(11), (QStringList{"営業部", "営業部", "夜間"}));
}

TEST(ReceptionForwarder, OnlyASwitchThatIsOnAppliesItsRules) {
    struct Case {
        const char* name;
        // 1 switches a set of rules on; any other value, including 2 (grey), leaves them off.
        short allSwitch;
        short folderSwitch;
        QStringList sentTo;
    };
    const Case cases[] = {
        {"both on", 1, 1, {"0311112222", "0399998888"}},
        {"all-folders rule only", 1, 0, {"0311112222"}},
        {"folder rules only", 0, 1, {"0399998888"}},
        {"grey counts as off", 2, 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scenario s;
        // Level 1 keeps SetRoute calls out of the actions, so only the sends show.
        s.window.level = 1;
        s.receive(QStringLiteral("2026/12/11 09:30:00"), QStringLiteral("101"),
                  QStringLiteral("/recv/a.tif"));
        s.setAllRule(kFax, QStringLiteral("0311112222"));
        s.addFolder(QStringLiteral("101"), kFax, QStringLiteral("0399998888"));
        s.window.rules.allSwitch = c.allSwitch;
        s.window.rules.folderSwitch = c.folderSwitch;

        s.transmitFrom(0);

        // The third '|' field of each SendDocument is its destination.
        QStringList sentTo;
        for (const QString& call : s.actions()) {
            if (call.startsWith(QStringLiteral("SendDocument")))
                sentTo.append(call.section(QLatin1Char('|'), 2, 2));
        }
        EXPECT_EQ(sentTo, c.sentTo);
    }
}

// ---- the walk through the log --------------------------------------------------------------

TEST(ReceptionForwarder, WalkForwardsEveryForwardableReceptionToTheEndOfTheLog) {
    Scenario s;
    s.window.level = 1;
    // old.tif sits before the start index 1 and is never looked at.
    s.receive(QStringLiteral("2026/12/11 09:00:00"), QStringLiteral("101"),
              QStringLiteral("/recv/old.tif"));
    s.receive(QStringLiteral("2026/12/11 09:30:00"), QStringLiteral("101"),
              QStringLiteral("/recv/new1.tif"));
    // The extra arguments of receive make sent.tif, broken.tif and new2.tif entries of other
    // kinds; the expected documents below show that new2.tif is forwarded and the other two are
    // passed over.
    s.receive(QStringLiteral("2026/12/11 09:31:00"), QStringLiteral("101"),
              QStringLiteral("/recv/sent.tif"), 0);
    s.receive(QStringLiteral("2026/12/11 09:32:00"), QStringLiteral("101"),
              QStringLiteral("/recv/broken.tif"), 1, 3);
    s.receive(QStringLiteral("2026/12/11 09:33:00"), QStringLiteral("102"),
              QStringLiteral("/recv/new2.tif"), 3);
    s.setAllRule(kFax, QStringLiteral("0311112222"));
    // The log grows while the first new reception is being forwarded.
    bool grown = false;
    // onEvents runs while the window handles events in the middle of a forward, so the first
    // forward adds late.tif to the log behind the walk.
    s.window.onEvents = [&] {
        if (!grown) {
            grown = true;
            s.receive(QStringLiteral("2026/12/11 09:34:00"), QStringLiteral("103"),
                      QStringLiteral("/recv/late.tif"));
        }
    };

    // The walk rereads the log's end and returns 6, the log's size after it grew, so late.tif is
    // forwarded in the same walk.
    EXPECT_EQ(s.transmitFrom(1), 6);

    QStringList documents;
    for (const QString& call : s.actions()) {
        if (call.startsWith(QStringLiteral("SendDocument")))
            documents.append(call.section(QLatin1Char('|'), 1, 1));
    }
    EXPECT_EQ(documents, (QStringList{"/recv/new1.tif", "/recv/new2.tif", "/recv/late.tif"}));
    // The mark ends at the last reception forwarded, the one added during the walk.
    EXPECT_EQ(s.window.lastRxTime, QStringLiteral("2026/12/11 09:34:00"));
    EXPECT_EQ(s.engine.log.size(), 6);
}

TEST(ReceptionForwarder, RuleWithoutTypeOrDestinationIsPassedOverWithoutMovingTheMark) {
    // Each rule lacks a usable type or destination: "(なし)", an empty type, or an empty
    // destination.
    const ForwardingRule rules[] = {
        {QStringLiteral("(なし)"), QStringLiteral("0312345678")},
        {QString(), QStringLiteral("0312345678")},
        {kFax, QString()},
        {kPrinter, QString()},
    };
    for (const ForwardingRule& rule : rules) {
        SCOPED_TRACE(rule.strPort.toStdString() + " / " + rule.strAdr.toStdString());
        Scenario s;
        s.receive(QStringLiteral("2026/12/11 09:30:00"), QStringLiteral("101"),
                  QStringLiteral("/recv/a.tif"));
        s.setAllRule(rule.strPort, rule.strAdr);
        bool documentExamined = false;
        // failOn sets the flag, so any look at the document's pages would show up.
        s.document.failOn = [&](const QString&) { documentExamined = true; };

        s.transmitFrom(0);

        EXPECT_TRUE(s.actions().isEmpty()) << s.actions().join(' ').toStdString();
        EXPECT_FALSE(documentExamined);
        // "mark as found" is the mark's value before the walk, so a passed-over rule neither moves
        // the mark nor writes a log line.
        EXPECT_EQ(s.window.lastRxTime, QStringLiteral("mark as found"));
        EXPECT_TRUE(s.logLines().isEmpty());
    }
}

TEST(ReceptionForwarder, DocumentWithoutPagesIsSkippedAfterTheMarkMoved) {
    // Zero and negative page counts are both treated as no pages.
    for (const int pages : {0, -1}) {
        SCOPED_TRACE(pages);
        Scenario s;
        s.receive(QStringLiteral("2026/12/11 09:30:00"), QStringLiteral("101"),
                  QStringLiteral("/recv/empty.tif"));
        s.document.pages[QStringLiteral("/recv/empty.tif")] = pages;
        // The document's error text must end the logged reason, so the log says why the document
        // could not be used.
        s.document.error = QStringLiteral("/recv/empty.tif cannot be opened as a TIFF fax: "
                                          "Not a TIFF file");
        s.setAllRule(kFax, QStringLiteral("0312345678"));

        s.transmitFrom(0);

        EXPECT_TRUE(s.actions().isEmpty()) << s.actions().join(' ').toStdString();
        // Unlike a rule with no type, the mark moves here: the entry counts as handled, with a
        // "skipped" line and no actions.
        EXPECT_EQ(s.window.lastRxTime, QStringLiteral("2026/12/11 09:30:00"));
        ASSERT_EQ(s.logLines().size(), 1);
        EXPECT_EQ(s.logLines().at(0).value(5), QStringLiteral("skipped"));
        EXPECT_EQ(s.logLines().at(0).value(2), QStringLiteral("/recv/empty.tif"));
        EXPECT_TRUE(s.logLines().at(0).value(6).endsWith(s.document.error))
            << "the document's own reason: " << s.logLines().at(0).value(6).toStdString();
    }
}

TEST(ReceptionForwarder, PrinterRulePassesThePrinterNameUnchangedToAnInstalledPrinter) {
    struct Case {
        const char* name;
        QStringList missingPrinters;
        QStringList calls; // between the two title changes
        QString outcome;
    };
    // The '＞' in a printer name is not split off as a route; the whole name reaches INS_PrnOut.
    const QString printer = QStringLiteral("経理部 プリンタ＞2F");
    const Case cases[] = {
        {"installed", {}, {"INS_PrnOut(/recv/a.tif|経理部 プリンタ＞2F)"}, "ok"},
        {"not installed: nothing printed, the log says why, and it is tried again",
         {printer},
         {},
         "error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scenario s;
        s.receive(QStringLiteral("2026/12/11 09:30:00"), QStringLiteral("101"),
                  QStringLiteral("/recv/a.tif"));
        s.setAllRule(kPrinter, printer);
        s.routines.missingPrinters = c.missingPrinters;

        s.transmitFrom(0);

        EXPECT_EQ(s.actions(), QStringList{kBusy} + c.calls + QStringList{kBack});
        EXPECT_EQ(s.outcomes(), QStringList{c.outcome});
    }
}

TEST(ReceptionForwarder, APrintIsLoggedWithThePagesLeftOutAndIsAnErrorWhenNoPageReachedPaper) {
    // A document that puts no page on paper will not read better later: it is given up at once.
    // A printer that went away between the check and the print may come back: that is retried.
    struct Case {
        const char* name;
        int pagesPrinted;
        // leftOut holds each page that was not printed with its reason; notStarted is the reason
        // when printing never began.
        QList<PrintReport::LeftOutPage> leftOut;
        QString notStarted;
        bool printerMissing;
        QString outcome;
        QString reason;
    };
    // The outcome follows from the report. Any page printed gives "ok", with the pages left out in
    // the reason: with 2 of 3 printed, page 2 is named. Nothing printed gives "given-up", unless
    // the printer is missing, which gives "error".
    const Case cases[] = {
        {"every page", 3, {}, {}, false, "ok", ""},
        {"one page left out",
         2,
         {{2, "ページのどの行も読み取れません。"}},
         {},
         false,
         "ok",
         "3 ページ中 2 ページを印刷しました。"
         "2 ページ目は印刷できませんでした（ページのどの行も読み取れません）。"},
        {"no page on paper",
         0,
         {{1, "bad page"}},
         {},
         false,
         "given-up",
         "何も印刷できませんでした。1 ページ目は印刷できませんでした（bad page）。"},
        {"document unreadable",
         0,
         {},
         "a.tif cannot be opened as a TIFF fax",
         false,
         "given-up",
         "何も印刷できませんでした: a.tif cannot be opened as a TIFF fax"},
        {"printer gone meanwhile",
         0,
         {},
         "このデバイス名のプリンタがインストールされていません。",
         true,
         "error",
         "何も印刷できませんでした: このデバイス名のプリンタがインストールされていません。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scenario s;
        s.receive(QStringLiteral("2026/12/11 09:30:00"), QStringLiteral("101"),
                  QStringLiteral("/recv/a.tif"));
        s.setAllRule(kPrinter, QStringLiteral("PDF"));
        s.routines.printReport.pagesPrinted = c.pagesPrinted;
        s.routines.printReport.leftOut = c.leftOut;
        s.routines.printReport.notStarted = c.notStarted;
        s.routines.printReport.printerMissing = c.printerMissing;

        s.transmitFrom(0);

        ASSERT_EQ(s.logLines().size(), 1);
        EXPECT_EQ(s.logLines().at(0).value(5), c.outcome);
        EXPECT_EQ(s.logLines().at(0).value(6), c.reason);
    }
}

TEST(ReceptionForwarder, UnknownTypeShowsTheTitleAndIsLoggedAsSkipped) {
    Scenario s;
    s.receive(QStringLiteral("2026/12/11 09:30:00"), QStringLiteral("101"),
              QStringLiteral("/recv/a.tif"));
    // "FAX" in ASCII is not the fax type name; an unknown type still shows both titles, moves the
    // mark and logs "skipped".
    s.setAllRule(QStringLiteral("FAX"), QStringLiteral("0312345678"));

    s.transmitFrom(0);

    EXPECT_EQ(s.actions(), (QStringList{kBusy, kBack}));
    EXPECT_EQ(s.window.lastRxTime, QStringLiteral("2026/12/11 09:30:00"));
    EXPECT_EQ(s.outcomes(), QStringList{"skipped"});
}

// ---- the pager call --------------------------------------------------------------------------

TEST(ReceptionForwarder, PagerCallTakesTheMonitorOffTheLineAndAlwaysHandsItBack) {
    struct Case {
        const char* name;
        std::function<void(JournalRoutines&)> arrange;
        QStringList calls; // between the two title changes
        QString outcome;
        QString reason; // contained in the logged reason
    };
    // The expected pager sequence: find the bell title's slot, take the monitor off the line, dial
    // that slot, then hand the line back.
    const QString find = QStringLiteral("iFindBellTitle(営業部長)");
    const QString idle = QStringLiteral("bMonitorGoIdle(link label)");
    const QString active = QStringLiteral("bMonitorGoActive(link label)");
    // Call results map to outcomes: -1 is "given-up" and -2 or -3 is "error". A failed go-idle
    // means no dial and no go-active. A stop before the call touches nothing. A throw or a stop
    // during the call still reaches bMonitorGoActive. A refused go-active is an error even after a
    // good call.
    const Case cases[] = {
        {"entry found", [](JournalRoutines&) {}, {find, idle, "iCallBell(7)", active}, "ok", ""},
        {"no entry with the title: the line is still released and handed back, and the rule "
         "is given up",
         [](JournalRoutines& r) {
             // With no slot for the title, -1 is passed on to iCallBell as it stands, and the call
             // result -1 makes the rule given up.
             r.bellSlots.clear();
             r.callResult = -1;
         },
         {find, idle, "iCallBell(-1)", active},
         "given-up",
         "このタイトルのポケベル登録がありません。"},
        {"entry without a number: given up",
         [](JournalRoutines& r) { r.callResult = -1; },
         {find, idle, "iCallBell(7)", active},
         "given-up",
         "呼び出し情報がありません。"},
        {"monitor link fails: nothing dialled, monitor not told to go active",
         [](JournalRoutines& r) { r.goIdleResult = false; },
         {find, idle},
         "error",
         "通信モニタが回線を空けなかったため、ダイヤルしていません。"},
        {"modem fails",
         [](JournalRoutines& r) { r.callResult = -2; },
         {find, idle, "iCallBell(7)", active},
         "error",
         "COMポートのオープンに失敗したか、モデムが応答しませんでした。"},
        {"modem stops answering in the call",
         [](JournalRoutines& r) { r.callResult = -3; },
         {find, idle, "iCallBell(7)", active},
         "error",
         "ダイヤルトーンの送出に失敗しました。"},
        {"the call is cut short by leaving waiting",
         [](JournalRoutines& r) { r.callFailure = [&r] { r.forwardingStopped = true; }; },
         {find, idle, "iCallBell(7)", active},
         "error",
         "受信待機の中断またはプログラムの終了のため、呼び出しを途中で終了しました。"},
        {"calls are stopped: neither the line nor the modem is touched",
         [](JournalRoutines& r) { r.forwardingStopped = true; },
         {},
         "error",
         "受信待機の中断またはプログラムの終了のため、呼び出しをしていません。"},
        {"the dialer throws: the line is handed back all the same",
         [](JournalRoutines& r) { r.callFailure = [] { throw std::runtime_error("port gone"); }; },
         {find, idle, "iCallBell(7)", active},
         "error",
         "呼び出し中にエラーが発生しました（port gone）。"},
        {"monitor does not take the line back",
         [](JournalRoutines& r) { r.goActiveResult = false; },
         {find, idle, "iCallBell(7)", active},
         "error",
         "通信モニタに回線を戻せませんでした。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scenario s;
        s.receive(QStringLiteral("2026/12/11 09:30:00"), QStringLiteral("101"),
                  QStringLiteral("/recv/a.tif"));
        s.setAllRule(kPager, QStringLiteral("営業部長"));
        s.routines.bellSlots[QStringLiteral("営業部長")] = 7;
        c.arrange(s.routines);

        s.transmitFrom(0);

        EXPECT_EQ(s.actions(), QStringList{kBusy} + c.calls + QStringList{kBack});
        ASSERT_EQ(s.logLines().size(), 1);
        EXPECT_EQ(s.logLines().at(0).value(5), c.outcome);
        EXPECT_TRUE(s.logLines().at(0).value(6).contains(c.reason))
            << s.logLines().at(0).value(6).toStdString();
    }
}

// ---- one failing rule does not stop forwarding -----------------------------------------------

TEST(ReceptionForwarder, FailureInOneRuleIsLoggedAndForwardingGoesOn) {
    struct Case {
        const char* name;
        // The failing rule is the all-folders rule, while the folder row faxes 0312345678 for FAX
        // ID 101, which both receptions carry.
        ForwardingRule failingRule; // the all-folders rule; the folder rule faxes on
        std::function<void(Scenario&)> arrange;
        QStringList outcomes; // reception a: all, folder; reception b: all, folder
        QString reason;
    };
    const Case cases[] = {
        {"the engine refuses the send",
         {kFax, QStringLiteral("999")},
         [](Scenario& s) {
             s.engine.failOn = [](const QString& call, const QStringList& arguments) {
                 if (call == QStringLiteral("SendDocument") && arguments.value(2) == "999")
                     throw SuiteError("send queue is full");
             };
         },
         {"error", "ok", "error", "ok"},
         "send queue is full"},
        {"the printer errors",
         {kPrinter, QStringLiteral("Broken")},
         [](Scenario& s) {
             s.routines.printFailure = [](const QString&) {
                 throw PrintError(QStringLiteral("プリンタ Broken が印刷を受け付けませんでした"));
             };
         },
         {"error", "ok", "error", "ok"},
         "プリンタ Broken が印刷を受け付けませんでした"},
        {"a page cannot be loaded",
         {kPrinter, QStringLiteral("PrnA")},
         [](Scenario& s) {
             s.routines.printFailure = [](const QString&) {
                 throw PrintError(QStringLiteral("page 2 of a.tif cannot be loaded as a picture"));
             };
         },
         {"error", "ok", "error", "ok"},
         "page 2 of a.tif cannot be loaded"},
        {"something that is no standard exception",
         {kPrinter, QStringLiteral("PrnA")},
         [](Scenario& s) { s.routines.printFailure = [](const QString&) { throw 42; }; },
         {"error", "ok", "error", "ok"},
         "原因不明のエラーが発生しました。"},
        {"the monitor link fails",
         {kPager, QStringLiteral("営業部長")},
         [](Scenario& s) { s.routines.goIdleResult = false; },
         {"error", "ok", "error", "ok"},
         "通信モニタが回線を空けなかったため、ダイヤルしていません。"},
        {"the document control fails on one document",
         {kPrinter, QStringLiteral("PrnA")},
         [](Scenario& s) {
             // A document failure hits both rules of reception a and neither rule of b, so the
             // outcomes are error, error, ok, ok.
             s.document.failOn = [](const QString& document) {
                 if (document == QStringLiteral("/recv/a.tif"))
                     throw SuiteError("a.tif: not a TIFF file");
             };
         },
         {"error", "error", "ok", "ok"},
         "not a TIFF file"},
        {"the engine refuses the send for good",
         {kFax, QStringLiteral("999")},
         [](Scenario& s) {
             // A failure marked Permanent gives "given-up" instead of "error".
             s.engine.failOn = [](const QString& call, const QStringList& arguments) {
                 if (call == QStringLiteral("SendDocument") && arguments.value(2) == "999")
                     throw SuiteError("no such route", SuiteError::Permanence::Permanent);
             };
         },
         {"given-up", "ok", "given-up", "ok"},
         "no such route"},
        {"the engine answers the send with a failure code",
         {kFax, QStringLiteral("0312345678")},
         [](Scenario& s) { s.engine.sendResult = -5; },
         {"error", "error", "error", "error"},
         "FAXエンジンが送信を受け付けませんでした（結果 -5）。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scenario s;
        s.window.level = 1;
        s.receiveAAndB();
        s.setAllRule(c.failingRule.strPort, c.failingRule.strAdr);
        s.addFolder(QStringLiteral("101"), kFax, QStringLiteral("0312345678"));
        c.arrange(s);

        // Both receptions are walked however their rules end, so the walk still reaches index 2.
        EXPECT_EQ(s.transmitFrom(0), 2);

        EXPECT_EQ(s.outcomes(), c.outcomes);
        const QVector<QStringList> lines = s.logLines();
        for (int i = 0; i < lines.size(); ++i) {
            if (lines.at(i).value(5) == QStringLiteral("error")) {
                EXPECT_TRUE(lines.at(i).value(6).contains(c.reason))
                    << i << ": " << lines.at(i).value(6).toStdString();
            }
        }
        // Only the folder rule's sends, picked out by FAX ID 101 and its number, are checked
        // against the outcomes.
        QStringList sentDocuments;
        for (const QString& call : s.actions()) {
            if (call.startsWith(QStringLiteral("SendDocument(転送:101")) &&
                call.contains(QStringLiteral("|0312345678|")))
                sentDocuments.append(call.section(QLatin1Char('|'), 1, 1));
        }
        QStringList expectedSent;
        if (c.outcomes.at(1) == QStringLiteral("ok"))
            expectedSent << QStringLiteral("/recv/a.tif");
        if (c.outcomes.at(3) == QStringLiteral("ok"))
            expectedSent << QStringLiteral("/recv/b.tif");
        // A send answered with a failure code reached the engine all the same.
        if (s.engine.sendResult == 0) {
            EXPECT_EQ(sentDocuments, expectedSent);
        }
        EXPECT_EQ(s.window.title, kWaitingTitle);
        // Every busy title is matched by a return to waiting, whatever failed.
        EXPECT_EQ(s.actions().count(kBusy), s.actions().count(kBack));
        // The mark reaches b's time even where b's rules failed.
        EXPECT_EQ(s.window.lastRxTime, QStringLiteral("2026/12/11 09:31:00"));
    }
}

// An entry that cannot be read for now ends the walk before it, logged once however many polls
// meet it, and is forwarded once it reads again; one that can never be read is given up and
// holds up nothing behind it.
TEST(ReceptionForwarder, EntryThatCannotBeReadIsLoggedOnceAndForwardedWhenItReadsAgain) {
    struct Case {
        const char* name;
        QString call;
        QString index;
        SuiteError::Permanence permanence;
        int walkEndsAt;
        QStringList outcomesWhileFailing;
        QStringList sentWhileFailing;
        QStringList sentInTheEnd;
    };
    // A Temporary failure ends the walk at the unreadable entry. Polling from there again returns
    // the same index and logs nothing new. A Permanent failure gives the entry up, and the walk
    // passes it and ends at 2.
    const Case cases[] = {
        {"the log cannot be read at the second entry",
         "SelectEntry",
         "1",
         SuiteError::Permanence::Temporary,
         1,
         {"ok", "error"},
         {"/recv/a.tif"},
         {"/recv/a.tif", "/recv/b.tif"}},
        {"the first entry's time cannot be read for now",
         "EntryTime",
         "0",
         SuiteError::Permanence::Temporary,
         0,
         {"error"},
         {},
         {"/recv/a.tif", "/recv/b.tif"}},
        {"the first entry's document can never be read",
         "EntryDocument",
         "0",
         SuiteError::Permanence::Permanent,
         2,
         {"given-up", "ok"},
         {"/recv/b.tif"},
         {"/recv/b.tif"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scenario s;
        s.window.level = 1;
        s.receiveAAndB();
        s.setAllRule(kFax, QStringLiteral("0312345678"));
        // c is captured by reference, so this throws only for the case's call and entry index,
        // with the case's permanence.
        s.engine.failOn = [&c](const QString& call, const QStringList& arguments) {
            if (call == c.call && arguments.value(0) == c.index)
                throw SuiteError("cannot read Log/recv.log", c.permanence);
        };
        // The first '|' field of each recorded send is its document.
        const auto sentDocuments = [&s] {
            QStringList documents;
            for (const QString& sent : s.sends())
                documents << sent.section(QLatin1Char('|'), 0, 0);
            return documents;
        };

        EXPECT_EQ(s.transmitFrom(0), c.walkEndsAt);
        // A second poll from where the first stopped must end at the same index without adding a
        // log line, which the outcomes check next.
        EXPECT_EQ(s.transmitFrom(c.walkEndsAt), c.walkEndsAt);

        EXPECT_EQ(s.outcomes(), c.outcomesWhileFailing);
        EXPECT_TRUE(s.logField(6).join(' ').contains(QStringLiteral("cannot read Log/recv.log")));
        EXPECT_EQ(sentDocuments(), c.sentWhileFailing);

        // With reads working again, the walk resumes from the saved index; in the permanent case
        // nothing is left to send.
        s.engine.failOn = nullptr;
        s.transmitFrom(c.walkEndsAt);
        EXPECT_EQ(sentDocuments(), c.sentInTheEnd);
    }
}

TEST(ReceptionForwarder, WalkStartedFromItsOwnEventsForwardsNothingTwice) {
    Scenario s;
    s.window.level = 1;
    s.receiveAAndB();
    s.setAllRule(kFax, QStringLiteral("0312345678"));
    int nestedEndedAt = -1;
    // A walk started from the window's events while a walk runs returns at once and leaves its
    // index at 0, so nothing is sent twice.
    s.window.onEvents = [&] {
        int lptr = 0;
        // INS_Transmit takes the index by reference and leaves in it where the walk ended.
        s.forwarder->INS_Transmit(lptr);
        nestedEndedAt = lptr;
    };

    s.transmitFrom(0);

    EXPECT_EQ(nestedEndedAt, 0);
    EXPECT_EQ(s.actions().filter(QStringLiteral("SendDocument")).size(), 2);

    // The next walk is not blocked by the one that ended.
    s.window.onEvents = nullptr;
    s.receive(QStringLiteral("2026/12/11 09:32:00"), QStringLiteral("101"),
              QStringLiteral("/recv/c.tif"));
    // Once the outer walk has ended, a later walk from index 2 runs normally and reaches the new
    // entry.
    EXPECT_EQ(s.transmitFrom(2), 3);
    EXPECT_EQ(s.actions().filter(QStringLiteral("SendDocument")).size(), 3);
}

} // namespace
