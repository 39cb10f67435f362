/*
 * Tests the pager dialer against a modem emulator reached through the serial device links in the
 * Wine prefix. Each call test writes the suite settings and a pager entry, then calls
 * Bell::iCallBell. It then compares the returned code, the lines the emulator received, and
 * whether the shared bell port ended closed. The fixture replaces the dialer's sleep with one a
 * hundred times faster, or with a tick counter, and resets the shared abort flag around each test
 * so that no abort or open port carries into the next. Table tests check the helpers on their own:
 * port-number parsing, pause rounding, result-code matching, result messages and the errors of the
 * serial port class.
 */
#include "Bell.h"
#include "GTestQtText.h"
#include "IniFile.h"
#include "MSCommBell.h"
#include "Main.h"
#include "ModemEmulator.h"
#include "TestEnvironment.h"

#include <QFile>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <vector>

// Readable failure output for the transcripts.
namespace {

// A tick of 200 ms passes in 2 ms: long enough for the emulator to answer within a read.
void quickSleep(int milliseconds) {
    // usleep takes microseconds, so each millisecond asked for becomes 10 µs, a hundredth of the
    // real time.
    QThread::usleep(static_cast<unsigned long>(milliseconds) * 10);
}

class BellDialer : public ::testing::Test {
protected:
    void SetUp() override {
        Bell::g_bBellAbort = false;
        Bell::setSleep(quickSleep);
    }

    // Closes the shared bell port, so a call that fails part-way through cannot leave the device
    // held for the next test; the empty function restores the dialer's own sleep.
    void TearDown() override {
        Bell::bCloseBellPort();
        Bell::g_bBellAbort = false;
        Bell::setSleep({});
    }

    static void setSuite(const QString& section, const QString& key,
                         const std::optional<QString>& value) {
        // An empty optional deletes the key, so a case can test a missing setting as distinct from
        // an empty one.
        if (value)
            IniFile::bWriteIni("KMB32.INI", section, key, *value);
        else
            IniFile::bDeleteIniKey("KMB32.INI", section, key);
    }

    // Rows are given as {check, number, pause}; rows past the given ones keep the values a fresh
    // BellInf has.
    static void saveEntry(int slot, const std::vector<BellRow>& rows) {
        BellInf entry;
        entry.strTitle = QStringLiteral("呼出%1").arg(slot);
        for (std::size_t row = 0; row < rows.size(); ++row)
            entry.rows[row] = rows[row];
        Main::SaveBellEdit(slot, entry);
    }

    // Counts ticks instead of sleeping them.
    void countTicks() {
        ticks_ = 0;
        // Every sleep call counts as one tick, whatever length it asks for, and nothing waits.
        Bell::setSleep([this](int) { ++ticks_; });
    }

    TestEnvironment env;
    int ticks_ = 0;
};

// The whole exchange of a finished call: reset, initialisation, the dials in order, then hang-up.
QStringList conversation(const QStringList& dials) {
    return QStringList{"ATZ", "ATE0Q0X0V1"} + dials + QStringList{"ATH0"};
}

} // namespace

TEST_F(BellDialer, PulseDialsTheNumberWithPrefixThenSendsDataAsTones) {
    ModemEmulator modem(env.winePrefix());
    ASSERT_TRUE(modem.isReady());
    setSuite("Modem", "DialMode", "2");
    setSuite("Modem", "DialPrefix", "0");
    setSuite("System", "Port", "COM1:");
    // Only checked rows are dialled: row 2 (check 0) and row 4 (check 2) are skipped. Dial mode 2
    // with prefix 0 turns the first row into ATDP plus "0" plus "0312345678", while "*2#" still
    // goes out as tones.
    saveEntry(0, {{1, "0312345678", "1"}, {0, "111", "0"}, {1, "*2#", "3"}, {2, "333", ""}});

    EXPECT_EQ(Bell::iCallBell(0), 0);
    EXPECT_EQ(modem.transcript(), conversation({"ATDP00312345678;", "ATDT*2#;"}));
    EXPECT_FALSE(Bell::bellPort().PortOpen());
}

