#include "ForwardingDoubles.h"
#include "GTestQtText.h"
#include "HylaFaxEngine.h"
#include "HylaFaxMailSuite.h"
#include "IniFile.h"
#include "KmbDocument.h"
#include "PrivateServerEngine.h"
#include "SettingsStore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <gtest/gtest.h>
#include <memory>

// Mail rules through the forwarder over the fax-server engine, against a real fax server and a
// real mail server of the test's own: receptions placed in the server's received queue are
// forwarded by their rules, and what the mail server kept is taken apart as a mail program
// would.

namespace {

const QString kFax = ForwardingScenario::kFax;
const QString kIfaxProfiles = QStringLiteral("C:\\KORIMBA\\Inifile\\IFAXPROF.INI");

void storeSetting(const QString& key, const QString& value) {
    ASSERT_TRUE(SettingsStore::saveSetting("KmbRxTrans", "Setting", key, value));
}

class MailRoutesTest : public HylaFaxMailSuite {
protected:
    void SetUp() override {
        HylaFaxSuite::SetUp();
        if (IsSkipped())
            return;
        if (const QString unavailable = readyMailServer(); !unavailable.isEmpty())
            GTEST_SKIP() << unavailable.toStdString();
        ASSERT_TRUE(PrivateHylaFax::writeSampleFax(fax, 3, true));

        // The suite's profile names its folder, where the internet-fax profiles are.
        QDir(env.winePrefix()).mkpath(QStringLiteral("drive_c/KORIMBA/Inifile"));
        ASSERT_TRUE(IniFile::bWriteIni("KMB32.INI", "Path", "KMB Directory", "C:\\KORIMBA\\"));
        const std::pair<QString, QString> profiles[] = {
            {"PROFILECNT", "2"},
            {"PROFILENAME1", QStringLiteral("大阪支店")},
            {"PROFILEADDRESS1", "osaka@example.jp"},
            {"PROFILENAME2", QStringLiteral("名古屋支店")},
        };
        for (const auto& [key, value] : profiles)
            ASSERT_TRUE(IniFile::bWriteIni(kIfaxProfiles, "IFAXPROF", key, value));

        storeSetting("SmtpServer", QStringLiteral("127.0.0.1:%1").arg(smtp->plainPort()));
        storeSetting("SmtpSecurity", "none");
        storeSetting("MailFrom", "fax@example.jp");
        storeSetting("IfaxDefaultAddress", "ifax@gw.example.jp");

        HylaFaxSettings settings = privateServerSettings(
            *server, locks.path(), env.root() + QStringLiteral("/cache/documents"));
        settings.timeoutMs = 3000;
        engine = std::make_unique<HylaFaxEngine>(settings);
        forwarder = std::make_unique<ReceptionForwarder>(*engine, document, routines.routines(),
                                                         window, log, record, clock);
        forwarder->setRetrySchedule(RetrySchedule({60}));
        // What the server holds already is not news to this test.
        forwarder->beginWaiting();
    }

    // A reception into the folder with FAX ID `faxId` that the engine has listed; its name.
    QString receive(const QString& faxId) {
        PrivateHylaFax::Reception reception;
        reception.subaddress = faxId;
        const QString name = server->placeReception(fax, reception);
        EXPECT_FALSE(name.isEmpty());
        EXPECT_TRUE(
            waitWhileEventsRun([&] { return indexOfReception(*engine, name) >= 0; }, 10000));
        return name;
    }

    // A poll of the waiting cycle: forwards what is new.
    void poll() {
        const ReceptionScan::Result found = ReceptionScan::findNew(*engine, record.marks(), [] {});
        ASSERT_NE(found.first(), -1) << "nothing new to forward";
        int lptr = found.first();
        forwarder->INS_Transmit(lptr);
    }

    // A retry falls due.
    void after(int seconds) {
        clock.time = clock.time.addSecs(seconds);
        forwarder->runDueRetries();
    }

    void setRule(const QString& faxId, const QString& adr) {
        window.rules = {};
        window.rules.folderSwitch = 1;
        ReceiveFolderRow row;
        row.strFaxId = faxId;
        row.strFolder = QStringLiteral("営業部");
        row.rule = {kFax, adr};
        window.rules.rows.append(row);
    }

