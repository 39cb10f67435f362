/*
 * Tests KorimbaEngine on a suite set up by `kmbsuite init`. It reads receptions from the suite's
 * tab-separated log, which tests append to under a file lock, and exposes them through a selected
 * entry. It records sends in the outbox, writes monitor settings to the profile, notifies of new
 * receptions through a file watch or a slower periodic check, and starts and closes the kmbmon
 * monitor process. Listings are read back through the kmbsuite program, so what the engine writes
 * is checked by a separate reader.
 */
#include "IniFile.h"
#include "KorimbaEngine.h"
#include "RecordFile.h"
#include "SuiteTestSupport.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// A suite set up by `kmbsuite init`, with an engine on it.
class KorimbaEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(runSuiteProgram("kmbsuite", {"init"}).exitCode, 0);
        // The engine is made only after init, so it finds the suite directory that init wrote to
        // the profile.
        engine = std::make_unique<KorimbaEngine>();
    }
    void TearDown() override {
        // Closes any monitor a test started, so no process or socket outlives the test. The check
        // covers a SetUp that failed before the engine was made.
        if (engine)
            engine->CloseManager();
    }
    QString suite() const { return engine->layout().directory(); }
    void log(const QByteArray& line) {
        // Appends one decoded record under the log's lock. An ASSERT failure here only ends this
        // helper, not the calling test.
        RecordFile::LockedRecordFile file(engine->layout().receptionLog());
        const auto fields = TabRecord::decodeRecord(line);
        ASSERT_TRUE(fields);
        file.append(*fields);
    }
    QList<QStringList> outbox() { return tabLines(runSuiteProgram("kmbsuite", {"outbox"}).out); }

    TestEnvironment env;
    std::unique_ptr<KorimbaEngine> engine;
};

TEST_F(KorimbaEngineTest, EntryMembersOverTheLog) {
    EXPECT_EQ(engine->EntryCount(), 0);
    // With no entries, selecting index 0 fails.
    EXPECT_NE(engine->SelectEntry(0), 0);

    log("2024/05/01 10:00:00\t1\t0\t101\tRecv/a.tif");
    log("2024/05/01 10:00:00\t1\t0\t101"); // missing field: not an entry
    log("2024/05/01 10:05:00\t0\t7\t102\tRecv/b.tif");
    EXPECT_EQ(engine->EntryCount(), 2);
    // The line missing its document field is skipped in the entry count and counted as malformed
    // instead.
    EXPECT_EQ(engine->malformedLogLines(), 1);

    const struct {
        int index;
        int select;
        int flags, result;
        const char* time;
        const char* faxId;
        const char* document;
    } cases[] = {
        {0, 0, 1, 0, "2024/05/01 10:00:00", "101", "Recv/a.tif"},
        {1, 0, 0, 7, "2024/05/01 10:05:00", "102", "Recv/b.tif"},
        {2, -1, 0, 0, "", "", nullptr},
        {-1, -1, 0, 0, "", "", nullptr},
        {32767, -1, 0, 0, "", "", nullptr},
    };
    for (const auto& c : cases) {
        const int selected = engine->SelectEntry(c.index);
        EXPECT_EQ(selected == 0, c.select == 0) << "index " << c.index;
        EXPECT_EQ(engine->EntryFlags(), c.flags) << "index " << c.index;
        EXPECT_EQ(engine->EntryResult(), c.result) << "index " << c.index;
        EXPECT_EQ(engine->EntryTime(), QString::fromUtf8(c.time)) << "index " << c.index;
        EXPECT_EQ(engine->EntryFaxId(), QString::fromUtf8(c.faxId)) << "index " << c.index;
        const QString expected =
            c.document ? suite() + QLatin1Char('/') + QLatin1String(c.document) : QString();
        EXPECT_EQ(engine->EntryDocument(), expected) << "index " << c.index;
    }
}

