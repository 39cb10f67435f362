#include "ForwardingDoubles.h"
#include "ForwardingRecord.h"
#include "GTestQtText.h"

#include <QDir>
#include <QMap>

#include <gtest/gtest.h>
#include <memory>
#include <ostream>

// The durable record: what it keeps, where, and what a program killed at any point finds in it
// when it comes back.

namespace {

using Scenario = ForwardingScenario;

// A program over a log with an all-folders fax rule and a folder rule for FAX ID 101, so every
// reception of that folder has two rules. It starts from what `store` holds, as the program does.
struct Program : Scenario {
    explicit Program(const QByteArray& stored = QByteArray()) : Scenario(Start::NeverWaited) {
        window.level = 1;
        setAllRule(kFax, QStringLiteral("0311112222"));
        addFolder(QStringLiteral("101"), kFax, QStringLiteral("0399998888"));
        if (!stored.isNull())
            store.saved = {stored};
        record.load();
        store.onSave = [this] { journal.append(QStringLiteral("save")); };
    }
    void log(const QString& time, const QString& document) {
        receive(QStringLiteral("2026/12/11 ") + time, QStringLiteral("101"), document);
    }
    QByteArray stored() const { return store.saved.last(); }
};

TEST(ForwardingRecord, EverythingItHoldsComesBackAsItWas) {
    MemoryRecordStore store;
    ForwardingRecord record(store);
    record.startAfresh(1000);
    record.marks().addKnown(QStringLiteral("Recv/a b.tif"), 1200);
    record.marks().addKnown(QStringLiteral("tab\there\nand a line"), 1300);
    record.marks().position = {7, QStringLiteral("first"), QStringLiteral("last\\key")};
    record.setWaiting(true);
    const AppliedRule allRule{
        AppliedRule::kAllFolders,
        QString(),
        {QStringLiteral("FAXまたはメールに転送"), QStringLiteral("03＞ローカルモデム")}};
    const AppliedRule folderRule{
        3, QStringLiteral("営業部"), {QStringLiteral("プリンタで印刷"), QStringLiteral("PDF\t2F")}};
    record.markRuleDone(QStringLiteral("rx1"), allRule);
    record.markRuleDone(QStringLiteral("rx1"), folderRule);
    record.addRetry({5000, 3, {"rx0", "2026/12/11 09:00", "ID\t1", "/recv/x.tif"}, folderRule});
    record.addRetry({4000, 2, {"rx9", "2026/12/11 09:01:00", "102", "/recv/y.tif"}, allRule});
    ASSERT_TRUE(record.save());

    ForwardingRecord read(store);
    read.load();
    EXPECT_EQ(read.serialize(), record.serialize());
    EXPECT_TRUE(read.isWaiting());
    EXPECT_EQ(read.marks().horizon(), 1000);
    EXPECT_EQ(read.marks().known().size(), 2);
    EXPECT_EQ(read.marks().position.lastKey, QStringLiteral("last\\key"));
    EXPECT_TRUE(read.isRuleDone(QStringLiteral("rx1"), folderRule));
    EXPECT_FALSE(read.isRuleDone(QStringLiteral("rx2"), folderRule));
    // Retries come back in the order they are due.
    ASSERT_EQ(read.retries().size(), 2);
    EXPECT_EQ(read.retries().at(0).reception.key, QStringLiteral("rx9"));
    EXPECT_FALSE(read.takeDueRetry(3999).has_value());
    EXPECT_EQ(read.takeDueRetry(4000)->tryNumber, 2);
    const auto later = read.takeDueRetry(9999);
    ASSERT_TRUE(later.has_value());
    EXPECT_EQ(later->reception.faxId, QStringLiteral("ID\t1"));
    EXPECT_EQ(later->rule.folder, QStringLiteral("営業部"));
    EXPECT_EQ(later->rule.rule.strAdr, QStringLiteral("PDF\t2F"));
}

// Receptions finished one after another between saves, then some forgotten by pruning: what is
// stored is what the record holds at each save.
TEST(ForwardingRecord, StoredKnownReceptionsFollowEveryChange) {
    MemoryRecordStore store;
    ForwardingRecord record(store);
    record.startAfresh(1000);
    const auto stored = [&store] {
        ForwardingRecord read(store);
        read.load();
        QStringList keys = read.marks().known().keys();
        keys.sort();
        return keys;
    };
    record.marks().addKnown(QStringLiteral("present"), 1000);
    record.save();
    record.finishReception(QStringLiteral("a"), 1100);
    record.save();
    record.finishReception(QStringLiteral("b"), 90000);
    record.finishReception(QStringLiteral("a"), 1100);
    record.finishReception(QStringLiteral("no time"), std::nullopt);
    record.save();
    EXPECT_EQ(stored(), (QStringList{"a", "b", "present"}));
    record.marks().prune(1000 + ReceptionMarks::kReachSeconds + 50);
    record.finishReception(QStringLiteral("c"), 95000);
    record.save();
    EXPECT_EQ(stored(), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(store.saved.last(), record.serialize());
}

TEST(ForwardingRecord, RecordThatCannotBeReadIsTakenAsNone) {
    const QByteArray unreadable[] = {
        "not a record\n",
        "KmbRxTrans forwarding record\t2\nwaiting\t1\n",
        "KmbRxTrans forwarding record\t1\nwaiting\t1\nknown\t\\q\n",
    };
    for (const QByteArray& bytes : unreadable) {
        SCOPED_TRACE(bytes.toStdString());
        MemoryRecordStore store;
        store.saved = {bytes};
        ForwardingRecord record(store);
        record.load();
        EXPECT_FALSE(record.isWaiting());
        EXPECT_FALSE(record.marks().isStarted());
        EXPECT_TRUE(record.retries().isEmpty());
    }
}

TEST(ForwardingRecord, LivesBesideTheSettingsAndIsReplacedWhole) {
    TestEnvironment environment;
    const QString expected =
        environment.root() + QStringLiteral("/config/KmbRxTrans/forwarding.state");
    EXPECT_EQ(FileRecordStore::defaultPath(), expected);
    FileRecordStore store;
    EXPECT_TRUE(store.load().isEmpty());
    QString error;
    ASSERT_TRUE(store.save("first\n", &error)) << error.toStdString();
    ASSERT_TRUE(store.save("second\n", &error)) << error.toStdString();
    EXPECT_EQ(store.load(), "second\n");
    // Nothing but the record is left beside it.
    EXPECT_EQ(QDir(environment.root() + QStringLiteral("/config/KmbRxTrans"))
                  .entryList(QDir::Files | QDir::Hidden),
              QStringList{"forwarding.state"});

    environment.writeFile(QStringLiteral("blocked"), "a file where the folder should be");
    FileRecordStore blocked(environment.root() + QStringLiteral("/blocked/forwarding.state"));
    EXPECT_FALSE(blocked.save("x", &error));
    EXPECT_FALSE(error.isEmpty());
}

// A record that cannot be stored costs the protection against a kill, not the forwarding.
TEST(ForwardingRecord, ForwardingGoesOnWhenTheRecordCannotBeStored) {
    Program p;
    p.store.refuse = true;
    p.forwarder->beginWaiting();
    p.log("09:31:00", QStringLiteral("a.tif"));
    p.poll();
    EXPECT_EQ(p.sends(), (QStringList{"a.tif|0311112222", "a.tif|0399998888"}));
}

// The program is killed after any number of the steps a burst takes (sends and saves of the
// record) and started again from what the record then holds: every rule of every reception is
// carried out, and at most one of them twice.
TEST(ForwardingRecord, KillBetweenAnyTwoStepsRepeatsAtMostOneRuleAndSkipsNone) {
    const QStringList documents{"a.tif", "b.tif", "c.tif", "d.tif", "e.tif"};
    Program reference;
    reference.forwarder->beginWaiting();
    const QByteArray atStart = reference.stored();
    for (const QString& document : documents)
        reference.log(QStringLiteral("09:31:00"), document);
    reference.journal.clear();
    reference.poll();

    // The burst as steps: each send and each save, in order.
    QStringList steps;
    for (const QString& call : reference.journal) {
        if (call == QLatin1String("save") || call.startsWith(QLatin1String("SendDocument(")))
            steps.append(call);
    }
    QMap<QString, int> expected;
    for (const QString& sent : reference.sends())
        expected[sent] = 1;
    ASSERT_EQ(expected.size(), 2 * documents.size());

    for (int killedAfter = 0; killedAfter <= steps.size(); ++killedAfter) {
        SCOPED_TRACE(killedAfter);
        QMap<QString, int> carriedOut;
        QByteArray stored = atStart;
        int saves = 0;
        for (int step = 0; step < killedAfter; ++step) {
            if (steps.at(step) == QLatin1String("save"))
                stored = reference.store.saved.at(1 + saves++);
            else
                ++carriedOut[steps.at(step).section('(', 1).section('|', 1, 2)];
        }

        Program restarted(stored);
        restarted.engine.log = reference.engine.log;
        restarted.forwarder->beginWaiting();
        restarted.poll();
        for (const QString& sent : restarted.sends())
            ++carriedOut[sent];

        int repeated = 0;
        for (auto it = expected.begin(); it != expected.end(); ++it) {
            EXPECT_GE(carriedOut.value(it.key()), 1) << it.key().toStdString();
            repeated += std::max(0, carriedOut.value(it.key()) - 1);
        }
        EXPECT_LE(repeated, 1);
        EXPECT_EQ(carriedOut.size(), expected.size());
        // Whatever the restarted program forwarded was logged while it was down.
        for (const QString& note : restarted.logField(8))
            EXPECT_EQ(note, QStringLiteral("caught-up"));
    }
}

TEST(ForwardingRecord, UncleanEndCatchesUpAndADeliberateStopLeavesTheGap) {
    Program first;
    first.log(QStringLiteral("09:00:00"), QStringLiteral("old.tif"));
    first.clock.time = QDateTime(QDate(2026, 12, 11), QTime(9, 30));
    first.forwarder->beginWaiting();
    first.log(QStringLiteral("09:31:00"), QStringLiteral("a.tif"));
    first.poll();
    ASSERT_EQ(first.sends(), (QStringList{"a.tif|0311112222", "a.tif|0399998888"}));

    // Killed while waiting; b is logged while the program is down.
    Program second(first.stored());
    second.engine.log = first.engine.log;
    second.log(QStringLiteral("09:40:00"), QStringLiteral("b.tif"));
    second.forwarder->beginWaiting();
    second.poll();
    EXPECT_EQ(second.sends(), (QStringList{"b.tif|0311112222", "b.tif|0399998888"}));
    EXPECT_EQ(second.logField(8), (QStringList{"caught-up", "caught-up"}));

    // Stopped on purpose; c is logged while it is stopped, d after it waits again.
    second.forwarder->endWaiting();
    Program third(second.stored());
    third.engine.log = second.engine.log;
    third.log(QStringLiteral("09:50:00"), QStringLiteral("c.tif"));
    third.clock.time = QDateTime(QDate(2026, 12, 11), QTime(10, 0));
    third.forwarder->beginWaiting();
    third.log(QStringLiteral("10:01:00"), QStringLiteral("d.tif"));
    third.poll();
    EXPECT_EQ(third.sends(), (QStringList{"d.tif|0311112222", "d.tif|0399998888"}));
    // c is named in the log as not forwarded, with what it takes to forward it by hand.
    const QStringList notForwarded = third.logLines().value(0);
    EXPECT_EQ(notForwarded.value(2), QStringLiteral("c.tif"));
    EXPECT_EQ(notForwarded.value(5), QStringLiteral("skipped"));
    EXPECT_EQ(notForwarded.value(8), QStringLiteral("not-waiting"));
    EXPECT_EQ(notForwarded.value(9), QStringLiteral("c.tif"));
    EXPECT_EQ(notForwarded.value(10), QStringLiteral("2026/12/11 09:50:00"));
    EXPECT_EQ(third.logField(8), (QStringList{"not-waiting", "", ""}));
}

} // namespace