    // "outcome|try|reason" of every try written to the forwarding log.
    QStringList tries() const {
        QStringList result;
        QFile file(log.path());
        if (!file.open(QIODevice::ReadOnly))
            return result;
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (const auto read = ForwardingLog::parse(line))
                result << QStringLiteral("%1|%2|%3")
                              .arg(ForwardingLog::outcomeText(read->entry.outcome))
                              .arg(read->entry.tryNumber)
                              .arg(read->entry.reason);
        }
        return result;
    }

    TestEnvironment env;
    QTemporaryDir locks;
    QString fax = env.root() + QStringLiteral("/fine.tif");
    Journal journal;
    KmbDocument document;
    JournalWindow window{journal};
    JournalRoutines routines{journal};
    FixedClock clock{QDateTime::currentDateTime()};
    ForwardingLog log{env.root() + QStringLiteral("/forwarding.log"),
                      ForwardingLog::kDefaultLimitBytes, [this] { return clock.time; }};
    MemoryRecordStore store;
    ForwardingRecord record{store};
    std::unique_ptr<HylaFaxEngine> engine;
    std::unique_ptr<ReceptionForwarder> forwarder;
};

} // namespace

// Every mail route mails where it says, with the received fax as it is and as a PDF; a route
// with nowhere to mail to is given up at once, saying what is missing.
TEST_F(MailRoutesTest, EachMailRouteMailsWhereItSays) {
    struct Case {
        const char* name;
        QString adr;
        QString recipient; // empty: given up
        QString reason;    // a part of it
        std::function<void()> prepare = {};
    };
    const Case cases[] = {
        {"a typed address", QStringLiteral("＞taro@example.jp"), "taro@example.jp", ""},
        {"the standard internet-fax address", QStringLiteral("＞インターネットFAXの標準の宛先"),
         "ifax@gw.example.jp", ""},
        {"a fax number through the standard gateway",
         QStringLiteral("03-5555-0199＞インターネットFAXの標準の宛先"),
         "FAX=0355550199@gw.example.jp", ""},
        {"no standard address set", QStringLiteral("＞インターネットFAXの標準の宛先"), "",
         "インターネットFAXの標準の宛先が設定されていません（環境設定の IfaxDefaultAddress）。",
         [] { storeSetting("IfaxDefaultAddress", ""); }},
        {"a profile with its address", QStringLiteral("＞大阪支店"), "osaka@example.jp", ""},
        {"a profile without one", QStringLiteral("＞名古屋支店"), "",
         QStringLiteral("インターネットFAXのプロファイル「名古屋支店」にメールアドレスがありません"
                        "（IFAXPROF.INI の PROFILEADDRESS2）。")},
        {"a profile no longer there", QStringLiteral("＞札幌支店"), "",
         "経路「札幌支店」はFAXサーバーの経路でも"},
    };
    const size_t jobs = server->jobs().size();
    int id = 400;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        smtp->clear();
        storeSetting("IfaxDefaultAddress", "ifax@gw.example.jp");
        if (c.prepare)
            c.prepare();
        const QString faxId = QString::number(++id);
        setRule(faxId, c.adr);
        const QString name = receive(faxId);
        poll();

        const QStringList logged = tries();
        ASSERT_FALSE(logged.isEmpty());
        if (c.recipient.isEmpty()) {
            EXPECT_TRUE(logged.last().startsWith("given-up|1|")) << logged.last().toStdString();
            EXPECT_TRUE(logged.last().contains(c.reason)) << logged.last().toStdString();
            EXPECT_TRUE(record.retries().isEmpty());
            EXPECT_TRUE(smtp->waitForMessages(1, 300).isEmpty());
            continue;
        }
        EXPECT_EQ(logged.last(), "ok|1|");
        const auto kept = smtp->waitForMessages(1);
        ASSERT_EQ(kept.size(), 1);
        const PrivateSmtp::Message& mail = kept[0];
        EXPECT_EQ(mail.rcptTos, QStringList{c.recipient});
        EXPECT_EQ(mail.subject, QStringLiteral("転送:") + faxId);
        ASSERT_EQ(mail.parts.size(), 3);
        const QString body = QString::fromUtf8(mail.parts[0].data);
        EXPECT_TRUE(body.contains(QStringLiteral("FAX ID：") + faxId)) << body.toStdString();
        EXPECT_TRUE(body.contains(QStringLiteral("受信フォルダ：営業部"))) << body.toStdString();
        EXPECT_TRUE(body.contains(QStringLiteral("ページ数：3"))) << body.toStdString();
        EXPECT_EQ(mail.parts[1].contentType, "image/tiff");
        EXPECT_EQ(mail.parts[1].fileName, name);
        EXPECT_EQ(mail.parts[1].data,
                  env.readFile(server->spool() + QStringLiteral("/recvq/") + name));
        EXPECT_EQ(mail.parts[2].contentType, "application/pdf");
        EXPECT_EQ(mail.parts[2].fileName, QFileInfo(name).completeBaseName() + ".pdf");
        EXPECT_EQ(PrivateSmtp::pdfPages(mail.parts[2].data), 3);
    }
    // Nothing went out as a fax.
    EXPECT_EQ(server->jobs().size(), jobs);
}

