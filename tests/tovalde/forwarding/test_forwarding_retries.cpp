#include "ForwardingDoubles.h"
#include "GTestQtText.h"
#include "PrintError.h"
#include "RetrySchedule.h"
#include "SettingsStore.h"

#include <gtest/gtest.h>
#include <ostream>

// A rule that fails is tried again on the schedule's delays, by the injected clock, from what
// the record keeps of the reception, until it works or its tries are used up.

namespace {

using Scenario = ForwardingScenario;

const QDateTime kStart(QDate(2026, 12, 11), QTime(9, 30, 5));

// A printer rule on a reception; the printer refuses the first `failures` jobs.
struct Printing : Scenario {
    explicit Printing(int failures, QVector<qint64> delays) {
        forwarder->setRetrySchedule(RetrySchedule(std::move(delays)));
        setAllRule(kPrinter, QStringLiteral("PrnA"));
        receive(QStringLiteral("2026/12/11 09:30:00"), QStringLiteral("101"),
                QStringLiteral("/recv/a.tif"));
        routines.printFailure = [this, failures](const QString&) {
            if (++jobs <= failures)
                throw PrintError(
                    QStringLiteral("プリンタ PrnA が印刷を受け付けませんでした: paper jam"));
        };
    }
    // Moves the clock on and runs what is due.
    void after(qint64 seconds) {
        clock.time = clock.time.addSecs(seconds);
        forwarder->runDueRetries();
    }
    // "try outcome" of every log line.
    QStringList tries() const {
        QStringList result;
        for (const QStringList& line : logLines())
            result << line.value(7) + ' ' + line.value(5);
        return result;
    }
    int jobs = 0;
};

TEST(ForwardingRetries, DelaysAreReadFromTheSetting) {
    const struct {
        QString text;
        std::optional<QVector<qint64>> delays;
    } cases[] = {
        {"60,300,900,3600", QVector<qint64>{60, 300, 900, 3600}},
        {"", QVector<qint64>{}},
        {"  ", QVector<qint64>{}},
        {" 5 , 0 ,10", QVector<qint64>{5, 0, 10}},
        {"60,,300", std::nullopt},
        {"60;300", std::nullopt},
        {"-5", std::nullopt},
        {"1.5", std::nullopt},
        {"一分", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto schedule = RetrySchedule::parse(c.text);
        EXPECT_EQ(schedule.has_value(), c.delays.has_value()) << c.text.toStdString();
        if (schedule && c.delays) {
            EXPECT_EQ(schedule->delays(), *c.delays) << c.text.toStdString();
        }
    }

    TestEnvironment environment;
    EXPECT_EQ(RetrySchedule::fromSettings().delays(), (QVector<qint64>{60, 300, 900, 3600}));
    SettingsStore::saveSetting("KmbRxTrans", "Setting", "RetryDelays", "");
    EXPECT_TRUE(RetrySchedule::fromSettings().delays().isEmpty());
    SettingsStore::saveSetting("KmbRxTrans", "Setting", "RetryDelays", "30,x");
    EXPECT_EQ(RetrySchedule::fromSettings().delays(), (QVector<qint64>{60, 300, 900, 3600}));
}

TEST(ForwardingRetries, FailedPrintIsTriedAgainWhenItsDelayHasPassed) {
    Printing p(2, {60, 300, 900});
    p.transmitFrom(0);
    EXPECT_EQ(p.tries(), QStringList{"1 error"});
    EXPECT_TRUE(p.logField(6).at(0).contains(QStringLiteral("paper jam")));

    p.after(59);
    EXPECT_EQ(p.jobs, 1);
    p.after(1);
    EXPECT_EQ(p.tries(), (QStringList{"1 error", "2 error"}));
    p.after(299);
    EXPECT_EQ(p.jobs, 2);
    p.after(1);
    EXPECT_EQ(p.tries(), (QStringList{"1 error", "2 error", "3 ok"}));
    EXPECT_TRUE(p.record.retries().isEmpty());
    p.after(10000);
    EXPECT_EQ(p.jobs, 3);
    // Every try is of the same reception and rule.
    for (const QStringList& line : p.logLines())
        EXPECT_EQ(line.mid(1, 4), (QStringList{"101", "/recv/a.tif", Scenario::kPrinter, "PrnA"}));
}

TEST(ForwardingRetries, RuleIsGivenUpAfterItsLastTryOrAtOnce) {
    struct Case {
        const char* name;
        QVector<qint64> delays;
        std::function<void(Printing&)> failure;
        QStringList tries;
    };
    const Case cases[] = {
        {"every try fails", {60, 300}, {}, {"1 error", "2 error", "3 given-up"}},
        {"no retries configured", {}, {}, {"1 given-up"}},
        {"a failure that cannot pass",
         {60, 300},
         [](Printing& p) {
             p.routines.printFailure = [](const QString&) {
                 throw SuiteError("no such printer model", SuiteError::Permanence::Permanent);
             };
         },
         {"1 given-up"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Printing p(1000, c.delays);
        if (c.failure)
            c.failure(p);
        p.transmitFrom(0);
        for (int hour = 0; hour < 24; ++hour)
            p.after(3600);
        EXPECT_EQ(p.tries(), c.tries);
        EXPECT_TRUE(p.record.retries().isEmpty());
    }
}

// A rule stopped because waiting was left or the program closed says nothing of its destination:
// it comes again on the schedule however often it is stopped, also once the schedule's tries are
// used up, and at once when there are none.
TEST(ForwardingRetries, AStoppedRuleIsNeverGivenUp) {
    struct Case {
        const char* name;
        bool pager; // a pager call cut short; else a mail the engine stopped
        QVector<qint64> delays;
        int stops;
        QVector<qint64> waits; // before each try after the first
    };
    const Case cases[] = {
        {"a mail within the schedule", false, {60, 300}, 1, {60}},
        {"a mail beyond the schedule", false, {60, 300}, 3, {60, 300, 300}},
        {"a mail with no retries configured", false, {}, 1, {0}},
        {"a pager call beyond the schedule", true, {60}, 2, {60, 60}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scenario s;
        s.forwarder->setRetrySchedule(RetrySchedule(c.delays));
        s.receive(QStringLiteral("2026/12/11 09:30:00"), QStringLiteral("101"),
                  QStringLiteral("/recv/a.tif"));
        int stops = c.stops;
        if (c.pager) {
            s.setAllRule(Scenario::kPager, QStringLiteral("営業部長"));
            s.routines.bellSlots[QStringLiteral("営業部長")] = 7;
            s.routines.callFailure = [&] { s.routines.forwardingStopped = stops-- > 0; };
        } else {
            s.setAllRule(Scenario::kFax, QStringLiteral("＞taro@example.jp"));
            s.engine.failOn = [&stops](const QString& call, const QStringList&) {
                if (call == QLatin1String("SendDocument") && stops-- > 0)
                    throw SendStopped(
                        QStringLiteral("メールを送信していません（taro@example.jp）。"));
            };
        }
        s.transmitFrom(0);
        for (const qint64 wait : c.waits) {
            ASSERT_EQ(s.record.retries().size(), 1);
            EXPECT_EQ(s.record.retries().at(0).due - ReceptionMarks::secondsOf(s.clock.time), wait);
            s.clock.time = s.clock.time.addSecs(wait);
            s.routines.forwardingStopped = false;
            s.forwarder->runDueRetries();
        }
        QStringList expected(c.stops, QStringLiteral("error"));
        expected << QStringLiteral("ok");
        EXPECT_EQ(s.outcomes(), expected);
        EXPECT_EQ(s.logField(6).first(),
                  QStringLiteral("受信待機の中断またはプログラムの終了のため、") +
                      (c.pager ? QStringLiteral("呼び出しを途中で終了しました。")
                               : QStringLiteral("メールを送信していません（taro@example.jp）。")));
        EXPECT_TRUE(s.record.retries().isEmpty());
    }
}

// Pending retries are part of the record: a program started again runs them when they are due,
// from the reception's recorded data, even when the engine's log no longer lists it.
TEST(ForwardingRetries, PendingRetrySurvivesARestartAndNeedsNoLogEntry) {
    Printing first(1, {60});
    first.transmitFrom(0);
    ASSERT_EQ(first.record.retries().size(), 1);

    Printing second(0, {60});
    second.store.saved = first.store.saved;
    second.record.load();
    second.engine.log.clear();
    second.clock.time = kStart;
    second.after(59);
    EXPECT_EQ(second.jobs, 0);
    second.after(1);
    EXPECT_EQ(second.journal.filter("INS_PrnOut").join(' '), "INS_PrnOut(/recv/a.tif|PrnA)");
    EXPECT_EQ(second.tries(), QStringList{"2 ok"});
    EXPECT_EQ(second.store.load(), second.record.serialize());
}

// The first try of each rule is on record as done whatever its outcome, so a burst goes on
// while its failed rules wait; several due retries run in one go, in the order they fell due.
TEST(ForwardingRetries, RetriesOfSeveralReceptionsRunInTheOrderTheyFellDue) {
    Printing p(3, {60});
    p.receive(QStringLiteral("2026/12/11 09:31:00"), QStringLiteral("102"),
              QStringLiteral("/recv/b.tif"));
    p.receive(QStringLiteral("2026/12/11 09:32:00"), QStringLiteral("103"),
              QStringLiteral("/recv/c.tif"));
    p.transmitFrom(0);
    EXPECT_EQ(p.record.retries().size(), 3);
    p.after(60);
    EXPECT_EQ(p.journal.filter("INS_PrnOut").join(' '),
              "INS_PrnOut(/recv/a.tif|PrnA) INS_PrnOut(/recv/b.tif|PrnA) "
              "INS_PrnOut(/recv/c.tif|PrnA) INS_PrnOut(/recv/a.tif|PrnA) "
              "INS_PrnOut(/recv/b.tif|PrnA) INS_PrnOut(/recv/c.tif|PrnA)");
    EXPECT_EQ(p.outcomes(), (QStringList{"error", "error", "error", "ok", "ok", "ok"}));
}

} // namespace
