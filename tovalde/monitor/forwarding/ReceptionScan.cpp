/*
 * Scans the fax engine's reception log from the newest entry downwards, using the marks to tell
 * which receptions are new. `logEnd` records how the log stands: its count and the keys of its
 * oldest and newest entries. `firstUnseen` compares that with the marks' remembered position to
 * find how far down a scan must go. `findNew` gathers forwardable, dated entries the marks do not
 * know, and returns nothing until the marks are started. `learnPresent` records every dated entry
 * back to the horizon as known and stores the log's end as the marks' position. Every routine
 * moves the engine's selection.
 */
#include "ReceptionScan.h"

#include "FaxEngine.h"

#include <algorithm>

namespace ReceptionScan {

namespace {

// A key stays default-constructed when the log is empty or selecting that entry fails. Entry 0 is
// selected last, so the engine is left on the oldest entry.
ReceptionMarks::Position logEnd(FaxEngine& engine) {
    ReceptionMarks::Position end;
    end.count = engine.EntryCount();
    if (end.count > 0 && engine.SelectEntry(end.count - 1) == 0)
        end.lastKey = engine.EntryKey();
    if (end.count > 0 && engine.SelectEntry(0) == 0)
        end.firstKey = engine.EntryKey();
    return end;
}

// The lowest index that may hold something the marks have not seen: past the remembered end
// while the log still begins where it began and that entry is still where it was.
int firstUnseen(FaxEngine& engine, const ReceptionMarks::Position& remembered,
                const ReceptionMarks::Position& now) {
    // A scan of the whole log (0) is needed when there is no remembered position, the log shrank,
    // or its first entry changed. Example: remembered count 5 with newest key K, now count 8:
    // index 4 is selected, and if its key is still K the result is 5, so only 7, 6 and 5 are
    // scanned.
    if (remembered.count <= 0 || remembered.count > now.count ||
        remembered.firstKey != now.firstKey)
        return 0;
    // With an unchanged count and newest key, the result `now.count` makes the caller's loop,
    // which starts at `count - 1`, run zero times.
    if (remembered.count == now.count)
        return remembered.lastKey == now.lastKey ? now.count : 0;
    return engine.SelectEntry(remembered.count - 1) == 0 && engine.EntryKey() == remembered.lastKey
               ? remembered.count
               : 0;
}

} // namespace

// Bit 0 of the flags must be set and the result must be 0. Both are read from the entry currently
// selected.
bool isForwardable(FaxEngine& engine) {
    return (engine.EntryFlags() & 1) && engine.EntryResult() == 0;
}

Result findNew(FaxEngine& engine, const ReceptionMarks& marks, const EventPump& letEventsRun) {
    Result result;
    result.seen = logEnd(engine);
    // The result still carries the log's end, with no entries and `complete` left true.
    if (!marks.isStarted())
        return result;
    const int lowest = firstUnseen(engine, marks.position, result.seen);
    for (int i = result.seen.count - 1; i >= lowest; --i) {
        // A failed selection means the log shrank during the scan. Entries below this index are
        // not looked at, hence `complete` is false.
        if (engine.SelectEntry(i) != 0) {
            result.complete = false;
            break;
        }
        if (isForwardable(engine)) {
            // Entries without a readable time are passed over, but events still run for them.
            if (const auto time = ReceptionMarks::secondsOf(engine.EntryTime())) {
                if (*time < *marks.horizon())
                    break;
                if (marks.isNew(engine.EntryKey(), time))
                    result.newEntries.append(i);
            }
        }
        letEventsRun();
    }
    // Indices were collected newest first; reversing them turns [7, 5] into [5, 7], oldest first.
    std::reverse(result.newEntries.begin(), result.newEntries.end());
    return result;
}

// Unlike `findNew`, this does not check whether entries are forwardable; every dated entry within
// the horizon becomes known.
void learnPresent(FaxEngine& engine, ReceptionMarks& marks, const EventPump& letEventsRun) {
    const ReceptionMarks::Position end = logEnd(engine);
    for (int i = end.count - 1; i >= 0; --i) {
        if (engine.SelectEntry(i) != 0)
            break;
        if (const auto time = ReceptionMarks::secondsOf(engine.EntryTime())) {
            if (*time < *marks.horizon())
                break;
            marks.addKnown(engine.EntryKey(), *time);
        }
        letEventsRun();
    }
    // The position is the end taken before the loop, even when a failed selection ended the loop
    // early.
    marks.position = end;
}

} // namespace ReceptionScan
