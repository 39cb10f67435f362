#include "FakeFaxEngine.h"
#include "FixedClock.h"
#include "ForwardingRecord.h"
#include "MemoryRecordStore.h"
#include "ReceptionScan.h"
#include "ReceptionWaiting.h"

#include <gtest/gtest.h>

namespace {

// The window as the cycle sees it: records the icon frames, the hand-over to forwarding and the
// retry runs. Its forwarding makes every entry from the given one on known, as forwarding does.
class RecordingWindow : public WaitingWindow {
public:
    RecordingWindow(FakeFaxEngine& engine, ForwardingRecord& record)
        : engine_(engine), record_(record) {}

    bool minimized = false;
    int imageCount = 29;
    QVector<int> images;
    QVector<int> transmitted;
    int retryRuns = 0;
    std::function<void()> onLetEventsRun;
    std::function<void(int)> onTransmit;
    std::function<void()> onRetries;

    bool isWindowMinimized() const override { return minimized; }
    void showStatusImage(int image) override { images.append(image); }
    int statusImageCount() const override { return imageCount; }
    void letEventsRun() override {
        if (onLetEventsRun)
            onLetEventsRun();
    }
    void INS_Transmit(int index) override {
        transmitted.append(index);
        for (int i = index; i < engine_.log.size(); ++i) {
            engine_.SelectEntry(i);
            record_.marks().addKnown(engine_.EntryKey(),
                                     *ReceptionMarks::secondsOf(engine_.log.at(i).time));
        }
        if (onTransmit)
            onTransmit(index);
    }
    void runDueRetries() override {
        ++retryRuns;
        if (onRetries)
            onRetries();
    }
    void pollEnded() override { ++pollsEnded; }
    void pollFinished(const QString& failure) override { pollOutcomes.append(failure); }
    int pollsEnded = 0;
    QStringList pollOutcomes;

private:
    FakeFaxEngine& engine_;
    ForwardingRecord& record_;
};

class ReceptionWaitingTest : public ::testing::Test {
protected:
    // Waiting as the forwarding begins it: what the log holds now is old.
    void enter() {
        waiting.enter();
        record.startAfresh(ReceptionMarks::secondsOf(clock.now()) - ReceptionMarks::kReachSeconds);
        ReceptionScan::learnPresent(engine, record.marks(), [] {});
    }

    FakeFaxEngine engine;
    FixedClock clock;
    MemoryRecordStore store;
    ForwardingRecord record{store};
    RecordingWindow window{engine, record};
    ReceptionWaiting waiting{engine, clock, record, window};
};

FakeFaxEngine::Entry reception(const char* time, int flags = 1, int result = 0) {
    return {QString::fromLatin1(time), flags, result, QStringLiteral("ID"), QString()};
}

} // namespace

TEST_F(ReceptionWaitingTest, EnteringSetsTheMarkAndTheFirstFrame) {
    waiting.bPolling = -1;
    waiting.iPollTick = 17;
    waiting.enter();
    EXPECT_EQ(waiting.strLastRxTime, QStringLiteral("2026/04/01 09:00:00"));
    EXPECT_EQ(waiting.bPolling, 0);
    EXPECT_EQ(waiting.iPollTick, 0);
    EXPECT_EQ(window.images, QVector<int>{2});
    EXPECT_EQ(waiting.lIconIndex, 3);
    waiting.leave();
    EXPECT_EQ(window.images.last(), 1);
    EXPECT_EQ(waiting.lIconIndex, -1);
}

// The poll hands the oldest new reception to forwarding; what the log held when waiting began is
// not new, however its time compares with the mark.
TEST_F(ReceptionWaitingTest, PollHandsTheOldestNewReceptionToForwarding) {
    engine.log = {reception("2026/04/01 08:00:00"), reception("2026/04/01 09:00:00")};
    enter();
    waiting.INS_PollRxStatus();
    EXPECT_TRUE(window.transmitted.isEmpty());

    engine.log.append(reception("2026/04/01 09:00:00"));
    engine.log.append(reception("2026/04/01 09:00:00", 0));
    engine.log.append(reception("2026/04/01 08:59:59"));
    waiting.INS_PollRxStatus();
    EXPECT_EQ(window.transmitted, QVector<int>{2});
    EXPECT_EQ(waiting.bPolling, 0);

    // Once a poll has found nothing new, the next looks no further than the log's two ends.
    waiting.INS_PollRxStatus();
    engine.selected.clear();
    waiting.INS_PollRxStatus();
    EXPECT_EQ(window.transmitted, QVector<int>{2});
    EXPECT_EQ(engine.selected, (QVector<int>{4, 0}));
}

