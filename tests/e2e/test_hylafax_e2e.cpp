#include "FaxPages.h"
#include "ForwardingRecord.h"
#include "GTestQtText.h"
#include "HylaFaxMailSuite.h"
#include "PrivateCups.h"
#include "TovaldeRun.h"

#include <QDateTime>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

// The built program over a real fax server of the test's own (HylaFAX's faxq and hfaxd):
// receptions placed in its received queue as the receiver (faxgetty) records them are forwarded
// by folder rules into its send queue or onto a printer, and a server that stops and comes back
// loses nothing.

namespace {

const QString kModem = QStringLiteral("ttyE2E");

class HylaFaxForwardingTest : public HylaFaxMailSuite {
protected:
    void SetUp() override {
        HylaFaxSuite::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(PrivateHylaFax::writeSampleFax(fax, 2, true));
        server->addModem({kModem, QStringLiteral("+81.3.1111.7777")});
        run.setSetting(QStringLiteral("FaxEngine"), QStringLiteral("hylafax"));
        run.setSetting(QStringLiteral("FaxServer"), server->host());
        run.setSetting(QStringLiteral("FaxUser"), QStringLiteral("tovalde"));
        run.setSetting(QStringLiteral("FaxAdminPassword"),
                       QString::fromLatin1(PrivateHylaFax::adminPassword));
        run.setSetting(QStringLiteral("FaxSpool"), server->spool());
        run.setSetting(QStringLiteral("FaxLockDirectory"), locks.path());
        run.setSetting(QStringLiteral("AutoRun"), QStringLiteral("True"));
        run.setSetting(QStringLiteral("FolderTRans"), QStringLiteral("1"));
        run.setProfile(QStringLiteral("Monitor"), QStringLiteral("RingCount"), QStringLiteral("4"));
    }

    // Starts the program and waits until it waits for receptions. Entering waiting also sets
    // the rings before answer of the server's receivers, and this test is the one of its modem.
    bool startWaiting() {
        const QString pipe = server->spool() + QStringLiteral("/FIFO.") + kModem;
        const int receiver = ::open(QFile::encodeName(pipe).constData(), O_RDONLY | O_NONBLOCK);
        if (receiver < 0)
            return false;
        QByteArray heard;
        const bool waiting = run.startUntilWaiting([&] {
            char buffer[256];
            const ssize_t n = ::read(receiver, buffer, sizeof buffer);
            if (n > 0)
                heard.append(buffer, n);
            return heard.contains("CRingsBeforeAnswer:4");
        });
        ::close(receiver);
        return waiting;
    }

    // A reception dated `seconds` after `base`, into the folder with `subaddress` as FAX ID.
    QString receive(const QString& subaddress, const QDateTime& time, bool announce = true) {
        PrivateHylaFax::Reception reception;
        reception.modem = kModem;
        reception.localNumber = QStringLiteral("+81.3.1111.7777");
        reception.subaddress = subaddress;
        reception.time = time;
        reception.announce = announce;
        return server->placeReception(fax, reception);
    }

    std::vector<PrivateHylaFax::Job> jobsTo(const QString& number) const {
        std::vector<PrivateHylaFax::Job> found;
        for (const PrivateHylaFax::Job& job : server->jobs()) {
            if (job.number == number)
                found.push_back(job);
        }
        return found;
    }

    // The mark is the time waiting began; receptions are dated well after it, so a loaded
    // machine's slow start cannot make them look old.
    static QDateTime later(int seconds) {
        return QDateTime::currentDateTime().addSecs(120 + seconds);
    }

    QByteArray contents(const QString& path) { return run.environment().readFile(path); }
    static std::vector<FaxPage> pagesOf(const QString& path) {
        std::vector<FaxPage> pages;
        std::string error;
        EXPECT_TRUE(readFaxPages(path.toStdString(), &pages, &error)) << error;
        return pages;
    }
    // What the forwarding log says, for a failure's message.
    std::string logText() {
        return (run.forwardingLog().join('\n') + QStringLiteral("\n--\n") + run.programOutput())
            .toStdString();
    }

    // Starts the program waiting with folder rule 1 `rule`, mailing through the suite's mail
    // server, which the first test that mails starts. The test goes on unless this skipped it
    // or failed.
    void startMailing(const QString& rule) {
        if (const QString unavailable = readyMailServer(); !unavailable.isEmpty())
            GTEST_SKIP() << unavailable.toStdString();
        run.setSetting(QStringLiteral("SmtpServer"),
                       QStringLiteral("127.0.0.1:%1").arg(smtp->plainPort()));
        run.setSetting(QStringLiteral("SmtpSecurity"), QStringLiteral("none"));
        run.setSetting(QStringLiteral("MailFrom"), QStringLiteral("fax@example.jp"));
        run.setProfile(QStringLiteral("AGENT-Recv"), QStringLiteral("1"), rule);
        ASSERT_TRUE(startWaiting()) << run.programOutput().toStdString();
    }

