#pragma once

#include "FaxDocument.h"
#include "FaxEngine.h"
#include "FixedClock.h"
#include "ForwardingLog.h"
#include "ForwardingRecord.h"
#include "MemoryRecordStore.h"
#include "ReceptionForwarder.h"
#include "ReceptionScan.h"
#include "TabRecord.h"
#include "TestEnvironment.h"

#include <QFile>
#include <QMap>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>

// What the doubles were asked to do, in order, one text a call ("SendDocument(転送:ABC|...)").
// Reads are not recorded, only calls that act.
using Journal = QStringList;

// The fax engine with its reception log in memory. `failOn` may throw to fail any call by name.
class JournalEngine : public FaxEngine {
public:
    struct Reception {
        QString time;
        QString faxId;
        QString document;
        int flags = 1;
        int result = 0;
        QString key = {}; // the document when empty: tests give each reception its own
    };

    explicit JournalEngine(Journal& journal) : journal_(journal) {}

    QVector<Reception> log;
    std::function<void(const QString& call, const QStringList& arguments)> failOn;
    QVector<int> selections; // every index selected, in order

    int EngineLevel() override { return 2; }
    int EntryCount() override { return int(log.size()); }
    int SelectEntry(int index) override {
        check(QStringLiteral("SelectEntry"), {QString::number(index)});
        selections.append(index);
        if (index < 0 || index >= log.size())
            return -1;
        selected_ = index;
        return 0;
    }
    int EntryFlags() override { return selected(QStringLiteral("EntryFlags")).flags; }
    int EntryResult() override { return selected(QStringLiteral("EntryResult")).result; }
    QString EntryTime() override { return selected(QStringLiteral("EntryTime")).time; }
    QString EntryFaxId() override { return selected(QStringLiteral("EntryFaxId")).faxId; }
    QString EntryDocument() override { return selected(QStringLiteral("EntryDocument")).document; }
    QString EntryKey() override {
        const Reception& r = selected(QStringLiteral("EntryKey"));
        return r.key.isEmpty() ? r.document : r.key;
    }
    void SetRoute(const QString& route) override { act(QStringLiteral("SetRoute"), {route}); }
    // Kept apart from the journal: "time|FAX ID|folder|pages" of each description.
    QStringList forwardedFaxes;
    void SetForwardedFax(const ForwardedFax& fax) override {
        forwardedFaxes.append(QStringLiteral("%1|%2|%3|%4")
                                  .arg(fax.receivedAt, fax.faxId, fax.folderName)
                                  .arg(fax.pageCount));
    }
    int SendDocument(const QString& subject, const QString& document,
                     const QString& numberOrAddress, const QString& extra) override {
        act(QStringLiteral("SendDocument"), {subject, document, numberOrAddress, extra});
        return sendResult;
    }
    int sendResult = 0;
    int SetAutoReceive(int) override { return 0; }
    int StartMonitor(int) override { return 0; }
    void CloseManager() override {}
    int MonitorState() override { return 0; }

private:
    void check(const QString& call, const QStringList& arguments) {
        if (failOn)
            failOn(call, arguments);
    }
    void act(const QString& call, const QStringList& arguments) {
        check(call, arguments);
        journal_.append(call + '(' + arguments.join('|') + ')');
    }
    // A read's arguments are the index of the selected entry.
    const Reception& selected(const QString& call) {
        check(call, {QString::number(selected_)});
        return log.at(selected_);
    }

    Journal& journal_;
    int selected_ = -1;
};

// Page counts by document; a document not listed has one page. `error` is what lastError() says.
class PagesDocument : public FaxDocument {
public:
    QMap<QString, int> pages;
    std::function<void(const QString& document)> failOn;
    QString error;

    int PageCount(const QString& document) override {
        if (failOn)
            failOn(document);
        return pages.value(document, 1);
    }
    long SavePageImage(const QString&, const QString&, int) override { return 1; }
    PageGeometry PageInfo(const QString&, int) override { return {}; }
    QString lastError() const override { return error; }
};

