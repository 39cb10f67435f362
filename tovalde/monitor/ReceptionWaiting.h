#pragma once

#include <QString>

#include <deque>
#include <functional>

class Clock;
class FaxEngine;
class ForwardingRecord;

// What the waiting cycle needs from the main window.
class WaitingWindow {
public:
    virtual ~WaitingWindow() = default;
    virtual bool isWindowMinimized() const = 0;
    // Shows image `image` (1-based) of the status icon's image list.
    virtual void showStatusImage(int image) = 0;
    virtual int statusImageCount() const = 0;
    virtual void letEventsRun() = 0;
    // Forwarding from log entry `index` on.
    virtual void INS_Transmit(int index) = 0;
    // Tries again the failed rules whose time has come.
    virtual void runDueRetries() = 0;
    // The outermost poll or retry run has ended.
    virtual void pollEnded() = 0;
    // How a poll ended: empty when it could read the log, else why it could not.
    virtual void pollFinished(const QString& failure) = 0;
};

// The reception-waiting cycle: the icon animation, the timed and the event-driven polls of the
// reception log, and the high-water mark. The tick and the poll are plain methods; the window's
// timer and the engine's event only call them.
//
// What is new is decided by the forwarding record's marks, not by the mark's time: receptions
// of the same second as one already handled are new too.
class ReceptionWaiting {
public:
    ReceptionWaiting(FaxEngine& engine, const Clock& clock, ForwardingRecord& record,
                     WaitingWindow& window);

    // Puts the mark at the current time and shows the first waiting frame; polls forward from
    // now on.
    void enter();
    // Shows the idle image; polls forward nothing until the next enter().
    void leave();

    // Also runs the retries that are due, between polls.
    void TimerIDLE_Timer();
    // A poll asked for while one runs (an engine event inside forwarding) is not lost: the
    // running poll looks at the log once more when it is done.
    void INS_PollRxStatus();
    void INS_ChangeIcon(int sw);

    // Forwarding asked for by hand (from the history): it runs as a poll does, holding
    // bPolling, so no poll or retry runs under it and a close waits for it. Asked for while a
    // poll or a retry runs, it runs when that ends.
    void runByHand(std::function<void()> job);

    static constexpr int kTicksPerPoll = 60;
    static constexpr int kTicksPerFrame = 2;

    QString strLastRxTime; // the newest reception forwarded; set when waiting begins
    short bPolling = 0;    // -1 while a poll (or a retry) runs
    short iPollTick = 0;
    short iAnimeTick = 0;
    long lIconIndex = -1;

private:
    void pollOnce();
    void runDueRetries();
    void runJobsByHand();

    FaxEngine& engine_;
    const Clock& clock_;
    ForwardingRecord& record_;
    WaitingWindow& window_;
    bool waiting_ = false; // between enter() and leave(): only then do polls forward
    bool pollAgain_ = false;
    std::deque<std::function<void()>> byHand_;
};
