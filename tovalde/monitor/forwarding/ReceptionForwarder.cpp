#include "ReceptionForwarder.h"

#include "BellResult.h"
#include "Clock.h"
#include "FaxDocument.h"
#include "FaxEngine.h"
#include "ForwardingDiagnostics.h"
#include "PortEncoding.h"
#include "PrintReport.h"
#include "ReceptionScan.h"

#include <exception>

namespace {

using Outcome = ForwardingLog::Outcome;
using Note = ForwardingLog::Note;

const QString& kNone = PortEncoding::kPortNames[PortEncoding::PortNone];
const QString& kPortFax = PortEncoding::kPortNames[PortEncoding::PortFax];
const QString& kPortPrinter = PortEncoding::kPortNames[PortEncoding::PortPrinter];
const QString& kPortPager = PortEncoding::kPortNames[PortEncoding::PortPager];
const QString kSubjectPrefix = QStringLiteral("転送:");
// Why a pager call or a mail did not happen, when forwarding was stopped.
const QString kStoppedPrefix = QStringLiteral("受信待機の中断またはプログラムの終了のため、");

// What failed, and whether trying again could help.
struct Failure {
    QString reason;
    bool permanent = false;
};

// Runs `step`; what it threw, or nothing when it did not.
template <typename Step> std::optional<Failure> failureOf(Step&& step) {
    try {
        step();
        return std::nullopt;
    } catch (const SuiteError& e) {
        return Failure{QString::fromUtf8(e.what()), e.isPermanent()};
    } catch (const std::exception& e) {
        return Failure{QString::fromUtf8(e.what()), false};
    } catch (...) {
        return Failure{QStringLiteral("原因不明のエラーが発生しました。"), false};
    }
}

// Shows the forwarding title while a rule runs and puts back the title it found, however the
// rule ends.
class ForwardingTitle {
public:
    explicit ForwardingTitle(ForwardingWindow& window)
        : window_(window), remembered_(window.currentTitle()) {
        window_.showTitle(ReceptionForwarder::kTitle + ReceptionForwarder::kForwardingSuffix);
    }
    ~ForwardingTitle() { window_.showTitle(remembered_); }
    ForwardingTitle(const ForwardingTitle&) = delete;
    ForwardingTitle& operator=(const ForwardingTitle&) = delete;

private:
    ForwardingWindow& window_;
    QString remembered_;
};

// Clears the flag it was given when it goes, so a walk that fails cannot block later ones.
class WalkGuard {
public:
    explicit WalkGuard(bool& walking) : walking_(walking) { walking_ = true; }
    ~WalkGuard() { walking_ = false; }
    WalkGuard(const WalkGuard&) = delete;
    WalkGuard& operator=(const WalkGuard&) = delete;

private:
    bool& walking_;
};

// Puts the engine's route back to none however the send ends, so a route set for one rule is
// never used by a later send that sets none.
class RouteReset {
public:
    explicit RouteReset(FaxEngine& engine) : engine_(engine) {}
    ~RouteReset() {
        try {
            engine_.SetRoute(QString());
        } catch (const std::exception& e) {
            qCWarning(lcForwarding) << "cannot clear the engine's route:" << e.what();
        }
    }
    RouteReset(const RouteReset&) = delete;
    RouteReset& operator=(const RouteReset&) = delete;

private:
    FaxEngine& engine_;
};

bool hasTypeAndDestination(const ForwardingRule& rule) {
    return !rule.strPort.isEmpty() && rule.strPort != kNone && !rule.strAdr.isEmpty();
}

} // namespace

struct ReceptionForwarder::RuleResult {
    Outcome outcome = Outcome::Ok; // Ok, Skipped or Error
    QString reason;
    bool permanent = false;
    bool stopped = false; // not carried out because forwarding was stopped