TEST_F(KorimbaEngineTest, SelectedEntryStaysWhatItWasWhenTheLogGrows) {
    log("2024/05/01 10:00:00\t1\t0\t101\tRecv/a.tif");
    ASSERT_EQ(engine->EntryCount(), 1);
    ASSERT_EQ(engine->SelectEntry(0), 0);
    // The new entry takes index 0 because entries are ordered by time. The selection still shows
    // 101 until index 0 is selected again.
    log("2024/05/01 09:00:00\t1\t0\t109\tRecv/early.tif"); // sorts before the selected one
    EXPECT_EQ(engine->EntryCount(), 2);
    EXPECT_EQ(engine->EntryFaxId(), QStringLiteral("101"));
    ASSERT_EQ(engine->SelectEntry(0), 0);
    EXPECT_EQ(engine->EntryFaxId(), QStringLiteral("109"));
}

TEST_F(KorimbaEngineTest, SelectingPastTheCountReadsNewEntries) {
    // The count is read while the log is still empty. Selecting index 0 afterwards must reread the
    // log rather than refuse the index against the old count of 0.
    EXPECT_EQ(engine->EntryCount(), 0);
    log("2024/05/01 10:00:00\t1\t0\t101\tRecv/a.tif");
    EXPECT_EQ(engine->SelectEntry(0), 0);
}

TEST_F(KorimbaEngineTest, UnreadableLogThrows) {
    // A directory in place of the log file makes it unreadable, which throws rather than reading
    // as an empty log.
    QDir().mkpath(engine->layout().receptionLog());
    EXPECT_THROW(engine->EntryCount(), SuiteError);
}

TEST_F(KorimbaEngineTest, SendsAreRecordedWithTheRouteSetAtThatMoment) {
    engine->SetRoute(QStringLiteral("ローカルモデム"));
    EXPECT_EQ(engine->SendDocument("転送:101", "/s/a.tif", "0312345678", ""), 0);
    engine->SetRoute(QString());
    // The route is taken when SendDocument is called, so this send records an empty route. A tab
    // in the last field is listed back as a backslash followed by t.
    EXPECT_EQ(engine->SendDocument("転送:102", "/s/b.tif", "a@example.jp", "x\ty"), 0);
    const QList<QStringList> expected = {
        {"転送:101", "/s/a.tif", "0312345678", "ローカルモデム", ""},
        {"転送:102", "/s/b.tif", "a@example.jp", "", "x\\ty"},
    };
    EXPECT_EQ(outbox(), expected);
}

// Sends to nobody must not pass for done: a fax route needs a number to dial.
TEST_F(KorimbaEngineTest, SendWithoutANumberOverAModemRouteIsRefusedForGood) {
    const struct {
        const char* route;
        const char* number;
        bool refused;
    } cases[] = {
        {"ローカルモデム", "", true},
        {"ＮＰサーバー", " ", true},
        {"", "", true},
        {"ローカルモデム", "0312345678", false},
        {"インターネット", "", false},
        {"boss@example.jp", "", false},
    };
    int recorded = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.route) + " / " + c.number);
        engine->SetRoute(QString::fromUtf8(c.route));
        if (c.refused) {
            try {
                engine->SendDocument("転送:101", "/s/a.tif", QString::fromUtf8(c.number), "");
                ADD_FAILURE() << "the send was taken";
            } catch (const SuiteError& e) {
                EXPECT_TRUE(e.isPermanent());
                EXPECT_TRUE(QString::fromUtf8(e.what()).contains("ダイヤルするFAX番号がありません"))
                    << e.what();
            }
        } else {
            EXPECT_EQ(engine->SendDocument("転送:101", "/s/a.tif", QString::fromUtf8(c.number), ""),
                      0);
            ++recorded;
        }
    }
    // Only the accepted sends reach the outbox.
    EXPECT_EQ(outbox().size(), recorded);
}

