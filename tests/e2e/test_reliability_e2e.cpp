#include "GTestQtText.h"
#include "TovaldeRun.h"

#include <QDateTime>
#include <QMap>
#include <QRandomGenerator>

#include <gtest/gtest.h>
#include <ostream>

// The built program with the real suite: no reception is lost or forwarded twice more than once,
// whatever happens to the program.

namespace {

const QString kFax = QStringLiteral("FAXまたはメールに転送");
const QString kAllNumber = QStringLiteral("0311112222");
const QString kFolderNumber = QStringLiteral("0399998888");

// The all-folders rule faxes every reception; folder 101 faxes its own to a second number.
void setTwoFaxRules(TovaldeRun& run) {
    run.setSetting(QStringLiteral("AutoRun"), QStringLiteral("True"));
    run.setSetting(QStringLiteral("AllTrans"), QStringLiteral("1"));
    run.setSetting(QStringLiteral("AllTransPort"), kFax);
    run.setSetting(QStringLiteral("AllTransAdr"), kAllNumber + QStringLiteral("＞ローカルモデム"));
    run.setSetting(QStringLiteral("FolderTRans"), QStringLiteral("1"));
    run.setSetting(QStringLiteral("FaxManClose"), QStringLiteral("True"));
    run.setProfile(QStringLiteral("AGENT-Recv"), QStringLiteral("1"),
                   QStringLiteral("101,受信フォルダ1⇒F/") + kFolderNumber +
                       QStringLiteral("＞ローカルモデム"));
}

// How often each "document|number" was sent.
QMap<QString, int> sendsByDocument(TovaldeRun& run) {
    QMap<QString, int> sends;
    for (const QStringList& send : run.records(QStringLiteral("outbox")))
        ++sends[send.value(1) + '|' + send.value(2)];
    return sends;
}

QString logTime(int secondsAhead) {
    return QDateTime::currentDateTime()
        .addSecs(secondsAhead)
        .toString(QStringLiteral("yyyy/MM/dd hh:mm:ss"));
}

TEST(ReliabilityEndToEnd, ReceptionsOfOneSecondAreEachForwardedOnce) {
    TovaldeRun run;
    setTwoFaxRules(run);
    ASSERT_TRUE(run.startWaiting()) << run.programOutput().toStdString();

    const QString second = logTime(0);
    const QStringList first = run.receiveBurst(QStringLiteral("102"), 1, second);
    ASSERT_TRUE(TovaldeRun::waitFor([&] { return run.sendCount() >= 1; }));
    // Two more of that second, logged after the first was forwarded.
    const QStringList more = run.receiveBurst(QStringLiteral("102"), 2, second);
    ASSERT_TRUE(TovaldeRun::waitFor([&] { return run.sendCount() >= 3; }))
        << run.programOutput().toStdString();

    QMap<QString, int> expected;
    for (const QString& document : first + more)
        expected[document + '|' + kAllNumber] = 1;
    EXPECT_EQ(sendsByDocument(run), expected);
    EXPECT_EQ(run.terminate(), 0);
    EXPECT_EQ(sendsByDocument(run), expected);
}

// Killed at a random point of a burst of 40 receptions, with one more logged while it is down:
// started again, it forwards every rule of every reception, at most one of them twice.
TEST(ReliabilityEndToEnd, KillDuringABurstThenRestartLosesNothing) {
    const quint32 seed = QRandomGenerator::global()->generate();
    SCOPED_TRACE(seed);
    QRandomGenerator random(seed);
    TovaldeRun run;
    setTwoFaxRules(run);
    ASSERT_TRUE(run.startWaiting()) << run.programOutput().toStdString();

    QStringList documents = run.receiveBurst(QStringLiteral("101"), 40, logTime(0));
    const int killAfter = random.bounded(1, 2 * 40);
    ASSERT_TRUE(TovaldeRun::waitFor([&] { return run.sendCount() >= killAfter; }, 60000));
    run.kill();
    const int sentBeforeTheKill = run.sendCount();
    documents += run.receiveBurst(QStringLiteral("101"), 1, logTime(0));

    ASSERT_TRUE(run.startWaiting()) << run.programOutput().toStdString();
    ASSERT_TRUE(TovaldeRun::waitFor(
        [&] { return sendsByDocument(run).size() == 2 * documents.size(); }, 60000))
        << "killed after " << sentBeforeTheKill << " sends";
    EXPECT_EQ(run.terminate(), 0);

    int repeated = 0;
    const QMap<QString, int> sends = sendsByDocument(run);
    for (const QString& document : documents) {
        for (const QString& number : {kAllNumber, kFolderNumber}) {
            const int count = sends.value(document + '|' + number);
            EXPECT_GE(count, 1) << document.toStdString() << " to " << number.toStdString();
            repeated += std::max(0, count - 1);
        }
    }
    EXPECT_LE(repeated, 1) << "killed after " << sentBeforeTheKill << " sends";
    // Everything the program forwarded after coming back was logged while it was not running.
    int caughtUp = 0;
    for (const ForwardingLog::Line& line : run.forwardingLogEntries())
        caughtUp += line.entry.note == ForwardingLog::Note::CaughtUp ? 1 : 0;
    EXPECT_EQ(caughtUp, run.sendCount() - sentBeforeTheKill);
}

// Stopped on purpose, the program does not forward what was logged meanwhile: it names it in the
// forwarding log, and forwards what comes after it waits again.
TEST(ReliabilityEndToEnd, DeliberateStopLeavesTheGapUnforwarded) {
    TovaldeRun run;
    setTwoFaxRules(run);
    ASSERT_TRUE(run.startWaiting()) << run.programOutput().toStdString();
    const QStringList before = run.receiveBurst(QStringLiteral("102"), 1, logTime(0));
    ASSERT_TRUE(TovaldeRun::waitFor([&] { return run.sendCount() >= 1; }));
    ASSERT_EQ(run.terminate(), 0);

    const QStringList gap = run.receiveBurst(QStringLiteral("102"), 1, logTime(0));
    ASSERT_TRUE(run.startWaiting()) << run.programOutput().toStdString();
    const QStringList after = run.receiveBurst(QStringLiteral("102"), 1, logTime(0));
    ASSERT_TRUE(TovaldeRun::waitFor([&] { return run.sendCount() >= 2; }));
    EXPECT_EQ(run.terminate(), 0);

    QMap<QString, int> expected;
    expected[before.first() + '|' + kAllNumber] = 1;
    expected[after.first() + '|' + kAllNumber] = 1;
    EXPECT_EQ(sendsByDocument(run), expected);
    QStringList notWaiting;
    for (const ForwardingLog::Line& line : run.forwardingLogEntries()) {
        if (line.entry.note == ForwardingLog::Note::NotWaiting) {
            EXPECT_EQ(line.entry.outcome, ForwardingLog::Outcome::Skipped);
            notWaiting << line.entry.document;
        }
    }
    EXPECT_EQ(notWaiting, gap);
}

} // namespace