    static RuleResult skipped(const QString& reason) { return {Outcome::Skipped, reason, false}; }
    static RuleResult failed(const QString& reason, bool permanent = false) {
        return {Outcome::Error, reason, permanent};
    }
    static RuleResult stoppedBecause(const QString& what) {
        return {Outcome::Error, kStoppedPrefix + what, false, true};
    }
};

struct ReceptionForwarder::SelectedEntry {
    bool forwardable = false;
    Reception reception;
    std::optional<qint64> time;
};

const QString ReceptionForwarder::kTitle = QStringLiteral("KORIMBA 自動転送");
const QString ReceptionForwarder::kForwardingSuffix = QStringLiteral(" [処理中]");

ReceptionForwarder::ReceptionForwarder(FaxEngine& engine, FaxDocument& document,
                                       ForwardingRoutines routines, ForwardingWindow& window,
                                       ForwardingLog& log, ForwardingRecord& record,
                                       const Clock& clock)
    : engine_(engine), document_(document), routines_(std::move(routines)), window_(window),
      log_(log), record_(record), clock_(clock) {}

qint64 ReceptionForwarder::now() const {
    return ReceptionMarks::secondsOf(clock_.now());
}

// ---- waiting periods ------------------------------------------------------------------------

void ReceptionForwarder::beginWaiting() {
    catchingUp_.clear();
    const auto pump = [this] { window_.letEventsRun(); };
    const bool catchUp = record_.isWaiting() && record_.marks().isStarted();
    if (catchUp) {
        if (const auto failure = failureOf([&] {
                const ReceptionScan::Result found =
                    ReceptionScan::findNew(engine_, record_.marks(), pump);
                for (int index : found.newEntries) {
                    if (engine_.SelectEntry(index) == 0)
                        catchingUp_.insert(engine_.EntryKey());
                }
            }))
            qCWarning(lcForwarding) << "cannot look for receptions to catch up:" << failure->reason;
    } else {
        if (record_.marks().isStarted())
            logNotWaiting();
        record_.startAfresh(now() - ReceptionMarks::kReachSeconds);
        if (const auto failure =
                failureOf([&] { ReceptionScan::learnPresent(engine_, record_.marks(), pump); })) {
            // Without knowing what the log holds, only what is logged from now on is new;
            // a day of old receptions must not pass for new ones.
            qCWarning(lcForwarding)
                << "cannot read the reception log at the start of waiting:" << failure->reason;
            record_.startAfresh(now());
        }
    }
    record_.setWaiting(true);
    record_.save();
}

void ReceptionForwarder::endWaiting() {
    record_.setWaiting(false);
    record_.save();
}

// A reception logged while the program was stopped is not forwarded, but it is not passed over
// in silence either: the log names it, so a person can forward it by hand.
void ReceptionForwarder::logNotWaiting() {
    const auto failure = failureOf([&] {
        const ReceptionScan::Result found =
            ReceptionScan::findNew(engine_, record_.marks(), [this] { window_.letEventsRun(); });
        for (int index : found.newEntries) {
            if (engine_.SelectEntry(index) != 0)
                continue;
            const SelectedEntry entry = readSelected();
            ForwardingLog::Entry line;
            line.faxId = entry.reception.faxId;
            line.document = entry.reception.document;
            line.outcome = Outcome::Skipped;
            line.reason = QStringLiteral("受信待機中ではない間に受信しました。");
            line.note = Note::NotWaiting;
            line.receptionKey = entry.reception.key;
            line.receptionTime = entry.reception.time;
            log_.append(line);
        }
    });
    if (failure)
        qCWarning(lcForwarding) << "cannot look for receptions logged while not waiting:"
                                << failure->reason;
}

// ---- the walk ---------------------------------------------------------------------------------