TEST_F(BellDialer, DialLetterAndPrefixApplyToTheFirstRowOnly) {
    ModemEmulator modem(env.winePrefix());
    ASSERT_TRUE(modem.isReady());
    // Modes 1 and 2 dial pulse and modes 0 and 3 dial tone, always for the first row only. When
    // that row is not checked (0 or 2), neither the letter nor the prefix reaches the "55" row.
    const struct {
        std::optional<QString> dialMode;
        std::optional<QString> prefix;
        int firstRowCheck;
        QStringList dials;
    } cases[] = {
        {"0", "9", 1, {"ATDT9123;", "ATDT55;"}},
        {std::nullopt, std::nullopt, 1, {"ATDT123;", "ATDT55;"}},
        {"1", "", 1, {"ATDP123;", "ATDT55;"}},
        {"3", "00", 1, {"ATDT00123;", "ATDT55;"}},
        {"2", "0", 0, {"ATDT55;"}},
        {"2", "0", 2, {"ATDT55;"}},
    };
    // The emulator keeps one transcript across calls, so each case compares only the lines after
    // the previous call's.
    int seen = 0;
    for (const auto& c : cases) {
        setSuite("Modem", "DialMode", c.dialMode);
        setSuite("Modem", "DialPrefix", c.prefix);
        saveEntry(0, {{c.firstRowCheck, "123", ""}, {1, "55", ""}});
        EXPECT_EQ(Bell::iCallBell(0), 0);
        const QStringList lines = modem.transcript();
        EXPECT_EQ(lines.mid(seen), conversation(c.dials)) << c.dialMode.value_or("-").toStdString();
        seen = lines.size();
    }
}

TEST_F(BellDialer, NothingToDialLeavesThePortAlone) {
    ModemEmulator modem(env.winePrefix());
    ASSERT_TRUE(modem.isReady());
    // A checked first row with no number leaves slot 0 with nothing to call, even though later
    // rows have numbers; the other cases are negative slots, an unknown title's index and slots
    // never saved.
    saveEntry(0, {{1, "", "0"}, {1, "55", "0"}, {1, "66", "0"}});
    saveEntry(1, {{1, "123", "0"}});
    for (int slot : {0, -1, -5, Main::iFindBellTitle("どこにもない"), 7, 100})
        EXPECT_EQ(Bell::iCallBell(slot), -1) << slot;
    EXPECT_TRUE(modem.transcript().isEmpty());
}

TEST_F(BellDialer, PortNameChoosesTheDevice) {
    saveEntry(0, {{1, "123", "0"}});
    // Each case starts an emulator on the device the setting should pick: an absent, empty or bare
    // "COM" setting falls back to 1, and lower case is accepted.
    const struct {
        std::optional<QString> port;
        int device;
    } cases[] = {{"COM3:", 3}, {"COM10", 10}, {"COM", 1}, {"", 1}, {std::nullopt, 1}, {"com2", 2}};
    for (const auto& c : cases) {
        ModemEmulator modem(env.winePrefix(), c.device);
        ASSERT_TRUE(modem.isReady());
        setSuite("System", "Port", c.port);
        EXPECT_EQ(Bell::iCallBell(0), 0) << c.port.value_or("-").toStdString();
        EXPECT_EQ(modem.transcript(), conversation({"ATDT123;"}))
            << c.port.value_or("-").toStdString();
    }
}