TEST_F(ReceptionWaitingTest, PollBeforeWaitingWasEverEnteredForwardsNothing) {
    engine.log = {reception("2026/04/01 10:00:00")};
    record.startAfresh(0); // a record left by an earlier run
    waiting.INS_PollRxStatus();
    EXPECT_TRUE(window.transmitted.isEmpty());
    EXPECT_EQ(waiting.bPolling, 0);
}

// An engine event or a timed poll arriving while a poll runs does not start a second one; the
// running poll looks once more when it is done, so a reception logged meanwhile is not left for
// the next timed poll.
TEST_F(ReceptionWaitingTest, NestedPollIsDeferredUntilTheRunningOneEnds) {
    enter();
    engine.log = {reception("2026/04/01 09:01:00"), reception("2026/04/01 09:02:00")};
    const int callsBefore = engine.entryCountCalls;
    bool eventArrived = false;
    window.onTransmit = [&](int) {
        if (eventArrived)
            return;
        eventArrived = true;
        engine.log.append(reception("2026/04/01 09:03:00"));
        waiting.INS_PollRxStatus();
        EXPECT_EQ(engine.entryCountCalls, callsBefore + 1);
    };
    window.onLetEventsRun = [&] { waiting.INS_PollRxStatus(); };
    waiting.INS_PollRxStatus();
    EXPECT_EQ(window.transmitted, (QVector<int>{0, 2}));
    EXPECT_EQ(waiting.bPolling, 0);
    EXPECT_EQ(window.pollsEnded, 1); // the nested ones never began
    // The next poll runs normally once the first one is over.
    window.onLetEventsRun = nullptr;
    const int calls = engine.entryCountCalls;
    waiting.INS_PollRxStatus();
    EXPECT_EQ(engine.entryCountCalls, calls + 1);
}

TEST_F(ReceptionWaitingTest, EngineFailureEndsOnlyThatPoll) {
    enter();
    engine.log = {reception("2026/04/01 09:01:00")};
    for (const char* failing : {"EntryCount", "SelectEntry", "EntryTime", "EntryKey"}) {
        SCOPED_TRACE(failing);
        engine.onCall = [&](const QString& call) {
            if (call == QLatin1String(failing))
                throw SuiteError("reception log unreadable");
        };
        EXPECT_NO_THROW(waiting.INS_PollRxStatus());
        EXPECT_EQ(waiting.bPolling, 0);
        EXPECT_TRUE(window.transmitted.isEmpty());
        // The window hears why, so the forwarding log can say it.
        EXPECT_EQ(window.pollOutcomes.value(window.pollOutcomes.size() - 1),
                  QStringLiteral("reception log unreadable"));
    }
    engine.onCall = nullptr;
    waiting.INS_PollRxStatus();
    EXPECT_EQ(window.transmitted, QVector<int>{0});
    EXPECT_EQ(window.pollOutcomes.last(), QString());
}

TEST_F(ReceptionWaitingTest, FailureInsideForwardingEndsOnlyThatPoll) {
    enter();
    engine.log = {reception("2026/04/01 09:01:00")};
    window.onTransmit = [](int) { throw SuiteError("document control failed"); };
    EXPECT_NO_THROW(waiting.INS_PollRxStatus());
    EXPECT_EQ(waiting.bPolling, 0);
    EXPECT_EQ(window.pollsEnded, 1);
    window.onTransmit = nullptr;
    engine.log.append(reception("2026/04/01 09:02:00"));
    waiting.INS_PollRxStatus();
    EXPECT_EQ(window.transmitted, (QVector<int>{0, 1}));
}