// The mail server's answer decides: a temporary failure is tried again by the schedule and the
// mail arrives once; a refusal is given up at once with the server's own words. The window's
// events run while the server takes its time.
TEST_F(MailRoutesTest, TheMailServersAnswerDecidesTheOutcome) {
    struct Case {
        const char* name;
        std::function<void()> prepare;
        QStringList tries; // "outcome|try|" and a part of the reason
        int delivered;
    };
    const Case cases[] = {
        {"try again later, then accepted",
         [] { smtp->queueReply("RCPT", "451 4.3.0 Mailbox busy, try again later"); },
         {"error|1|メールの送信に失敗しました（taro@example.jp）: 451 4.3.0 Mailbox busy, try "
          "again later",
          "ok|2|"},
         1},
        {"refused",
         [] { smtp->queueReply("RCPT", "550 5.1.1 <taro@example.jp>: Recipient unknown"); },
         {"given-up|1|メールの送信に失敗しました（taro@example.jp）: "
          "550 5.1.1 <taro@example.jp>: Recipient unknown"},
         0},
        {"a wrong password",
         [] {
             storeSetting("SmtpServer", QStringLiteral("127.0.0.1:%1").arg(smtp->startTlsPort()));
             storeSetting("SmtpSecurity", "starttls");
             storeSetting("SmtpCaFile", smtp->certificate());
             storeSetting("SmtpUser", PrivateSmtp::kUser);
             storeSetting("SmtpPassword", "wrong");
         },
         {"given-up|1|メールの送信に失敗しました（taro@example.jp）: "
          "535 5.7.8 Authentication credentials invalid"},
         0},
        {"no server there",
         [] {
             storeSetting("SmtpServer",
                          QStringLiteral("127.0.0.1:%1").arg(PrivateSmtp::closedPort()));
         },
         {"error|1|メールの送信に失敗しました（taro@example.jp）: Failed to connect to 127.0.0.1 "
          "port",
          "given-up|2|メールの送信に失敗しました（taro@example.jp）: Failed to connect to "
          "127.0.0.1 "
          "port"},
         0},
        {"a slow server", [] { smtp->queueWait("DATA", 1500); }, {"ok|1|"}, 1},
        // The mail goes without the document; the reason must not read as a mail never sent.
        {"a document over the attachment limit",
         [] { storeSetting("MailMaxBytes", "100"); },
         {"given-up|1|メール（taro@example.jp）は送信しましたが、原稿の大きさ"},
         1},
    };
    int id = 500;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        smtp->clear();
        QFile::remove(log.path());
        c.prepare();
        const QString faxId = QString::number(++id);
        setRule(faxId, QStringLiteral("＞taro@example.jp"));
        receive(faxId);

        int ticks = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker.start(20);
        QElapsedTimer took;
        took.start();
        poll();
        // A timer of the window keeps running however long the server takes.
        if (took.elapsed() > 1000) {
            EXPECT_GT(ticks, 10) << took.elapsed() << " ms";
        }
        after(60);

        const QStringList logged = tries();
        ASSERT_EQ(logged.size(), c.tries.size()) << logged.join('\n').toStdString();
        for (int i = 0; i < logged.size(); ++i)
            EXPECT_TRUE(logged[i].startsWith(c.tries[i])) << logged[i].toStdString();
        EXPECT_EQ(smtp->waitForMessages(c.delivered, 2000).size(), c.delivered);
        // Nothing more is owed but the try the schedule still has in hand.
        after(3600);
        EXPECT_EQ(smtp->messages().size(), c.delivered);
        // Every case starts afresh from the plain server.
        storeSetting("SmtpServer", QStringLiteral("127.0.0.1:%1").arg(smtp->plainPort()));
        storeSetting("SmtpSecurity", "none");
        storeSetting("SmtpUser", "");
        storeSetting("SmtpPassword", "");
        storeSetting("MailMaxBytes", "");
    }
}