// Receptions are told apart by their key, also two of one second; trimming the log or moving
// the suite does not change a reception's key.
TEST_F(KorimbaEngineTest, EntryKeyTellsReceptionsApartAndSurvivesARewrittenLog) {
    log("2024/05/01 10:00:00\t1\t0\t101\tRecv/a.tif");
    log("2024/05/01 10:00:00\t1\t0\t101\tRecv/b.tif");
    log("2024/05/01 10:00:00\t1\t0\t102\tRecv/c.tif");
    // Collects the key of every entry, in log order.
    const auto keys = [this] {
        QStringList result;
        for (int i = 0; i < engine->EntryCount(); ++i) {
            EXPECT_EQ(engine->SelectEntry(i), 0);
            result << engine->EntryKey();
        }
        return result;
    };
    const QStringList before = keys();
    // Three receptions in the same second all get different keys.
    EXPECT_EQ(QSet<QString>(before.begin(), before.end()).size(), 3);

    // The suite trims its log to the last two receptions and writes their documents as full
    // paths: the two keep their keys.
    QFile::remove(engine->layout().receptionLog());
    // The rewritten log holds only the last two receptions, one with its document as a full path.
    // Their keys must match the old ones, so a key depends neither on position in the log nor on
    // how the document path is written.
    log(("2024/05/01 10:00:00\t1\t0\t101\t" + suite() + "/Recv/b.tif").toUtf8());
    log("2024/05/01 10:00:00\t1\t0\t102\tRecv/c.tif");
    EXPECT_EQ(keys(), before.mid(1));
}

TEST_F(KorimbaEngineTest, LevelOneHasNoRoutes) {
    // The default engine level is 2. At level 1 setting a route throws, and the environment
    // variable sets the level for engines made later.
    EXPECT_EQ(engine->EngineLevel(), 2);
    engine->setEngineLevel(1);
    EXPECT_EQ(engine->EngineLevel(), 1);
    EXPECT_THROW(engine->SetRoute(QStringLiteral("ローカルモデム")), SuiteError);
    env.setVariable("KMBSUITE_ENGINE_LEVEL", QByteArray("1"));
    EXPECT_EQ(KorimbaEngine().EngineLevel(), 1);
}

TEST_F(KorimbaEngineTest, SetAutoReceiveWritesTheMonitorSettings) {
    const auto monitor = [](const char* key) {
        return IniFile::strReadIni("KMB32.INI", "Monitor", QString::fromLatin1(key));
    };
    EXPECT_EQ(monitor("AutoReceive"), QStringLiteral("0"));
    // A ring count of 2 turns auto receive on (1) and stores the count. A count of 0 is refused
    // and the stored count stays 2.
    EXPECT_EQ(engine->SetAutoReceive(2), 0);
    EXPECT_EQ(monitor("AutoReceive"), QStringLiteral("1"));
    EXPECT_EQ(monitor("RingCount"), QStringLiteral("2"));
    EXPECT_NE(engine->SetAutoReceive(0), 0);
    EXPECT_EQ(monitor("RingCount"), QStringLiteral("2")) << "a refused count is not written";
}

TEST_F(KorimbaEngineTest, FileWatchNotifiesOfAReception) {
    // A one-minute check interval means only the file watch can deliver the notice within five
    // seconds.
    engine->setCheckInterval(60000); // only the watch can tell within the wait below
    QSignalSpy notified(engine.get(), &FaxEngine::EngineNotify);
    log("2024/05/01 10:00:00\t1\t0\t101\tRecv/a.tif");
    ASSERT_TRUE(notified.wait(5000));
    EXPECT_EQ(engine->EntryCount(), 1);

    log("not a reception");
    // A malformed line changes the file but adds no entry, so no notice may come within 300 ms.
    EXPECT_FALSE(notified.wait(300)) << "a line that is no reception is no news";
}

