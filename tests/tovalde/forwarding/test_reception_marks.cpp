#include "ForwardingDoubles.h"
#include "GTestQtText.h"
#include "ReceptionMarks.h"
#include "ReceptionScan.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <ostream>

// What counts as new: every reception logged after waiting began, once, whatever its time says;
// nothing logged before, however the log is trimmed or rewritten afterwards.

namespace {

using Scenario = ForwardingScenario;

const QString kNumber = QStringLiteral("0312345678");

// A program that starts waiting at `time` (for the first time) with an all-folders fax rule.
struct Waiting : Scenario {
    explicit Waiting(QTime time) : Scenario(Start::NeverWaited) {
        window.level = 1;
        setAllRule(kFax, kNumber);
        clock.time = QDateTime(QDate(2026, 12, 11), time);
    }
    void begin() { forwarder->beginWaiting(); }
    void log(const QString& time, const QString& document, int flags = 1, int result = 0) {
        receive(QStringLiteral("2026/12/11 ") + time, QStringLiteral("101"), document, flags,
                result);
    }
    QStringList sentDocuments() const {
        QStringList documents;
        for (const QString& sent : sends())
            documents << sent.section(QLatin1Char('|'), 0, 0);
        return documents;
    }
};

TEST(ReceptionMarks, ReceptionsOfOneSecondOrMinuteAreEachForwardedOnce) {
    struct Case {
        const char* name;
        QTime start;
        QString time;  // the time the engine logs for every reception
        QString later; // the time of a reception logged last
    };
    const Case cases[] = {
        {"times to the second, all in the second waiting began", QTime(9, 30, 0), "09:30:00",
         "09:30:00"},
        {"times to the minute, waiting began within that minute", QTime(9, 30, 40), "09:30",
         "09:30"},
        {"a clock set back logs the last one earlier than the others", QTime(9, 30, 0), "09:30:00",
         "09:29:59"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Waiting w(c.start);
        w.log(c.time, QStringLiteral("before.tif"));
        w.begin();

        w.log(c.time, QStringLiteral("a.tif"));
        w.poll();
        EXPECT_EQ(w.sentDocuments(), QStringList{"a.tif"});

        // Two more of the same second (or minute) as the one just forwarded.
        w.log(c.time, QStringLiteral("b.tif"));
        w.log(c.time, QStringLiteral("c.tif"));
        w.log(c.later, QStringLiteral("d.tif"));
        w.poll();
        w.poll();
        EXPECT_EQ(w.sentDocuments(), (QStringList{"a.tif", "b.tif", "c.tif", "d.tif"}));
    }
}

TEST(ReceptionMarks, TrimmedOrRewrittenLogMakesNoOldReceptionNew) {
    struct Case {
        const char* name;
        QStringList logAfterwards; // documents, in log order; "new" ones were never there
        QStringList forwarded;     // by the poll that follows
    };
    const Case cases[] = {
        {"trimmed to the last reception", {"b.tif"}, {}},
        {"trimmed, and a new reception logged", {"a.tif", "b.tif", "new.tif"}, {"new.tif"}},
        {"rewritten in the same order", {"before1.tif", "before2.tif", "a.tif", "b.tif"}, {}},
        {"rewritten with the oldest dropped and a new one in the middle",
         {"before2.tif", "new.tif", "a.tif", "b.tif"},
         {"new.tif"}},
        {"emptied, then a new reception", {"new.tif"}, {"new.tif"}},
        {"emptied", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Waiting w(QTime(9, 30, 0));
        w.log("09:00:00", QStringLiteral("before1.tif"));
        w.log("09:30:00", QStringLiteral("before2.tif"));
        w.begin();
        w.log("09:30:00", QStringLiteral("a.tif"));
        w.log("09:31:00", QStringLiteral("b.tif"));
        w.poll();
        ASSERT_EQ(w.sentDocuments(), (QStringList{"a.tif", "b.tif"}));

        QVector<JournalEngine::Reception> rewritten;
        for (const QString& document : c.logAfterwards) {
            const auto kept = std::find_if(
                w.engine.log.begin(), w.engine.log.end(),
                [&](const JournalEngine::Reception& r) { return r.document == document; });
            rewritten.append(
                kept != w.engine.log.end()
                    ? *kept
                    : JournalEngine::Reception{"2026/12/11 09:30:00", "101", document});
        }
        w.engine.log = rewritten;
        w.poll();
        w.poll();
        EXPECT_EQ(w.sentDocuments().mid(2), c.forwarded);
    }
}

// While the newest entry seen is still where it was, a poll looks at nothing but the log's end;
// a log that changed below it is looked through back to the horizon.
TEST(ReceptionMarks, PollLooksOnlyPastTheRememberedEndWhileItHolds) {
    Waiting w(QTime(9, 30, 0));
    for (int i = 0; i < 5; ++i)
        w.log("09:00:00", QStringLiteral("before%1.tif").arg(i));
    w.begin();
    const auto selectedByPoll = [&w] {
        w.engine.selections.clear();
        w.poll();
        return w.engine.selections;
    };
    // The log's two ends, as they were.
    EXPECT_EQ(selectedByPoll(), (QVector<int>{4, 0}));

    w.log("09:31:00", QStringLiteral("a.tif"));
    // The ends, the remembered end, the new entry, then the walk from it to the end.
    EXPECT_EQ(selectedByPoll(), (QVector<int>{5, 0, 4, 5, 5, 6}));
    EXPECT_EQ(selectedByPoll(), (QVector<int>{5, 0}));

    w.engine.log.removeFirst();
    EXPECT_EQ(selectedByPoll(), (QVector<int>{4, 0, 4, 3, 2, 1, 0}));
    EXPECT_EQ(w.sentDocuments(), QStringList{"a.tif"});
}

// The scan over one log with marks that know some receptions: which entries it finds new.
TEST(ReceptionMarks, ScanFindsTheForwardableReceptionsTheMarksDoNotKnow) {
    struct Entry {
        QString time;
        int flags = 1;
        int result = 0;
        bool known = false;
    };
    struct Case {
        const char* name;
        QVector<Entry> log;
        QVector<int> found;
    };
    // The horizon lies at 09:00:00.
    const Case cases[] = {
        {"empty log", {}, {}},
        {"only older than the horizon", {{"08:00:00"}, {"08:59:59"}}, {}},
        {"at the horizon is within reach", {{"09:00:00"}}, {0}},
        {"known receptions are not new", {{"09:01:00", 1, 0, true}, {"09:02:00"}}, {1}},
        {"known and new of one second",
         {{"09:05:00", 1, 0, true}, {"09:05:00"}, {"09:05:00", 1, 0, true}, {"09:05:00"}},
         {1, 3}},
        {"not forwardable between new ones",
         {{"09:01:00"}, {"09:02:00", 0}, {"09:03:00", 1, 3}, {"09:04:00"}},
         {0, 3}},
        {"flags with more bits", {{"09:00:05", 0x0101}}, {0}},
        {"an entry older than the horizon ends the scan",
         {{"09:10:00"}, {"08:00:00"}, {"09:20:00"}},
         {2}},
        {"not forwardable older entries do not end it",
         {{"09:10:00"}, {"07:00:00", 2}, {"09:20:00"}},
         {0, 2}},
        {"unreadable time is passed over", {{"09:01:00"}, {"yesterday"}, {"09:03:00"}}, {0, 2}},
        {"time without leading zeros or seconds", {{"9:00:30"}, {"9:01"}}, {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scenario s(Scenario::Start::NeverWaited);
        ReceptionMarks& marks = s.record.marks();
        marks.restart(ReceptionMarks::secondsOf(QDateTime(QDate(2026, 12, 11), QTime(9, 0))));
        for (int i = 0; i < c.log.size(); ++i) {
            const Entry& e = c.log.at(i);
            const QString key = QStringLiteral("rx%1").arg(i);
            s.engine.log.append(
                {QStringLiteral("2026/12/11 ") + e.time, "101", key, e.flags, e.result});
            if (e.known)
                marks.addKnown(key, *ReceptionMarks::secondsOf(s.engine.log.last().time));
        }
        const ReceptionScan::Result result = ReceptionScan::findNew(s.engine, marks, [] {});
        EXPECT_EQ(result.newEntries, c.found);
        EXPECT_EQ(result.seen.count, c.log.size());
        EXPECT_TRUE(result.complete);
    }
}

TEST(ReceptionMarks, NothingIsNewBeforeWaitingEverBegan) {
    Scenario s(Scenario::Start::NeverWaited);
    s.receive(QStringLiteral("2026/12/11 09:30:00"), QStringLiteral("101"),
              QStringLiteral("a.tif"));
    EXPECT_TRUE(ReceptionScan::findNew(s.engine, s.record.marks(), [] {}).newEntries.isEmpty());
}

// A day behind the present is as far back as receptions are looked for; the keys of receptions
// beyond it are forgotten, so the record stays the size of one day's receptions.
TEST(ReceptionMarks, PruningMovesTheHorizonUpAndForgetsWhatLiesBehindIt) {
    ReceptionMarks marks;
    const qint64 start = ReceptionMarks::secondsOf(QDateTime(QDate(2026, 12, 11), QTime(9, 0)));
    marks.restart(start - ReceptionMarks::kReachSeconds);
    marks.addKnown(QStringLiteral("morning"), start);
    marks.addKnown(QStringLiteral("evening"), start + 10 * 3600);

    marks.prune(start + 12 * 3600); // a clock that reads earlier moves nothing back
    EXPECT_EQ(marks.known().size(), 2);
    marks.prune(start + 30 * 3600);
    EXPECT_EQ(marks.horizon(), start + 6 * 3600);
    EXPECT_EQ(marks.known().keys(), QStringList{"evening"});
    EXPECT_FALSE(marks.isNew(QStringLiteral("morning"), start));
    EXPECT_TRUE(marks.isNew(QStringLiteral("other"), start + 6 * 3600));
    marks.prune(start);
    EXPECT_EQ(marks.horizon(), start + 6 * 3600);
}

} // namespace
