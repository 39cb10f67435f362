/*
 * Runs the kmbmon monitor as a real process on its own suite and talks to it through
 * LocalMonitorLink over a local socket. The tests cover pokes that change the line state and are
 * recorded, refusing to start a second monitor, ending on SIGTERM or on a close request,
 * recovering from a killed monitor's leftover socket, and very long suite paths. They also check
 * where the socket folder goes when no runtime directory is set: only a private folder owned by
 * this user is used, and any other folder is left untouched. A final test checks that the link
 * gives up within its timeout when no monitor answers.
 */
#include "KorimbaEngine.h"
#include "LocalMonitorLink.h"
#include "MonitorProtocol.h"
#include "SuiteLayout.h"
#include "SuiteTestSupport.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <QProcess>

#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// kmbmon run as a process on a suite of its own.
class MonitorProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(runSuiteProgram("kmbsuite", {"init"}).exitCode, 0);
        // The layout is read from the profile that init just wrote, so its socket name matches the
        // monitor's.
        layout = std::make_unique<SuiteLayout>(SuiteLayout::fromProfile());
    }
    void TearDown() override {
        if (monitor.state() != QProcess::NotRunning) {
            // A monitor still running at the end of a test is killed, so it cannot answer in the
            // next test's suite.
            monitor.kill();
            monitor.waitForFinished();
        }
    }
    void startMonitor(const QStringList& arguments = {}) {
        monitor.start(builtProgram("suite/kmbmon"), arguments);
        ASSERT_TRUE(monitor.waitForStarted());
        LocalMonitorLink link(layout->monitorServerName(), 500);
        // The monitor counts as started only once it answers a state query. The test polls every
        // 20 ms for up to 10 seconds, with each query timing out after 500 ms.
        ASSERT_TRUE(waitUntil([&] { return link.state().has_value(); }, 10000, 20))
            << monitor.readAllStandardError().constData();
    }
    QList<QStringList> pokes() { return tabLines(runSuiteProgram("kmbsuite", {"pokes"}).out); }

    TestEnvironment env;
    std::unique_ptr<SuiteLayout> layout;
    QProcess monitor;
};

TEST_F(MonitorProcessTest, PokesMoveTheLineStateAndAreRecorded) {
    startMonitor();
    LocalMonitorLink link(layout->monitorServerName());
    const QString topic = MonitorProtocol::controlTopic;
    EXPECT_EQ(link.state(), 501);
    const struct {
        QString topic;
        const char* item;
        const char* data;
        bool accepted;
        int state;
    } steps[] = {
        {topic, "Goidle", "", true, 0},
        {topic, "Goidle", "", true, 0},
        {topic, "GoActive", "KORIMBA 自動転送", true, 501},
        {topic, "goidle", "", true, 0},
        {topic, "Reboot", "now", false, 0},
        {QStringLiteral("OTHER|TOPIC"), "GoActive", "", false, 0},
        {topic, "GoActive", "", true, 501},
    };
    QList<QStringList> expected;
    for (const auto& s : steps) {
        EXPECT_EQ(link.poke(s.topic, s.item, s.data), s.accepted) << s.item;
        EXPECT_EQ(link.state(), s.state) << s.item;
        expected.append({QString::fromUtf8(s.item), QString::fromUtf8(s.data)});
    }
    EXPECT_EQ(pokes(), expected);
    // The state subcommand reads the same 501 that the link reports.
    EXPECT_EQ(runSuiteProgram("kmbsuite", {"state"}).out, "501\n");
}

TEST_F(MonitorProcessTest, SecondMonitorLeavesTheFirstInCharge) {
    startMonitor();
    LocalMonitorLink link(layout->monitorServerName());
    // Going idle first sets the state to 0, not the 501 a fresh monitor reports, so the state
    // check shows the first monitor still answers.
    ASSERT_TRUE(link.poke(MonitorProtocol::controlTopic, "Goidle", ""));
    const ProgramRun second = runSuiteProgram("kmbmon", {});
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_EQ(monitor.state(), QProcess::Running);
    EXPECT_EQ(link.state(), 0) << "the first monitor still answers";
}

TEST_F(MonitorProcessTest, EndsOnSigtermAndOnCloseRemovingItsSocket) {
    const QString socket = layout->monitorServerName();
    startMonitor();
    ASSERT_TRUE(QFileInfo::exists(socket));
    ::kill(pid_t(monitor.processId()), SIGTERM);
    ASSERT_TRUE(monitor.waitForFinished(5000));
    EXPECT_EQ(monitor.exitStatus(), QProcess::NormalExit);
    // Ending on SIGTERM is a normal exit, and the socket file is gone afterwards.
    EXPECT_FALSE(QFileInfo::exists(socket));

    startMonitor();
    EXPECT_TRUE(LocalMonitorLink(socket).requestClose());
    ASSERT_TRUE(monitor.waitForFinished(5000));
    EXPECT_FALSE(QFileInfo::exists(socket));
    // Once the monitor has closed, a state query gets no answer.
    EXPECT_EQ(LocalMonitorLink(socket).state(), std::nullopt);
}

TEST_F(MonitorProcessTest, KilledMonitorsSocketDoesNotStopTheNextOne) {
    startMonitor();
    // A killed monitor cannot clean up, yet the next one must still start and answer on the same
    // name.
    monitor.kill();
    monitor.waitForFinished();
    startMonitor();
    EXPECT_EQ(LocalMonitorLink(layout->monitorServerName()).state(), 501);
}