// Leaving waiting or closing stops a mail on its way within about a second, wherever it is, and
// one that has not begun never starts: the rule waits for its retry, which mails the fax once.
TEST_F(MailRoutesTest, StoppingForwardingEndsTheMailAndItsRetryMailsItOnce) {
    const struct {
        const char* name;
        bool held; // the mail server holds the whole message when forwarding is stopped
    } cases[] = {
        {"stopped while the mail server holds the message", true},
        {"stopped before the mail begins", false},
    };
    int id = 700;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        smtp->clear();
        QFile::remove(log.path());
        const QString faxId = QString::number(++id);
        setRule(faxId, QStringLiteral("＞taro@example.jp"));
        receive(faxId);

        routines.forwardingStopped = !c.held;
        QElapsedTimer sinceStop;
        QTimer stopper;
        if (c.held) {
            smtp->queueWait("DATA", 120000);
            QObject::connect(&stopper, &QTimer::timeout, [&] {
                if (!routines.forwardingStopped && smtp->queueTaken()) {
                    routines.forwardingStopped = true;
                    sinceStop.start();
                }
            });
            stopper.start(20);
        }
        poll();
        stopper.stop();
        if (c.held) {
            ASSERT_TRUE(sinceStop.isValid());
            EXPECT_LT(sinceStop.elapsed(), 3000);
            EXPECT_EQ(smtp->waitForAbandoned(1), QStringList{"DATA"});
        }
        EXPECT_EQ(tries(), QStringList{"error|1|受信待機の中断またはプログラムの終了のため、"
                                       "メールを送信していません（taro@example.jp）。"});
        EXPECT_EQ(record.retries().size(), 1);
        EXPECT_TRUE(smtp->messages().isEmpty());

        routines.forwardingStopped = false;
        after(60);
        EXPECT_EQ(tries().value(1), "ok|2|");
        const auto kept = smtp->waitForMessages(1);
        ASSERT_EQ(kept.size(), 1);
        EXPECT_EQ(kept[0].subject, QStringLiteral("転送:") + faxId);
        EXPECT_TRUE(record.retries().isEmpty());
    }
}

// Sent without forwarding's description, a mail still tells when the fax came, its FAX ID and
// its pages, as the engine knows them.
TEST_F(MailRoutesTest, TheEngineDescribesAReceptionNobodyDescribed) {
    const QString name = receive(QStringLiteral("601"));
    int index = engine->EntryCount() - 1;
    while (index >= 0 && !(engine->SelectEntry(index) == 0 && engine->EntryKey() == name))
        --index;
    ASSERT_GE(index, 0);
    const QString time = engine->EntryTime();
    engine->SetRoute(QStringLiteral("taro@example.jp"));
    EXPECT_EQ(engine->SendDocument(QStringLiteral("転送:601"), engine->EntryDocument(), QString(),
                                   QString()),
              0);
    const auto kept = smtp->waitForMessages(1);
    ASSERT_EQ(kept.size(), 1);
    const QString body = QString::fromUtf8(kept[0].parts.value(0).data);
    EXPECT_TRUE(body.contains(QStringLiteral("受信日時：") + time)) << body.toStdString();
    EXPECT_TRUE(body.contains(QStringLiteral("FAX ID：601"))) << body.toStdString();
    EXPECT_TRUE(body.contains(QStringLiteral("ページ数：3"))) << body.toStdString();
    EXPECT_EQ(kept[0].parts.value(1).fileName, name);
}