void ReceptionForwarder::INS_Transmit(int& Lptr) {
    if (walking_)
        return;
    const WalkGuard guard(walking_);
    bool reachedEnd = false;
    for (;;) {
        int selected = -1;
        if (const auto failure = failureOf([&] { selected = engine_.SelectEntry(Lptr); })) {
            // Without a selected entry nothing further can be read; the position stays before
            // it, so the next poll starts here again.
            logReadFailure(QStringLiteral("受信記録の項目 %1 を選択できませんでした").arg(Lptr),
                           failure->reason, failure->permanent);
            break;
        }
        if (selected != 0) {
            reachedEnd = true;
            break;
        }
        std::optional<SelectedEntry> entry;
        if (const auto failure = failureOf([&] { entry = readSelected(); })) {
            logReadFailure(QStringLiteral("受信記録の項目 %1 を読めませんでした").arg(Lptr),
                           failure->reason, failure->permanent);
            // One entry that can never be read must not hold up every reception after it.
            if (!failure->permanent)
                break;
        }
        if (entry && entry->forwardable &&
            record_.marks().isNew(entry->reception.key, entry->time)) {
            forwardReception(entry->reception, catchingUp_.contains(entry->reception.key)
                                                   ? Note::CaughtUp
                                                   : Note::None);
        }
        ReceptionMarks::Position& position = record_.marks().position;
        if (Lptr == 0)
            position.firstKey = entry ? entry->reception.key : QString();
        position.count = Lptr + 1;
        position.lastKey = entry ? entry->reception.key : QString();
        ++Lptr;
        window_.letEventsRun();
    }
    if (reachedEnd) {
        lastReadFailure_.clear();
        record_.marks().prune(now());
    }
    record_.save();
}

ReceptionForwarder::SelectedEntry ReceptionForwarder::readSelected() {
    SelectedEntry entry;
    entry.forwardable = ReceptionScan::isForwardable(engine_);
    entry.reception.key = engine_.EntryKey();
    if (!entry.forwardable)
        return entry;
    entry.reception.time = engine_.EntryTime();
    entry.time = ReceptionMarks::secondsOf(entry.reception.time);
    entry.reception.faxId = engine_.EntryFaxId();
    entry.reception.document = engine_.EntryDocument();
    return entry;
}

QVector<AppliedRule> ReceptionForwarder::rulesFor(const ForwardingRuleStore& rules,
                                                  const QString& faxId) {
    QString folder;
    for (const ReceiveFolderRow& row : rules.rows) {
        if (row.strFaxId == faxId) {
            folder = row.strFolder;
            break;
        }
    }
    QVector<AppliedRule> applied;
    if (rules.allRuleOn() && hasTypeAndDestination(rules.allRule))
        applied.append({AppliedRule::kAllFolders, folder, rules.allRule});
    if (rules.folderRulesOn()) {
        for (int row = 0; row < rules.rows.size(); ++row) {
            const ReceiveFolderRow& folderRow = rules.rows.at(row);
            if (folderRow.strFaxId == faxId && hasTypeAndDestination(folderRow.rule))
                applied.append({row, folderRow.strFolder, folderRow.rule});
        }
    }
    return applied;
}

void ReceptionForwarder::forwardReception(const Reception& reception, Note note) {
    // One reception is forwarded under one rule set; edits made meanwhile apply from the next.
    const QVector<AppliedRule> rules = rulesFor(window_.ruleStore(), reception.faxId);
    bool carriedOut = false;
    for (const AppliedRule& rule : rules) {
        if (record_.isRuleDone(reception.key, rule))
            continue;
        // Each rule is on record before the next begins; the last one goes on record with the
        // reception it finishes.
        if (carriedOut)
            record_.save();
        window_.letEventsRun();
        INS_TransmitExecute(reception, rule, 1, note);
        record_.markRuleDone(reception.key, rule);
        carriedOut = true;
    }
    record_.finishReception(reception.key, ReceptionMarks::secondsOf(reception.time));
    if (carriedOut)
        record_.save();
}

// ---- one rule -------------------------------------------------------------------------------