TEST_F(MonitorProcessTest, SuiteDirectoryOfAnyLengthGetsAMonitor) {
    QString deep = env.root();
    // Grows the path past 400 characters, well past what a local socket address can hold on Linux.
    while (deep.size() < 400)
        deep += QStringLiteral("/長いフォルダ名のスイート");
    ASSERT_TRUE(QDir().mkpath(deep));
    layout = std::make_unique<SuiteLayout>(deep);
    startMonitor({"--suite-dir", deep});
    EXPECT_TRUE(LocalMonitorLink(layout->monitorServerName())
                    .poke(MonitorProtocol::controlTopic, "Goidle", ""));
    // Checks that this monitor answers on its own channel, separate from the default suite's.
    EXPECT_NE(layout->monitorServerName(), SuiteLayout::fromProfile().monitorServerName());
}

mode_t modeOf(const QString& path) {
    // lstat does not follow a link, so a link is judged by itself. If the call fails, the zeroed
    // struct gives a mode of 0.
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st.st_mode;
}

// Without a runtime directory the channel lives in the temporary directory, where anyone may
// have made the folder first: only a folder of this user's that nobody else may enter is used,
// and a folder that is not is left as it was.
TEST(MonitorChannelFolder, InTheTemporaryDirectoryOnlyAPrivateFolderOfThisUsersIsUsed) {
    TestEnvironment env;
    ASSERT_EQ(runSuiteProgram("kmbsuite", {"init"}).exitCode, 0);
    const QString temporary = env.root() + QStringLiteral("/temporary");
    ASSERT_TRUE(QDir().mkpath(temporary));
    env.setVariable("XDG_RUNTIME_DIR", std::nullopt);
    env.setVariable("TMPDIR", QFile::encodeName(temporary));
    // With no runtime directory set, the channel folder is `kmbsuite-<uid>` under TMPDIR.
    const QString folder = temporary + QStringLiteral("/kmbsuite-%1").arg(::geteuid());
    const SuiteLayout layout = SuiteLayout::fromProfile();

    EXPECT_EQ(QFileInfo(layout.monitorServerName()).absolutePath(), folder);
    // Asking for the server name is what creates the folder, with mode 0700.
    EXPECT_EQ(modeOf(folder) & 07777, 0700u) << "made private";
    {
        KorimbaEngine engine;
        ASSERT_EQ(engine.StartMonitor(5), 0);
        EXPECT_EQ(engine.MonitorState(), 501);
        engine.CloseManager();
    }

    const QString elsewhere = env.root() + QStringLiteral("/private");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    ::chmod(QFile::encodeName(elsewhere).constData(), 0700);
    const struct {
        const char* what;
        std::function<void()> plant;
        bool needsRoot;
    } cases[] = {
        {"open to everyone", [&] { ::mkdir(QFile::encodeName(folder).constData(), 0777); }, false},
        {"readable by the group", [&] { ::mkdir(QFile::encodeName(folder).constData(), 0750); },
         false},
        {"a link to a private folder", [&] { QFile::link(elsewhere, folder); }, false},
        {"a file", [&] { env.writeFile(folder, "x"); }, false},
        {"another user's",
         [&] {
             ::mkdir(QFile::encodeName(folder).constData(), 0700);
             [[maybe_unused]] const int r =
                 ::chown(QFile::encodeName(folder).constData(), 65534, 65534);
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Only root can give a folder to another user, so that case is skipped for anyone else.
        if (c.needsRoot && ::geteuid() != 0)
            continue;
        QDir(folder).removeRecursively();
        QFile::remove(folder);
        // With the umask cleared, each planted folder gets exactly the mode it is made with.
        const mode_t umaskBefore = ::umask(0);
        c.plant();
        ::umask(umaskBefore);
        const mode_t planted = modeOf(folder);

        QString problem;
        // Every planted folder is refused: there is no server name, the problem names the folder,
        // the engine returns monitorChannelRefused and kmbmon exits with 1. The folder's mode is
        // left as planted.
        EXPECT_EQ(layout.monitorServerName(&problem), QString());
        EXPECT_TRUE(problem.contains(folder)) << problem.toStdString();
        KorimbaEngine engine;
        EXPECT_EQ(engine.StartMonitor(5), KorimbaEngine::monitorChannelRefused);
        const ProgramRun monitor = runSuiteProgram("kmbmon", {});
        EXPECT_EQ(monitor.exitCode, 1);
        EXPECT_TRUE(monitor.err.contains(QFile::encodeName(folder))) << monitor.err.constData();
        EXPECT_EQ(LocalMonitorLink(layout.monitorServerName()).state(), std::nullopt);
        EXPECT_EQ(modeOf(folder), planted) << "left as it was";
    }
}

TEST(MonitorLink, FailsWithinItsTimeoutWhenNobodyAnswers) {
    TestEnvironment env;
    const QString name = env.root() + QStringLiteral("/silent.sock");
    // The first case connects but gets no reply, and the second has no server to connect to. With
    // a 300 ms timeout, the three calls must all fail in well under five seconds.
    QLocalServer silent; // accepts connections, never answers
    ASSERT_TRUE(silent.listen(name));
    const struct {
        QString server;
    } cases[] = {{name}, {env.root() + QStringLiteral("/nobody.sock")}};
    for (const auto& c : cases) {
        LocalMonitorLink link(c.server, 300);
        QElapsedTimer clock;
        clock.start();
        EXPECT_FALSE(link.poke(MonitorProtocol::controlTopic, "Goidle", ""));
        EXPECT_EQ(link.state(), std::nullopt);
        EXPECT_FALSE(link.requestClose());
        EXPECT_LT(clock.elapsed(), 5000) << "the link must give up, not hang";
    }
}

} // namespace