    TovaldeRun run;
    QTemporaryDir locks;
    QString fax = run.environment().root() + QStringLiteral("/fine.tif");
};

} // namespace

TEST_F(HylaFaxForwardingTest, AFolderRuleSendsTheReceptionToANumber) {
    run.setProfile(QStringLiteral("AGENT-Recv"), QStringLiteral("1"),
                   QStringLiteral("201,代表⇒F/0312345678＞ローカルモデム"));
    ASSERT_TRUE(startWaiting()) << run.programOutput().toStdString();

    const QString name = receive(QStringLiteral("201"), later(0));
    ASSERT_FALSE(name.isEmpty());
    EXPECT_TRUE(TovaldeRun::waitFor([&] { return !jobsTo(QStringLiteral("0312345678")).empty(); }))
        << logText();
    const auto jobs = jobsTo(QStringLiteral("0312345678"));
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].tag, QStringLiteral("転送:201"));
    EXPECT_EQ(jobs[0].owner, QStringLiteral("tovalde"));
    EXPECT_EQ(pagesOf(jobs[0].document),
              pagesOf(server->spool() + QStringLiteral("/recvq/") + name));
    const QVector<ForwardingLog::Line> log = run.forwardingLogEntries();
    ASSERT_EQ(log.size(), 1) << logText();
    EXPECT_EQ(log.first().entry.faxId, QStringLiteral("201"));
    EXPECT_EQ(log.first().entry.receptionKey, name);
    EXPECT_EQ(log.first().entry.outcome, ForwardingLog::Outcome::Ok);
    EXPECT_EQ(run.terminate(), 0);
}

TEST_F(HylaFaxForwardingTest, APrinterRulePrintsTheReception) {
    PrivateCups cups;
    if (!cups.isRunning())
        GTEST_SKIP() << cups.unavailableReason().toStdString();
    const QString queue = QStringLiteral("HylaFaxE2E");
    QString error;
    ASSERT_TRUE(cups.addPdfQueue(queue, &error)) << error.toStdString();
    run.setProfile(QStringLiteral("AGENT-Recv"), QStringLiteral("1"),
                   QStringLiteral("202,印刷⇒P/") + queue);
    ASSERT_TRUE(startWaiting()) << run.programOutput().toStdString();

    receive(QStringLiteral("202"), later(0));
    ASSERT_TRUE(TovaldeRun::waitFor([&] { return !run.forwardingLogEntries().isEmpty(); }))
        << run.programOutput().toStdString();
    const ForwardingLog::Entry printed = run.forwardingLogEntries().first().entry;
    ASSERT_EQ(printed.outcome, ForwardingLog::Outcome::Ok) << logText();
    // The job is titled with the name of the document Tovalde keeps.
    const QString pdf = cups.waitForPdf(QFileInfo(printed.document).completeBaseName(), 60000);
    ASSERT_FALSE(pdf.isEmpty()) << logText();
    EXPECT_EQ(PrivateCups::pdfInfo(pdf).value(QStringLiteral("Pages")), QStringLiteral("2"));
    QFile::remove(pdf);
    // Printing queues no fax: the server holds no job for this folder's reception.
    for (const PrivateHylaFax::Job& job : server->jobs())
        EXPECT_NE(job.tag, QStringLiteral("転送:202")) << "job " << job.id.toStdString();
    EXPECT_EQ(run.terminate(), 0);
}

// The server's transfer log has minutes; the documents' own dates have seconds.
TEST_F(HylaFaxForwardingTest, TwoReceptionsInTheSameMinuteAreBothForwarded) {
    run.setProfile(QStringLiteral("AGENT-Recv"), QStringLiteral("1"),
                   QStringLiteral("203,二件⇒F/0312340203"));
    ASSERT_TRUE(startWaiting()) << run.programOutput().toStdString();
    QDateTime minute = later(0);
    minute.setTime(QTime(minute.time().hour(), minute.time().minute(), 0));
    minute = minute.addSecs(60);
    receive(QStringLiteral("203"), minute.addSecs(10));
    receive(QStringLiteral("203"), minute.addSecs(41));
    EXPECT_TRUE(TovaldeRun::waitFor([&] {
        return jobsTo(QStringLiteral("0312340203")).size() == 2;
    })) << logText();
    EXPECT_EQ(run.terminate(), 0);
}

