#pragma once

#include "ReceptionMarks.h"

#include <QVector>

#include <functional>

class FaxEngine;

// Looking through the engine's reception log with the marks. Both routines go from the newest
// entry backwards, select entries in the engine (the selection is theirs afterwards) and let
// window events run after each entry. Engine failures pass to the caller.
namespace ReceptionScan {

using EventPump = std::function<void()>;

struct Result {
    // The forwardable receptions the marks do not know, oldest first, by log index.
    QVector<int> newEntries;
    // Where the log stood: its entry count and the key of its newest entry.
    ReceptionMarks::Position seen;
    // False when the log shrank under the scan: then not every entry down to where it ended
    // was looked at.
    bool complete = true;

    int first() const { return newEntries.isEmpty() ? -1 : newEntries.first(); }
};

// Whether the entry the engine has selected is a reception forwarding acts on: one the engine
// lets be forwarded (flag bit 0) that was received without error.
bool isForwardable(FaxEngine& engine);

// The new receptions. Entries that are not forwardable, or whose time is no date, are passed
// over without ending the scan; it ends below the marks' position while the entry there is
// still the one the marks remember, else at the first forwardable entry older than the horizon.
Result findNew(FaxEngine& engine, const ReceptionMarks& marks, const EventPump& letEventsRun);

// Makes everything the log holds within the marks' reach known, and the log's end the position:
// what was logged before waiting began is not new.
void learnPresent(FaxEngine& engine, ReceptionMarks& marks, const EventPump& letEventsRun);

} // namespace ReceptionScan