TEST_F(BellDialer, PortNumberTable) {
    // Text too short to hold a number gives 1, while a non-numeric or too large number gives 0,
    // the value that UnopenablePortsEndWithMinusTwo shows cannot be opened. The prefix itself is
    // not checked, as "AUX7" gives 7.
    const struct {
        QString setting;
        int port;
    } cases[] = {{"COM1:", 1},  {"COM3:", 3}, {"COM10", 10}, {"COM", 1},  {"", 1},        {"CO", 1},
                 {"COM2::", 2}, {"COMX", 0},  {"COM 4", 4},  {"AUX7", 7}, {"COM99999", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(Bell::iBellPortNumber(c.setting), c.port) << c.setting.toStdString();
}

TEST_F(BellDialer, UnopenablePortsEndWithMinusTwo) {
    saveEntry(0, {{1, "123", "0"}});
    // com5 points at a path that does not exist, so the link is there but cannot be opened.
    QFile::link(env.root() + "/gone", env.winePrefix() + "/dosdevices/com5");
    for (const QString& port :
         {QStringLiteral("COM5"), QStringLiteral("COM200"), QStringLiteral("COMX")}) {
        setSuite("System", "Port", port);
        EXPECT_EQ(Bell::iCallBell(0), -2) << port.toStdString();
        EXPECT_FALSE(Bell::bellPort().PortOpen());
    }
}

TEST_F(BellDialer, PortHeldByAnotherProgramEndsWithMinusTwoAndStaysWithIt) {
    ModemEmulator modem(env.winePrefix());
    ASSERT_TRUE(modem.isReady());
    saveEntry(0, {{1, "123", "0"}});
    // The same device reached through a second name must still count as taken.
    QFile::link(QFile::symLinkTarget(modem.linkPath()), env.winePrefix() + "/dosdevices/com2");
    // With no port setting the call goes to COM1, the same device the holder has opened as COM2.
    MSCommBell holder;
    holder.setCommPort(2);
    holder.setPortOpen(true);

    EXPECT_EQ(Bell::iCallBell(0), -2);
    EXPECT_TRUE(holder.PortOpen());
    EXPECT_TRUE(modem.transcript().isEmpty());
}

TEST_F(BellDialer, ModemThatDoesNotAcknowledgeEndsWithMinusTwoAndAClosedPort) {
    saveEntry(0, {{1, "123", "0"}});
    const struct {
        const char* name;
        QStringList script;
        bool abortFirst;
        QStringList transcript;
    } cases[] = {
        {"error", {"--reply", "ATE0Q0X0V1=ERROR"}, false, {"ATZ", "ATE0Q0X0V1"}},
        {"silent initialisation", {"--reply", "ATE0Q0X0V1=silence"}, false, {"ATZ", "ATE0Q0X0V1"}},
        // Nothing arrives once the call is being aborted: the reset goes unanswered.
        {"aborted", {}, true, {"ATZ"}},
    };
    // transcriptOnceItHas waits for the expected number of lines, which may still be arriving
    // after the call has returned.
    for (const auto& c : cases) {
        ModemEmulator modem(env.winePrefix(), 1, c.script);
        ASSERT_TRUE(modem.isReady());
        Bell::g_bBellAbort = c.abortFirst;
        EXPECT_EQ(Bell::iCallBell(0), -2) << c.name;
        Bell::g_bBellAbort = false;
        EXPECT_EQ(modem.transcriptOnceItHas(c.transcript.size()), c.transcript) << c.name;
        EXPECT_FALSE(Bell::bellPort().PortOpen()) << c.name;
    }
}

// A modem that answers nothing is given one reply wait (100 polls of a tick, about 20 s), not
// one per read attempt and command.
TEST_F(BellDialer, SilentModemEndsTheCallAfterOneReplyWait) {
    ModemEmulator modem(env.winePrefix(), 1, {"--default", "silence"});
    ASSERT_TRUE(modem.isReady());
    saveEntry(0, {{1, "123", "0"}});
    countTicks();
    EXPECT_EQ(Bell::iCallBell(0), -2);
    // The call stops at the first unanswered command, so only the reset reaches the modem.
    EXPECT_EQ(ticks_, 100);
    EXPECT_EQ(modem.transcriptOnceItHas(1), QStringList{"ATZ"});
    EXPECT_FALSE(Bell::bellPort().PortOpen());
}

// Each reply arrives in two pieces 40 ms apart, so the dialer has to keep reading until a whole
// result code has come.
TEST_F(BellDialer, ResultCodeSplitOverTwoReadsIsRecognised) {
    ModemEmulator modem(env.winePrefix(), 1,
                        {"--reply", "ATZ=split", "--reply", "ATE0Q0X0V1=split", "--reply",
                         "ATDT*=split", "--split-delay", "40"});
    ASSERT_TRUE(modem.isReady());
    saveEntry(0, {{1, "123", "0"}, {1, "45", "0"}});
    EXPECT_EQ(Bell::iCallBell(0), 0);
    EXPECT_EQ(modem.transcript(), conversation({"ATDT123;", "ATDT45;"}));
}

// A modem that stops answering in the middle of a call is hung up at once instead of being
// given a reply wait for every row still to come and for the hang-up.
TEST_F(BellDialer, ModemFallingSilentInTheCallEndsItWithMinusThree) {
    ModemEmulator modem(env.winePrefix(), 1, {"--reply", "ATDT2*=silence"});
    ASSERT_TRUE(modem.isReady());
    saveEntry(0, {{1, "1", "0"}, {1, "2", "0"}, {1, "3", "0"}});
    EXPECT_EQ(Bell::iCallBell(0), -3);
    // The five lines are reset, initialisation, dials 1 and 2, and the hang-up; row 3 is never
    // dialled.
    EXPECT_EQ(modem.transcriptOnceItHas(5), conversation({"ATDT1;", "ATDT2;"}));
    EXPECT_FALSE(Bell::bellPort().PortOpen());
    EXPECT_EQ(Bell::strGetBellResultMsg(-3),
              QStringLiteral("ダイヤルトーンの送出に失敗しました。"));
}

// BUSY, NO CARRIER and ERROR after a dial, and NO DIALTONE after the hang-up, still count as
// success, and every row is dialled.
TEST_F(BellDialer, RepliesToDialsAndHangUpDoNotStopTheCall) {
    ModemEmulator modem(env.winePrefix(), 1,
                        {"--reply", "ATDT1*=BUSY", "--reply", "ATDT2*=NO CARRIER", "--reply",
                         "ATDT3*=ERROR", "--reply", "ATH0=NO DIALTONE"});
    ASSERT_TRUE(modem.isReady());
    saveEntry(0, {{1, "1", "0"}, {1, "2", "0"}, {1, "3", "0"}, {1, "4", "0"}});
    EXPECT_EQ(Bell::iCallBell(0), 0);
    EXPECT_EQ(modem.transcript(), conversation({"ATDT1;", "ATDT2;", "ATDT3;", "ATDT4;"}));
}

TEST_F(BellDialer, AbortDuringARowsPauseSkipsTheRestButHangsUp) {
    ModemEmulator modem(env.winePrefix());
    ASSERT_TRUE(modem.isReady());
    saveEntry(0, {{1, "100", "0"},
                  {1, "11", "0"},
                  {1, "22", "600"},
                  {1, "33", "0"},
                  {1, "44", "0"},
                  {1, "55", "0"}});
    // The click that aborts arrives as a window event while the dialer lets them run.
    QTimer watcher;
    // Sets the abort flag as soon as row "22" has gone out, while the dialer is in that row's 600
    // pause.
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (modem.transcript().contains("ATDT22;"))
            Bell::g_bBellAbort = true;
    });
    watcher.start(5);

    // An abort ends the call with 0, not an error code. Rows 33 to 55 are skipped, and the flag
    // stays set until TearDown clears it.
    EXPECT_EQ(Bell::iCallBell(0), 0);
    // Once aborted, the hang-up goes out without waiting for its reply.
    EXPECT_EQ(modem.transcriptOnceItHas(6), conversation({"ATDT100;", "ATDT11;", "ATDT22;"}));
    EXPECT_TRUE(Bell::g_bBellAbort);
    EXPECT_FALSE(Bell::bellPort().PortOpen());
}

