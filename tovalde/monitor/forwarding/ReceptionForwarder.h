#pragma once

#include "ForwardingLog.h"
#include "ForwardingRecord.h"
#include "ForwardingRuleStore.h"
#include "PrintReport.h"
#include "Reception.h"
#include "RetrySchedule.h"

#include <QSet>
#include <QString>

#include <functional>
#include <optional>

class Clock;
class FaxDocument;
class FaxEngine;
struct ForwardedFax;

// What forwarding needs from the main window. The window implements it; tests put a double in
// its place.
class ForwardingWindow {
public:
    virtual ~ForwardingWindow() = default;
    // The rule set as the window holds it at this moment, rows in profile order.
    virtual ForwardingRuleStore ruleStore() const = 0;
    virtual int g_varEngineLevel() const = 0;
    // The text of the control the monitor link uses (LabelAddress).
    virtual QString monitorLinkText() const = 0;
    // Moves the waiting cycle's high-water mark.
    virtual void setLastRxTime(const QString& time) = 0;
    virtual QString currentTitle() const = 0;
    virtual void showTitle(const QString& title) = 0;
    virtual void letEventsRun() = 0;
};

// The routines of the other subsystems a rule calls. The window binds them to the real ones:
// the printer list and the print routine of the received-fax printer, Main::iFindBellTitle,
// Bell::iCallBell and the two monitor link routines of KMB95_DDE over its engine and link.
struct ForwardingRoutines {
    // Whether a printer with exactly this device name is installed.
    std::function<bool(const QString& strPrnName)> printerInstalled;
    // Prints the document on the printer with that device name and says what reached paper;
    // may throw.
    std::function<PrintReport(const QString& strFileName, const QString& strPrnName)> INS_PrnOut;
    // The pager entry's slot, or -1.
    std::function<int(const QString& title)> iFindBellTitle;
    // Dials the pager entry: 0 done, -1 nothing to dial, -2 port or modem failed, -3 the modem
    // stopped answering during the call.
    std::function<int(int slot)> iCallBell;
    // True while forwarding is being stopped (the program is leaving waiting or closing): a
    // pager call or a mail then is cut short, or not begun, and tried again later.
    std::function<bool()> forwardingStopped;
    // Take the monitor off the line and hand it back; false when the link failed.
    std::function<bool(const QString& linkText)> bMonitorGoIdle;
    std::function<bool(const QString& linkText)> bMonitorGoActive;
};

// Forwards new receptions by the rules: walks the reception log from the first new entry to
// its end and, for every forwardable reception forwarding has not dealt with, carries out the
// all-folders rule and every folder rule whose FAX ID matches, each try written to the
// forwarding log.
//
// Nothing is lost and nothing done twice more than once. The forwarding record notes each rule
// as soon as it has been carried out, and each reception once all its rules are, so a program
// killed at any point repeats at most the rule that was running when it comes back. A rule that
// fails is tried again by the retry schedule, from what the record keeps of the reception, until
// it succeeds or its tries are used up; a failure that cannot pass (a permanent one) is given up
// at once, and a rule that was stopped (waiting was left or the program is closing) never is.
//
// One bad reception or rule never stops forwarding: whatever fails inside a rule (the engine,
// the document, the printer, the monitor link, the pager) is written to the log with its reason
// and forwarding goes on with the next rule and the next reception.
class ReceptionForwarder {
public:
    ReceptionForwarder(FaxEngine& engine, FaxDocument& document, ForwardingRoutines routines,
                       ForwardingWindow& window, ForwardingLog& log, ForwardingRecord& record,
                       const Clock& clock);

    // The delays between tries; without one, a failed rule is given up at once.
    void setRetrySchedule(RetrySchedule schedule) { schedule_ = std::move(schedule); }

    // Waiting begins. After a period that ended without the shutdown steps (a kill, a crash, a
    // power cut) the record's marks stay: what was logged meanwhile is new and will be forwarded
    // as caught up by the next poll. Otherwise the marks start afresh at the clock's time, and
    // the receptions logged since the last period are written to the log as not forwarded.
    void beginWaiting();
    // Waiting ends by the user's or the system's wish: the next period starts afresh.
    void endWaiting();

    // Forwards from log entry Lptr to the end of the log; Lptr ends one past the last entry.
    // A call made while a walk is running (from the events it lets run) returns at once: the
    // running walk reaches the end of the log and so forwards whatever the nested one would,
    // and nothing is forwarded twice. The waiting cycle never starts a walk while retries run.
    void INS_Transmit(int& Lptr);

    // Forwards a reception by today's rules: the all-folders rule first, then every folder rule
    // whose FAX ID matches, in store order. Rules the record has as carried out for it are not
    // carried out again. Also what forwarding by hand does with a reception logged while the
    // program was not waiting; the caller makes sure no walk runs meanwhile.
    void forwardReception(const Reception& reception,
                          ForwardingLog::Note note = ForwardingLog::Note::None);

    // Carries out one rule for a reception from its recorded data, as try `tryNumber`, writes
    // the try to the log and, when it failed and may be tried again, puts the next try into the
    // record. Never throws. Run by hand (a rule sent again from the history) outside any walk,
    // it leaves the waiting cycle's mark where it is.
    void INS_TransmitExecute(const Reception& reception, const AppliedRule& rule, int tryNumber = 1,
                             ForwardingLog::Note note = ForwardingLog::Note::None);

    // Runs every retry that is due by the clock.
    void runDueRetries();

    // The rules of the set that apply to a reception with this FAX ID, in the order they run.
    static QVector<AppliedRule> rulesFor(const ForwardingRuleStore& rules, const QString& faxId);

    static const QString kTitle;
    static const QString kForwardingSuffix;

private:
    struct RuleResult;
    struct SelectedEntry;

    // The entry the engine has selected.
    SelectedEntry readSelected();
    RuleResult carryOut(const Reception& reception, const AppliedRule& applied);
    RuleResult sendDocument(const Reception& reception, const QString& strAdr,
                            const ForwardedFax& forwarded);
    RuleResult printDocument(const Reception& reception, const QString& strAdr);
    RuleResult callPager(const QString& strAdr);
    void logNotWaiting();
    void logReadFailure(const QString& what, const QString& reason, bool permanent);
    qint64 now() const;

    FaxEngine& engine_;
    FaxDocument& document_;
    ForwardingRoutines routines_;
    ForwardingWindow& window_;
    ForwardingLog& log_;
    ForwardingRecord& record_;
    const Clock& clock_;
    RetrySchedule schedule_;
    QSet<QString> catchingUp_; // keys of receptions logged while the program was down
    QString lastReadFailure_;  // logged once, not at every poll while it lasts
    bool walking_ = false;
};
