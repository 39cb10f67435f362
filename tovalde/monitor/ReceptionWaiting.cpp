#include "ReceptionWaiting.h"

#include "Clock.h"
#include "FaxEngine.h"
#include "ForwardingRecord.h"
#include "MonitorLog.h"
#include "ReceptionScan.h"
#include "VbValue.h"

namespace {

// Holds bPolling set for as long as it lives, so a failure cannot leave it set, and tells the
// window when it is cleared.
class PollingFlag {
public:
    PollingFlag(short& flag, WaitingWindow& window) : flag_(flag), window_(window) { flag_ = -1; }
    ~PollingFlag() {
        flag_ = 0;
        window_.pollEnded();
    }
    PollingFlag(const PollingFlag&) = delete;
    PollingFlag& operator=(const PollingFlag&) = delete;

private:
    short& flag_;
    WaitingWindow& window_;
};

} // namespace

ReceptionWaiting::ReceptionWaiting(FaxEngine& engine, const Clock& clock, ForwardingRecord& record,
                                   WaitingWindow& window)
    : engine_(engine), clock_(clock), record_(record), window_(window) {}

void ReceptionWaiting::enter() {
    waiting_ = true;
    strLastRxTime = VbValue::formatDateTime(clock_.now());
    bPolling = 0;
    iPollTick = 0;
    INS_ChangeIcon(0);
}

void ReceptionWaiting::leave() {
    waiting_ = false;
    INS_ChangeIcon(-1);
}

void ReceptionWaiting::TimerIDLE_Timer() {
    if (!window_.isWindowMinimized()) {
        if (++iAnimeTick >= kTicksPerFrame) {
            iAnimeTick = 0;
            INS_ChangeIcon(1);
        }
    }
    if (++iPollTick >= kTicksPerPoll) {
        iPollTick = 0;
        INS_PollRxStatus();
    }
    runDueRetries();
}

void ReceptionWaiting::INS_PollRxStatus() {
    if (bPolling) {
        pollAgain_ = true; // a poll is already running further down the call stack
        return;
    }
    {
        const PollingFlag polling(bPolling, window_);
        do {
            pollAgain_ = false;
            pollOnce();
        } while (pollAgain_);
    }
    runJobsByHand();
}

void ReceptionWaiting::runByHand(std::function<void()> job) {
    byHand_.push_back(std::move(job));
    if (!bPolling)
        runJobsByHand();
}

void ReceptionWaiting::runJobsByHand() {
    if (byHand_.empty())
        return;
    while (!byHand_.empty() && !bPolling) {
        const std::function<void()> job = std::move(byHand_.front());
        byHand_.pop_front();
        const PollingFlag polling(bPolling, window_);
        try {
            job();
        } catch (const std::exception& e) {
            qCWarning(lcMonitor) << "forwarding by hand failed:" << e.what();
        }
    }
    // An engine event that came during the job asked for a poll.
    if (pollAgain_)
        INS_PollRxStatus();
}

// One bad reception or a suite that went away must not end forwarding for good: the failure
// ends this poll only, and the next one starts afresh.
void ReceptionWaiting::pollOnce() {
    // Only a waiting period forwards. After 中断 the user has said to stop: what the engine
    // logs meanwhile stays new, the next waiting period names it as logged while not waiting,
    // and the history offers to forward it by hand.
    if (!waiting_)
        return;
    QString failure;
    try {
        const ReceptionScan::Result found =
            ReceptionScan::findNew(engine_, record_.marks(), [this] { window_.letEventsRun(); });
        if (found.first() != -1) {
            window_.INS_Transmit(found.first());
        } else if (found.complete) {
            // Nothing new anywhere: the next poll need only look past today's end of the log.
            record_.marks().position = found.seen;
            record_.marks().prune(ReceptionMarks::secondsOf(clock_.now()));
        }
    } catch (const std::exception& e) {
        qCWarning(lcMonitor) << "reception poll failed, waiting goes on:" << e.what();
        failure = QString::fromUtf8(e.what());
    }
    window_.pollFinished(failure);
}

// Retries run between polls, never inside one: both select and forward, and a close waits for
// either to end.
void ReceptionWaiting::runDueRetries() {
    if (bPolling)
        return;
    {
        const PollingFlag polling(bPolling, window_);
        window_.runDueRetries();
    }
    if (pollAgain_)
        INS_PollRxStatus();
    else
        runJobsByHand();
}

void ReceptionWaiting::INS_ChangeIcon(int sw) {
    if (sw == 0) {
        window_.showStatusImage(2);
        lIconIndex = 3;
    } else if (sw == 1) {
        if (window_.isWindowMinimized() || window_.statusImageCount() == 0 || lIconIndex < 2)
            return;
        window_.showStatusImage(static_cast<int>(lIconIndex));
        if (++lIconIndex > window_.statusImageCount())
            lIconIndex = 2;
    } else {
        window_.showStatusImage(1);
        lIconIndex = -1;
    }
}