TEST_F(KorimbaEngineTest, NotifiesAfterAReceptionLoggedByAnotherProcess) {
    QFile::remove(engine->layout().receptionLog());
    // This engine starts when there is no log file, so it must pick the file up once another
    // process creates it.
    KorimbaEngine fresh; // starts before the log exists
    fresh.setCheckInterval(60000);
    QSignalSpy notified(&fresh, &FaxEngine::EngineNotify);
    writeBlockFax(env.root() + "/fax.tif", 1, 98);
    const ProgramRun run =
        runSuiteProgram("kmbsuite", {"receive", "--fax-id", "101", env.root() + "/fax.tif"});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    // The spy records signals as they arrive, so the notice may already be counted before wait()
    // is called. Waiting then would sit out the timeout for a second notice.
    ASSERT_TRUE(notified.count() > 0 || notified.wait(5000));
    ASSERT_EQ(fresh.EntryCount(), 1);
    ASSERT_EQ(fresh.SelectEntry(0), 0);
    EXPECT_EQ(fresh.EntryFaxId(), QStringLiteral("101"));
    EXPECT_TRUE(QFileInfo(fresh.EntryDocument()).isFile());
    EXPECT_TRUE(fresh.EntryDocument().startsWith(suite() + "/Recv/"));
}

TEST_F(KorimbaEngineTest, LogFolderMadeLaterIsFollowed) {
    const struct {
        const char* what;
        bool keepSuiteDirectory;
        int checkInterval;
    } cases[] = {
        {"suite directory there, log folder made later: the watch", true, 60000},
        {"suite directory made later: the slow check", false, 100},
    };
    for (const auto& c : cases) {
        // The first case keeps the suite directory and removes only the log folder, which the
        // watch must follow once it appears. The second case removes the whole suite, which only
        // the 100 ms periodic check is expected to pick up. In both cases appending the record
        // creates whatever is missing.
        QDir(suite() + "/Log").removeRecursively();
        if (!c.keepSuiteDirectory)
            QDir(suite()).removeRecursively();
        KorimbaEngine late;
        late.setCheckInterval(c.checkInterval);
        QSignalSpy notified(&late, &FaxEngine::EngineNotify);
        RecordFile::appendRecord(late.layout().receptionLog(),
                                 {"2024/05/01 10:00:00", "1", "0", "101", "Recv/a.tif"});
        EXPECT_TRUE(notified.wait(5000)) << c.what;
        EXPECT_EQ(late.EntryCount(), 1) << c.what;
    }
}

TEST_F(KorimbaEngineTest, MonitorLifecycle) {
    EXPECT_EQ(engine->MonitorState(), 0) << "no monitor runs";
    ASSERT_EQ(engine->StartMonitor(5), 0);
    // Starting again while the monitor runs returns -3, and a running monitor reports state 501.
    EXPECT_EQ(engine->StartMonitor(5), -3);
    EXPECT_EQ(engine->MonitorState(), 501);
    const QString socket = engine->layout().monitorServerName();
    EXPECT_TRUE(QFileInfo::exists(socket));
    engine->CloseManager();
    EXPECT_EQ(engine->MonitorState(), 0);
    // Closing stops the monitor and removes its socket file.
    EXPECT_FALSE(QFileInfo::exists(socket));
    EXPECT_EQ(engine->StartMonitor(5), 0) << "a closed monitor can be started again";
}

TEST_F(KorimbaEngineTest, MonitorThatCannotStartIsAFailure) {
    const struct {
        const char* what;
        bool hideProgram;
        bool removeSuite;
    } cases[] = {
        {"no kmbmon anywhere", true, false},
        {"no suite directory to serve", false, true},
    };
    for (const auto& c : cases) {
        // Each case gets its own environment and suite, so hiding the program or removing the
        // suite does not carry into the next case.
        TestEnvironment own;
        ASSERT_EQ(runSuiteProgram("kmbsuite", {"init"}).exitCode, 0);
        if (c.hideProgram) {
            // Points both the suite program folder and PATH at an empty folder, so kmbmon cannot
            // be found.
            own.setVariable("KMBSUITE_BIN_DIR", own.root().toUtf8());
            own.setVariable("PATH", own.root().toUtf8());
        }
        KorimbaEngine engine;
        if (c.removeSuite)
            QDir(engine.layout().directory()).removeRecursively();
        const int result = engine.StartMonitor(5);
        EXPECT_NE(result, 0) << c.what;
        // A start that fails must report an error other than -3, which means already running, and
        // leave the state at 0.
        EXPECT_NE(result, -3) << c.what;
        EXPECT_EQ(engine.MonitorState(), 0) << c.what;
    }
}

} // namespace