// Retries run at every tick between polls, never inside one; a poll asked for while they run
// follows them.
TEST_F(ReceptionWaitingTest, RetriesRunBetweenPolls) {
    enter();
    waiting.TimerIDLE_Timer();
    EXPECT_EQ(window.retryRuns, 1);

    waiting.bPolling = -1; // a tick from inside a running poll
    waiting.TimerIDLE_Timer();
    EXPECT_EQ(window.retryRuns, 1);
    waiting.bPolling = 0;

    engine.log = {reception("2026/04/01 09:01:00")};
    window.onRetries = [&] {
        EXPECT_EQ(waiting.bPolling, -1);
        waiting.INS_PollRxStatus();
        EXPECT_TRUE(window.transmitted.isEmpty());
    };
    waiting.TimerIDLE_Timer();
    EXPECT_EQ(window.retryRuns, 2);
    EXPECT_EQ(window.transmitted, QVector<int>{0});
    EXPECT_EQ(waiting.bPolling, 0);
}

// Forwarding asked for by hand (from the history) runs as a poll does, holding bPolling; asked
// for inside a poll or a retry run, it waits for its end; an engine event during it polls after.
TEST_F(ReceptionWaitingTest, ForwardingByHandRunsBetweenPollsAndRetries) {
    enter();
    QStringList order;
    const auto byHand = [&](const QString& name) {
        waiting.runByHand([&, name] {
            EXPECT_EQ(waiting.bPolling, -1);
            order << name;
        });
    };
    byHand(QStringLiteral("idle"));
    EXPECT_EQ(order, QStringList{"idle"});
    EXPECT_EQ(waiting.bPolling, 0);

    engine.log = {reception("2026/04/01 09:01:00")};
    window.onTransmit = [&](int) {
        byHand(QStringLiteral("asked during a poll"));
        order << QStringLiteral("poll");
    };
    waiting.INS_PollRxStatus();
    window.onRetries = [&] {
        byHand(QStringLiteral("asked during retries"));
        order << QStringLiteral("retries");
    };
    waiting.TimerIDLE_Timer();
    EXPECT_EQ(order, (QStringList{"idle", "poll", "asked during a poll", "retries",
                                  "asked during retries"}));

    window.onRetries = nullptr;
    engine.log.append(reception("2026/04/01 09:02:00"));
    waiting.runByHand([&] { waiting.INS_PollRxStatus(); });
    EXPECT_EQ(window.transmitted, (QVector<int>{0, 1}));
    EXPECT_EQ(waiting.bPolling, 0);
}

TEST_F(ReceptionWaitingTest, TicksPollEveryThirtySecondsAndAnimateEverySecond) {
    engine.log = {};
    waiting.enter();
    window.images.clear();
    for (int tick = 1; tick <= 120; ++tick) {
        waiting.TimerIDLE_Timer();
        EXPECT_EQ(engine.entryCountCalls, tick / 60) << tick;
    }
    // Sixty frames from 3 on: 3 .. 29 (27 frames), 2 .. 29 (28), then 2 .. 6.
    ASSERT_EQ(window.images.size(), 60);
    QVector<int> expected;
    int frame = 3;
    for (int i = 0; i < 60; ++i) {
        expected.append(frame);
        frame = frame == 29 ? 2 : frame + 1;
    }
    EXPECT_EQ(window.images, expected);
    EXPECT_EQ(window.images.at(26), 29);
    EXPECT_EQ(window.images.at(27), 2);
}

TEST_F(ReceptionWaitingTest, MinimizedWindowKeepsItsFrameWhilePollingGoesOn) {
    waiting.enter();
    window.images.clear();
    window.minimized = true;
    for (int tick = 0; tick < 60; ++tick)
        waiting.TimerIDLE_Timer();
    EXPECT_TRUE(window.images.isEmpty());
    EXPECT_EQ(engine.entryCountCalls, 1);
    window.minimized = false;
    waiting.TimerIDLE_Timer();
    waiting.TimerIDLE_Timer();
    EXPECT_EQ(window.images, QVector<int>{3});
}

TEST_F(ReceptionWaitingTest, AdvancingTheIconNeedsWaitingAndImages) {
    waiting.INS_ChangeIcon(1); // idle: lIconIndex is -1
    EXPECT_TRUE(window.images.isEmpty());
    waiting.INS_ChangeIcon(0);
    window.imageCount = 0;
    waiting.INS_ChangeIcon(1);
    EXPECT_EQ(window.images, QVector<int>{2});
    waiting.INS_ChangeIcon(7); // any other value shows the idle image
    EXPECT_EQ(window.images.last(), 1);
    EXPECT_EQ(waiting.lIconIndex, -1);
}