TEST_F(BellDialer, SecondCallDuringARunningCallIsRefusedAndTheFirstGoesOn) {
    ModemEmulator modem(env.winePrefix());
    ASSERT_TRUE(modem.isReady());
    saveEntry(0, {{1, "100", "0"}, {1, "11", "5"}, {1, "22", "0"}});
    saveEntry(1, {{1, "999", "0"}, {1, "88", "0"}});
    std::optional<int> nested;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        // The guard allows a single nested attempt, made while the first call pauses after row
        // "11".
        if (!nested && modem.transcript().contains("ATDT11;"))
            nested = Bell::iCallBell(1);
    });
    watcher.start(0);

    EXPECT_EQ(Bell::iCallBell(0), 0);
    ASSERT_TRUE(nested.has_value());
    // The refused call sends nothing, as the transcript holds only slot 0's rows.
    EXPECT_EQ(*nested, -2);
    EXPECT_EQ(modem.transcript(), conversation({"ATDT100;", "ATDT11;", "ATDT22;"}));
    EXPECT_FALSE(Bell::bellPort().PortOpen());

    watcher.stop();
    // Once the first call has closed the port, the same slot dials normally.
    EXPECT_EQ(Bell::iCallBell(1), 0);
}

TEST_F(BellDialer, PauseLengthInTicks) {
    const struct {
        double seconds;
        int ticks;
    } cases[] = {{3, 15}, {0, 0}, {-1, 0}, {2.5, 12}, {0.3, 2}, {0.1, 0}, {0.5, 2}, {0.7, 4}};
    // Ticks are 200 ms with halves rounded to even: 2.5 s is 12.5 ticks and gives 12, 0.3 s is 1.5
    // and gives 2, 0.5 s is 2.5 and gives 2, 0.1 s is 0.5 and gives 0.
    for (const auto& c : cases) {
        countTicks();
        Bell::WaitBellSeconds(c.seconds);
        EXPECT_EQ(ticks_, c.ticks) << c.seconds;
    }
    countTicks();
    Bell::g_bBellAbort = true;
    Bell::WaitBellSeconds(3);
    EXPECT_EQ(ticks_, 0);
    // An aborted call passes even a pause of thousands of years at once, instead of spinning
    // through its ticks.
    Bell::WaitBellSeconds(1e11);
    EXPECT_EQ(ticks_, 0);
}