// The main window's side: the rule set, the mark, the title (every change journalled as
// "title(...)") and the event pump, which runs `onEvents` when set.
class JournalWindow : public ForwardingWindow {
public:
    explicit JournalWindow(Journal& journal) : journal_(journal) {}

    ForwardingRuleStore rules;
    int level = 2;
    QString linkText = QStringLiteral("link label");
    QString lastRxTime = QStringLiteral("mark as found");
    QString title = QStringLiteral("KORIMBA 自動転送 [待機中]");
    std::function<void()> onEvents;

    ForwardingRuleStore ruleStore() const override { return rules; }
    int g_varEngineLevel() const override { return level; }
    QString monitorLinkText() const override { return linkText; }
    void setLastRxTime(const QString& time) override { lastRxTime = time; }
    QString currentTitle() const override { return title; }
    void showTitle(const QString& newTitle) override {
        title = newTitle;
        journal_.append(QStringLiteral("title(%1)").arg(newTitle));
    }
    void letEventsRun() override {
        if (onEvents)
            onEvents();
    }

private:
    Journal& journal_;
};

// The routines of printing, the pager and the monitor link, journalled. Their results and
// failures are set per test.
struct JournalRoutines {
    static PrintReport everyPagePrinted() {
        PrintReport report;
        report.pagesPrinted = 1;
        return report;
    }

    explicit JournalRoutines(Journal& journal) : journal(journal) {}

    Journal& journal;
    QStringList missingPrinters;  // every other printer is installed
    QMap<QString, int> bellSlots; // title -> slot; others -1
    int callResult = 0;
    bool goIdleResult = true;
    bool goActiveResult = true;
    bool forwardingStopped = false;
    std::function<void(const QString& printer)> printFailure;
    PrintReport printReport = everyPagePrinted();
    std::function<void()> callFailure;

    ForwardingRoutines routines() {
        ForwardingRoutines r;
        r.printerInstalled = [this](const QString& printer) {
            return !missingPrinters.contains(printer);
        };
        r.INS_PrnOut = [this](const QString& document, const QString& printer) {
            journal.append(QStringLiteral("INS_PrnOut(%1|%2)").arg(document, printer));
            if (printFailure)
                printFailure(printer);
            return printReport;
        };
        r.iFindBellTitle = [this](const QString& title) {
            journal.append(QStringLiteral("iFindBellTitle(%1)").arg(title));
            return bellSlots.value(title, -1);
        };
        r.iCallBell = [this](int slot) {
            journal.append(QStringLiteral("iCallBell(%1)").arg(slot));
            if (callFailure)
                callFailure();
            return callResult;
        };
        r.forwardingStopped = [this] { return forwardingStopped; };
        r.bMonitorGoIdle = [this](const QString& link) {
            journal.append(QStringLiteral("bMonitorGoIdle(%1)").arg(link));
            return goIdleResult;
        };
        r.bMonitorGoActive = [this](const QString& link) {
            journal.append(QStringLiteral("bMonitorGoActive(%1)").arg(link));
            return goActiveResult;
        };
        return r;
    }
};

// One main window with its engine, document control, routines, a forwarding log in a private
// directory, a record in memory and a clock; the journal holds every acting call in order.
// Unless the program is to start as one that never waited, the marks start at midnight of the
// test's day, so every reception the tests log is new. One failed try is retried a minute later
// unless a test sets another schedule.
struct ForwardingScenario {
    static inline const QString kFax = QStringLiteral("FAXまたはメールに転送");
    static inline const QString kPrinter = QStringLiteral("プリンタで印刷");
    static inline const QString kPager = QStringLiteral("ポケベル呼出し");

    enum class Start { MarksAtMidnight, NeverWaited };