void ReceptionForwarder::INS_TransmitExecute(const Reception& reception, const AppliedRule& rule,
                                             int tryNumber, Note note) {
    // The mark follows the receptions as the walk first forwards them; a retry of an older one,
    // or one forwarded by hand from the history, must not move it back.
    if (tryNumber == 1 && walking_)
        window_.setLastRxTime(reception.time);
    RuleResult result;
    if (const auto failure = failureOf([&] { result = carryOut(reception, rule); }))
        result = RuleResult::failed(failure->reason, failure->permanent);

    ForwardingLog::Entry line;
    line.faxId = reception.faxId;
    line.document = reception.document;
    line.type = rule.rule.strPort;
    line.destination = rule.rule.strAdr;
    line.outcome = result.outcome;
    line.reason = result.reason;
    line.tryNumber = tryNumber;
    line.note = note;
    line.receptionKey = reception.key;
    line.receptionTime = reception.time;
    line.folder = rule.folder;
    if (result.outcome == Outcome::Error) {
        std::optional<qint64> delay;
        if (result.stopped)
            delay = schedule_.delayAfterStop(tryNumber);
        else if (!result.permanent)
            delay = schedule_.delayAfter(tryNumber);
        if (delay)
            record_.addRetry({now() + *delay, tryNumber + 1, reception, rule});
        else
            line.outcome = Outcome::GivenUp;
    }
    log_.append(line);
}

ReceptionForwarder::RuleResult ReceptionForwarder::carryOut(const Reception& reception,
                                                            const AppliedRule& applied) {
    const int pages = document_.PageCount(reception.document);
    if (pages <= 0) {
        const QString noPages = QStringLiteral("原稿に読めるページがありません");
        const QString why = document_.lastError();
        return RuleResult::skipped(why.isEmpty() ? noPages + QStringLiteral("。")
                                                 : noPages + QStringLiteral(": ") + why);
    }

    const ForwardingTitle title(window_);
    const ForwardingRule& rule = applied.rule;
    if (rule.strPort == kPortFax)
        return sendDocument(reception, rule.strAdr,
                            {reception.time, reception.faxId, applied.folder, pages});
    if (rule.strPort == kPortPrinter)
        return printDocument(reception, rule.strAdr);
    if (rule.strPort == kPortPager)
        return callPager(rule.strAdr);
    return RuleResult::skipped(QStringLiteral("転送の種別（%1）が不明です。").arg(rule.strPort));
}

ReceptionForwarder::RuleResult ReceptionForwarder::sendDocument(const Reception& reception,
                                                                const QString& strAdr,
                                                                const ForwardedFax& forwarded) {
    // A prompt left in a route would send to an address nobody has.
    if (strAdr.contains(PortEncoding::kMailPrompt))
        return RuleResult::failed(QStringLiteral("転送先に「%1」が残っています。"
                                                 "転送先を設定し直してください。")
                                      .arg(PortEncoding::kMailPrompt),
                                  true);
    std::optional<RouteReset> routeReset;
    if (window_.g_varEngineLevel() >= 2) {
        engine_.SetRoute(PortEncoding::INS_strGetFaxRoute_Exec(strAdr));
        routeReset.emplace(engine_);
    }
    engine_.SetForwardedFax(forwarded);
    // A send that waits for its destination (a mail) holds forwarding like a pager call does:
    // leaving waiting or closing ends it the same way.
    engine_.SetSendStop(routines_.forwardingStopped);
    int result = 0;
    try {
        result = engine_.SendDocument(kSubjectPrefix + reception.faxId, reception.document,
                                      PortEncoding::INS_strGetFaxNumber(strAdr), QString());
    } catch (const SendStopped& stopped) {
        return RuleResult::stoppedBecause(QString::fromUtf8(stopped.what()));
    }
    if (result != 0)
        return RuleResult::failed(
            QStringLiteral("FAXエンジンが送信を受け付けませんでした（結果 %1）。").arg(result));
    return {};
}