// A mail rule mails through the mail server of the settings. A reception that comes while the
// mail server takes its time is noticed meanwhile and mailed next, each fax once.
TEST_F(HylaFaxForwardingTest, AMailRuleMailsEachReceptionOnceThroughASlowMailServer) {
    startMailing(QStringLiteral("205,メール⇒F/＞soumu@example.jp"));
    if (IsSkipped() || HasFatalFailure())
        return;

    smtp->queueWait(QStringLiteral("DATA"), 1000);
    const QString first = receive(QStringLiteral("205"), later(0));
    // Once the program has fetched the first, its mail is on the way to the waiting server.
    const QString cache = run.environment().root();
    ASSERT_TRUE(TovaldeRun::waitFor([&] {
        QDirIterator kept(cache, {QStringLiteral("*-") + first}, QDir::Files,
                          QDirIterator::Subdirectories);
        return kept.hasNext();
    })) << logText();
    const QString second = receive(QStringLiteral("205"), later(1));
    const QList<PrivateSmtp::Message> mails = smtp->waitForMessages(2, 60000);
    ASSERT_EQ(mails.size(), 2) << logText();
    for (int i = 0; i < 2; ++i) {
        const QString name = i == 0 ? first : second;
        EXPECT_EQ(mails[i].rcptTos, QStringList{QStringLiteral("soumu@example.jp")});
        EXPECT_EQ(mails[i].subject, QStringLiteral("転送:205"));
        ASSERT_GE(mails[i].parts.size(), 2);
        EXPECT_EQ(mails[i].parts[1].fileName, name);
        EXPECT_EQ(mails[i].parts[1].data,
                  contents(server->spool() + QStringLiteral("/recvq/") + name));
    }
    EXPECT_TRUE(TovaldeRun::waitFor([&] { return run.forwardingLogEntries().size() == 2; }))
        << logText();
    for (const ForwardingLog::Line& line : run.forwardingLogEntries())
        EXPECT_EQ(line.entry.outcome, ForwardingLog::Outcome::Ok) << logText();
    EXPECT_EQ(smtp->waitForMessages(3, 500).size(), 2);
    EXPECT_EQ(run.terminate(), 0);
}

// The system's SIGTERM while the mail server holds a mail ends the program within seconds, not
// at the server's answer; the rule waits in the record for its retry.
TEST_F(HylaFaxForwardingTest, SigtermEndsTheProgramWhileTheMailServerHoldsAMail) {
    startMailing(QStringLiteral("206,メール⇒F/＞soumu@example.jp"));
    if (IsSkipped() || HasFatalFailure())
        return;

    smtp->queueWait(QStringLiteral("DATA"), 120000);
    receive(QStringLiteral("206"), later(0));
    ASSERT_TRUE(TovaldeRun::waitFor([&] { return smtp->queueTaken(); })) << logText();
    QElapsedTimer took;
    took.start();
    EXPECT_EQ(run.terminate(), 0);
    EXPECT_LT(took.elapsed(), 5000);

    EXPECT_EQ(smtp->waitForAbandoned(1), QStringList{QStringLiteral("DATA")});
    EXPECT_TRUE(smtp->messages().isEmpty());
    const QVector<ForwardingLog::Line> lines = run.forwardingLogEntries();
    ASSERT_EQ(lines.size(), 1) << logText();
    EXPECT_EQ(lines[0].entry.outcome, ForwardingLog::Outcome::Error);
    EXPECT_TRUE(lines[0].entry.reason.startsWith(
        QStringLiteral("受信待機の中断またはプログラムの終了のため、"
                       "メールを送信していません（soumu@example.jp）。")))
        << logText();
    FileRecordStore store;
    ForwardingRecord record(store);
    record.load();
    EXPECT_EQ(record.retries().size(), 1);
}

// Last: it stops the shared server and starts it again.
TEST_F(HylaFaxForwardingTest, AServerThatStopsGivesErrorsAndForwardingResumesWhenItIsBack) {
    run.setProfile(QStringLiteral("AGENT-Recv"), QStringLiteral("1"),
                   QStringLiteral("204,停止⇒F/0312340204"));
    ASSERT_TRUE(startWaiting()) << run.programOutput().toStdString();
    const auto outageErrors = [&] {
        int errors = 0;
        for (const ForwardingLog::Line& line : run.forwardingLogEntries())
            errors += line.entry.outcome == ForwardingLog::Outcome::Error &&
                      line.entry.reason.startsWith(
                          QStringLiteral("受信記録を読めませんでした: FAXサーバー"));
        return errors;
    };

    server->stop();
    // faxgetty goes on receiving while the scheduler and the client server are down.
    const QString during = receive(QStringLiteral("204"), later(0), false);
    ASSERT_FALSE(during.isEmpty());
    EXPECT_TRUE(TovaldeRun::waitFor([&] { return outageErrors() == 1; })) << logText();
    EXPECT_TRUE(run.isRunning()) << run.programOutput().toStdString();

    ASSERT_TRUE(server->restart()) << server->unavailableReason().toStdString();
    EXPECT_TRUE(TovaldeRun::waitFor([&] {
        return jobsTo(QStringLiteral("0312340204")).size() == 1;
    })) << logText();
    // One error for the whole outage.
    EXPECT_EQ(outageErrors(), 1);
    EXPECT_EQ(run.terminate(), 0);
}