    explicit ForwardingScenario(Start start = Start::MarksAtMidnight) {
        if (start == Start::MarksAtMidnight)
            record.startAfresh(
                ReceptionMarks::secondsOf(QDateTime(QDate(2026, 12, 11), QTime(0, 0))));
        forwarder->setRetrySchedule(RetrySchedule({60}));
    }

    TestEnvironment environment;
    Journal journal;
    JournalEngine engine{journal};
    PagesDocument document;
    JournalWindow window{journal};
    JournalRoutines routines{journal};
    FixedClock clock{QDateTime(QDate(2026, 12, 11), QTime(9, 30, 5))};
    ForwardingLog log{environment.root() + QStringLiteral("/forwarding.log"),
                      ForwardingLog::kDefaultLimitBytes, [this] { return clock.time; }};
    MemoryRecordStore store;
    ForwardingRecord record{store};
    std::unique_ptr<ReceptionForwarder> forwarder = makeForwarder();

    std::unique_ptr<ReceptionForwarder> makeForwarder() {
        return std::make_unique<ReceptionForwarder>(engine, document, routines.routines(), window,
                                                    log, record, clock);
    }

    void receive(const QString& time, const QString& faxId, const QString& doc, int flags = 1,
                 int result = 0) {
        engine.log.append({time, faxId, doc, flags, result});
    }
    // Two receptions into folder 101: /recv/a.tif at 09:30:00, /recv/b.tif at 09:31:00.
    void receiveAAndB() {
        receive(QStringLiteral("2026/12/11 09:30:00"), QStringLiteral("101"),
                QStringLiteral("/recv/a.tif"));
        receive(QStringLiteral("2026/12/11 09:31:00"), QStringLiteral("101"),
                QStringLiteral("/recv/b.tif"));
    }
    // What a poll of the waiting cycle does: look for the first new reception and walk from it.
    void poll() {
        const ReceptionScan::Result found =
            ReceptionScan::findNew(engine, record.marks(), [this] { window.letEventsRun(); });
        if (found.first() != -1)
            transmitFrom(found.first());
        else if (found.complete)
            record.marks().position = found.seen;
    }
    void setAllRule(const QString& port, const QString& adr) {
        window.rules.allSwitch = 1;
        window.rules.allRule = {port, adr};
    }
    void addFolder(const QString& faxId, const QString& port, const QString& adr,
                   const QString& folder = QStringLiteral("受信フォルダ")) {
        window.rules.folderSwitch = 1;
        ReceiveFolderRow row;
        row.strFaxId = faxId;
        row.strFolder = folder;
        row.rule = {port, adr};
        window.rules.rows.append(row);
    }
    // Walks from `index`; the index the walk ended at.
    int transmitFrom(int index) {
        int lptr = index;
        forwarder->INS_Transmit(lptr);
        return lptr;
    }
    // The journal without the selection of log entries.
    QStringList actions() const {
        QStringList acting;
        for (const QString& call : journal) {
            if (!call.startsWith(QStringLiteral("SelectEntry")))
                acting.append(call);
        }
        return acting;
    }
    // "document|number" of every send, in order.
    QStringList sends() const {
        QStringList sent;
        for (const QString& call : journal) {
            if (call.startsWith(QStringLiteral("SendDocument(")))
                sent.append(call.section(QLatin1Char('|'), 1, 2));
        }
        return sent;
    }
    QVector<QStringList> logLines() const {
        QFile file(log.path());
        QVector<QStringList> lines;
        if (!file.open(QIODevice::ReadOnly))
            return lines;
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (!line.isEmpty())
                lines.append(TabRecord::decodeRecord(line).value_or(QStringList{"<undecodable>"}));
        }
        return lines;
    }
    // One field of every log line: 5 outcome, 6 reason, 7 try, 8 note.
    QStringList logField(int field) const {
        QStringList result;
        for (const QStringList& line : logLines())
            result.append(line.value(field));
        return result;
    }
    QStringList outcomes() const { return logField(5); }
};