// A printer that is gone prints nothing without complaint; the log says so, so a rule naming
// a removed printer does not pass for one that printed. The print service may only be
// restarting, so it is tried again. Nor does a print with no page on paper pass; the document
// will read no better later, so that is not tried again. Pages left out are named with their
// reason.
ReceptionForwarder::RuleResult ReceptionForwarder::printDocument(const Reception& reception,
                                                                 const QString& strAdr) {
    if (!routines_.printerInstalled(strAdr))
        return RuleResult::failed(PrintReport::printerMissingReason());
    const PrintReport report = routines_.INS_PrnOut(reception.document, strAdr);
    if (!report.anythingPrinted())
        return RuleResult::failed(report.summary(), !report.printerMissing);
    return {Outcome::Ok, report.summary(), false};
}

ReceptionForwarder::RuleResult ReceptionForwarder::callPager(const QString& strAdr) {
    if (routines_.forwardingStopped())
        return RuleResult::stoppedBecause(QStringLiteral("呼び出しをしていません。"));
    const int slot = routines_.iFindBellTitle(strAdr);
    const QString linkText = window_.monitorLinkText();
    if (!routines_.bMonitorGoIdle(linkText))
        return RuleResult::failed(
            QStringLiteral("通信モニタが回線を空けなかったため、ダイヤルしていません。"));
    int result = 0;
    // Whatever becomes of the call, the monitor gets its line back: left idle it would receive
    // no more faxes.
    const auto callFailure = failureOf([&] { result = routines_.iCallBell(slot); });
    const bool stopped = routines_.forwardingStopped();
    const bool lineBack = routines_.bMonitorGoActive(linkText);

    QStringList reasons;
    bool permanent = false;
    bool cutShort = false;
    if (callFailure) {
        reasons
            << QStringLiteral("呼び出し中にエラーが発生しました（%1）。").arg(callFailure->reason);
    } else if (slot < 0) {
        reasons << QStringLiteral("このタイトルのポケベル登録がありません。");
        permanent = true;
    } else if (result == -1) {
        reasons << Bell::strGetBellResultMsg(result);
        permanent = true;
    } else if (stopped) {
        reasons << kStoppedPrefix + QStringLiteral("呼び出しを途中で終了しました。");
        cutShort = true;
    } else if (result == -2) {
        // The dialer answers -2 for a modem that stays silent as well as for a port that will
        // not open; the test call's message names only the port.
        reasons << QStringLiteral("COMポートのオープンに失敗したか、モデムが応答しませんでした。");
    } else if (result == -3) {
        reasons << Bell::strGetBellResultMsg(result);
    } else if (result != 0) {
        reasons << QStringLiteral("呼び出しに失敗しました（結果 %1）。").arg(result);
    }
    if (!lineBack)
        reasons << QStringLiteral("通信モニタに回線を戻せませんでした。");
    if (reasons.isEmpty())
        return {};
    return {Outcome::Error, reasons.join(QString()), permanent, cutShort};
}

// ---- retries ----------------------------------------------------------------------------------

void ReceptionForwarder::runDueRetries() {
    if (walking_)
        return;
    const WalkGuard guard(walking_);
    while (const auto retry = record_.takeDueRetry(now())) {
        window_.letEventsRun();
        INS_TransmitExecute(retry->reception, retry->rule, retry->tryNumber);
        record_.save();
    }
}

// ---- failures outside a rule -----------------------------------------------------------------

void ReceptionForwarder::logReadFailure(const QString& what, const QString& reason,
                                        bool permanent) {
    const QString text = what + QStringLiteral(": ") + reason;
    if (text == lastReadFailure_)
        return;
    lastReadFailure_ = text;
    ForwardingLog::Entry entry;
    entry.outcome = permanent ? Outcome::GivenUp : Outcome::Error;
    entry.reason = text;
    log_.append(entry);
}