// A code counts only when followed by a carriage return, and matching is case-sensitive.
// "BUSY\r\nOK\r\n" yields OK because OK comes first in the table, and a command echo before the
// code is ignored.
TEST_F(BellDialer, ResultCodesAreMatchedInTableOrderAndOnlyWithACarriageReturn) {
    const struct {
        QString text;
        QString code;
    } cases[] = {
        {"\r\nOK\r\n", "OK"},
        {"OK", ""},
        {"\r\nO", ""},
        {"K\r\n", ""},
        {"ok\r", ""},
        {"BUSY\r\nOK\r\n", "OK"},
        {"\r\nNO CARRIER\r\n", "NO CARRIER"},
        {"NO DIALTONE\r", "NO DIALTONE"},
        {"ATE0\r\r\nERROR\r\n", "ERROR"},
        {"\r\nBUSY\r\n", "BUSY"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Bell::strMatchModemResult(c.text), c.code) << c.text.toStdString();
}

// Only the four codes the dialer returns have messages; any other code gives empty text.
TEST_F(BellDialer, ResultMessages) {
    const struct {
        int code;
        QString message;
    } cases[] = {
        {0, "正常に終了しました。"},
        {-1, "呼び出し情報がありません。"},
        {-2, "COMポートのオープンに失敗しました。"},
        {-3, "ダイヤルトーンの送出に失敗しました。"},
        {1, ""},
        {-4, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Bell::strGetBellResultMsg(c.code), c.message) << c.code;
}

TEST_F(BellDialer, SerialPortRaisesInsteadOfFailingQuietly) {
    MSCommBell port;
    // Port numbers outside 1 to 255 are refused.
    EXPECT_THROW(port.setCommPort(0), MSCommError);
    EXPECT_THROW(port.setCommPort(256), MSCommError);
    for (const QString& settings :
         {QStringLiteral("19200,N,8"), QStringLiteral("fast,N,8,1"), QStringLiteral("19200,X,8,1"),
          QStringLiteral("19200,N,9,1"), QStringLiteral("19200,N,8,3"), QStringLiteral("")})
        EXPECT_THROW(port.setSettings(settings), MSCommError) << settings.toStdString();
    // Lower-case parity and 1.5 stop bits are valid, whereas each string above has a missing
    // field, a non-numeric speed, an unknown parity, or data or stop bits out of range.
    EXPECT_NO_THROW(port.setSettings("19200,e,7,1.5"));
    EXPECT_THROW(port.setOutput("ATZ\r"), MSCommError);
    EXPECT_THROW(port.InBufferCount(), MSCommError);
    EXPECT_THROW(port.Input(), MSCommError);
    port.setCommPort(9);
    // No device is linked for port 9, so opening throws and the port stays closed.
    EXPECT_THROW(port.setPortOpen(true), MSCommError);
    EXPECT_FALSE(port.PortOpen());
}

TEST_F(BellDialer, SerialPortTalksToTheModemAndRefusesASecondOpen) {
    ModemEmulator modem(env.winePrefix());
    ASSERT_TRUE(modem.isReady());
    MSCommBell port;
    port.setCommPort(1);
    port.setSettings("19200,N,8,1");
    port.setPortOpen(true);
    // A second open, and a change of port while open, both throw and leave port 1 in use.
    EXPECT_THROW(port.setPortOpen(true), MSCommError);
    EXPECT_THROW(port.setCommPort(2), MSCommError);
    EXPECT_EQ(port.CommPort(), 1);

    port.setOutput("ATE0\r");
    QString received;
    // Polls for up to about one second, appending input until the OK line has arrived.
    for (int i = 0; i < 500 && !received.contains("OK\r\n"); ++i) {
        QThread::msleep(2);
        if (port.InBufferCount() > 0)
            received += port.Input();
    }
    // The command comes back echoed because echo was still on when ATE0 arrived; reading drained
    // the buffer.
    EXPECT_EQ(received, "ATE0\r\r\nOK\r\n");
    EXPECT_EQ(port.InBufferCount(), 0);
    port.setPortOpen(false);
    EXPECT_FALSE(port.PortOpen());
}
