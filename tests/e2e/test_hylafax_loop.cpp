#include "GTestQtText.h"
#include "HylaFaxLoop.h"
#include "HylaFaxSuite.h"
#include "IniFile.h"
#include "SampleFaxPages.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

// The whole way through a real fax server with only the telephone lines simulated: a fax comes
// in on one line, HylaFAX's faxgetty files and announces it, the built program forwards it by a
// folder rule through the server, and faxq and faxsend transmit it on the other line. A pager
// rule for the same reception calls through the receiving line's modem, which the server gives
// up for the call and takes back after it.

namespace {

using HylaFaxLoop::kReceivingNumber;
const QString kForwardTo = QStringLiteral("0312340016");
const QString kPagerNumber = QStringLiteral("0398760016");
const QString kPagerTitle = QStringLiteral("受信のお知らせ");

class HylaFaxLoopTest : public HylaFaxSuite {
protected:
    static void SetUpTestSuite() {
        HylaFaxSuite::SetUpTestSuite();
        startLine(kReceivingNumber, QStringLiteral("TOVALDE LOOP IN"), HylaFaxLoop::kReceiveOnly);
        startLine(HylaFaxLoop::kSendingNumber, QStringLiteral("TOVALDE LOOP OUT"));
    }

    static EmulatedFaxLine& receiving() { return *lines[0]; }
    static EmulatedFaxLine& sending() { return *lines[1]; }

    void SetUp() override {
        HylaFaxSuite::SetUp();
        if (!IsSkipped())
            HylaFaxLoop::useServer(run, *server);
    }

    // A pager entry that dials through the receiving line's modem, and the rule for every
    // folder that calls it.
    void addPagerRuleOnReceivingLine() {
        const QString entries =
            run.environment().programDirectory() + QStringLiteral("/KmBell.inf");
        ASSERT_TRUE(IniFile::bWriteIni(entries, "Bell0", "BellTitle", kPagerTitle));
        ASSERT_TRUE(IniFile::bWriteIni(entries, "Bell0", "BellChecked0", "1"));
        ASSERT_TRUE(IniFile::bWriteIni(entries, "Bell0", "BellData0", kPagerNumber));
        const QString devices = run.environment().winePrefix() + QStringLiteral("/dosdevices");
        ASSERT_TRUE(QDir().mkpath(devices));
        ASSERT_TRUE(QFile::link(receiving().device(), devices + QStringLiteral("/com1")));
        run.setProfile(QStringLiteral("System"), QStringLiteral("Port"), QStringLiteral("COM1:"));
        run.setSetting(QStringLiteral("AllTrans"), QStringLiteral("1"));
        run.setSetting(QStringLiteral("AllTransPort"), QStringLiteral("ポケベル呼出し"));
        run.setSetting(QStringLiteral("AllTransAdr"), kPagerTitle);
    }

    bool callIn(const std::vector<FaxPage>& pages, const QString& name) {
        return HylaFaxLoop::callIn(receiving(), pages, run.environment().root() + '/' + name);
    }

    std::string logText() {
        return (run.forwardingLog().join('\n') + QStringLiteral("\n--\n") + run.programOutput())
            .toStdString();
    }

    TovaldeRun run;
};

} // namespace

TEST_F(HylaFaxLoopTest,
       AFaxThatCameInOnOneLineLeavesOnTheOtherAsItCameWhileThePagerBorrowsTheLine) {
    const QString rule = QStringLiteral("F/") + kForwardTo + QStringLiteral("＞ローカルモデム");
    const QString folder = HylaFaxLoop::addFolderRule(run, receiving(), rule);
    ASSERT_FALSE(folder.isEmpty()) << run.suite({QStringLiteral("modems")}).toStdString();
    // The line's FAX ID is the number faxgetty answers it with.
    EXPECT_EQ(run.profile(QStringLiteral("AGENT-Recv"), folder),
              kReceivingNumber + QStringLiteral(",代表⇒") + rule);
    addPagerRuleOnReceivingLine();
    ASSERT_TRUE(run.startUntilWaiting()) << run.programOutput().toStdString();

    const std::vector<FaxPage> pages = sampleFaxPages(2, 2200, true);
    ASSERT_TRUE(callIn(pages, QStringLiteral("incoming.tif")));

    // The pager rule runs first: its call goes out through the receiving line's modem.
    EXPECT_TRUE(receiving().waitForReport(QStringLiteral("dialled ") + kPagerNumber, 60000))
        << logText();

    // The folder rule's job is dialled on the sending line, and what it carries decodes to the
    // pages that came in, row for row.
    ASSERT_TRUE(sending().waitForReport(QStringLiteral("dialled ") + kForwardTo, 90000))
        << logText();
    const auto captured = sending().waitForReport(QStringLiteral("captured "), 60000);
    ASSERT_TRUE(captured.has_value()) << logText();
    // "captured FILE PAGES NUMBER complete"
    const QStringList fields = captured->text.split(' ');
    EXPECT_EQ(fields.value(2), QStringLiteral("2"));
    EXPECT_EQ(fields.value(4), QStringLiteral("complete"));
    std::vector<FaxPage> sent;
    std::string error;
    ASSERT_TRUE(readFaxPages(fields.value(1).toStdString(), &sent, &error)) << error;
    ASSERT_EQ(sent.size(), pages.size());
    for (std::size_t i = 0; i < pages.size(); ++i)
        EXPECT_EQ(sent[i], pages[i]) << "page " << i + 1 << ": " << pages[i].height << " rows in, "
                                     << sent[i].height << " out";

    // Both rules on record as done, under the receiving line's FAX ID.
    ASSERT_TRUE(TovaldeRun::waitFor([&] { return run.forwardingLogEntries().size() >= 2; }))
        << logText();
    const QVector<ForwardingLog::Line> log = run.forwardingLogEntries();
    ASSERT_EQ(log.size(), 2) << logText();
    for (const ForwardingLog::Line& line : log) {
        EXPECT_EQ(line.entry.outcome, ForwardingLog::Outcome::Ok) << logText();
        EXPECT_EQ(line.entry.faxId, kReceivingNumber);
    }

    // The server took the receiving line back after the call: faxgetty has it ready, and it
    // answers the next call. The sending line is back as well, so faxsend has ended and written
    // its record before the server goes.
    EXPECT_TRUE(receiving().waitUntilIdle(30000));
    EXPECT_TRUE(sending().waitUntilIdle(30000));
    EXPECT_EQ(run.terminate(), 0);
    const qsizetype filed = server->scriptCalls(QStringLiteral("faxrcvd")).size();
    EXPECT_TRUE(callIn(sampleFaxPages(1, 300, true), QStringLiteral("next.tif")));
    EXPECT_TRUE(TovaldeRun::waitFor(
        [&] { return server->scriptCalls(QStringLiteral("faxrcvd")).size() > filed; }));
}
