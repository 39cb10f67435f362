/*
 * Tests forwarding a received fax by mail, and the SMTP conversation beneath it, against one local
 * PrivateSmtp server shared by the whole suite. SetUpTestSuite starts the server and writes three
 * sample files once: a three-page TIFF, a copy cut to half its bytes, and an empty file; SetUp
 * skips each test when the server cannot run and clears whatever it has kept. Tests call
 * FaxMail::deliver or SmtpTransfer::send with settings from plain(), then read what the server
 * kept through waitForMessages, or make it refuse or hold a stage beforehand with queueReply and
 * queueWait. MailDelivery::start runs a delivery on another thread and hands back its future and a
 * stop.
 */
#include "FaxMail.h"
#include "GTestQtText.h"
#include "MailDelivery.h"
#include "MailMessage.h"
#include "PrivateSmtp.h"
#include "SampleFax.h"
#include "SmtpTransfer.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFutureWatcher>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <memory>

namespace {

using Outcome = MailResult::Outcome;

// One server and a few real faxes for the whole program.
class MailServer : public ::testing::Test {
protected:
    // The server and the folder are static, so they are made once for all tests in the suite and
    // live until TearDownTestSuite.
    static void SetUpTestSuite() {
        server = std::make_unique<PrivateSmtp>();
        files = std::make_unique<QTemporaryDir>();
        // The three-page document the other two sample files are made from.
        ASSERT_TRUE(SampleFax::write(threePages(), 3, true));
        QFile whole(threePages());
        ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
        // Cut short after its first page: libtiff still reads one page.
        QFile cut(cutShort());
        ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
        // Half the bytes of the whole file: a 40000-byte TIFF gives a 20000-byte copy.
        cut.write(whole.read(whole.size() / 2));
        QFile empty(emptyFile());
        // Opening for writing creates the file, and nothing is written, so it stays at zero bytes
        // once the QFile closes at the end of this function.
        ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    }
    static void TearDownTestSuite() {
        server.reset();
        files.reset();
    }
    void SetUp() override {
        // GTEST_SKIP in SetUp skips the test body, with the server's reason as the message.
        if (!server->isRunning())
            GTEST_SKIP() << server->unavailableReason().toStdString();
        // Clearing before each test keeps messages from earlier tests out of the counts below.
        server->clear();
    }

    static QString threePages() { return files->filePath("fax00012.tif"); }
    static QString cutShort() { return files->filePath("cut.tif"); }
    static QString emptyFile() { return files->filePath("empty.tif"); }

    // A file that cannot be opened gives an empty array, which the comparisons below then see as
    // different content.
    static QByteArray bytesOf(const QString& path) {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }

    // Settings for the server's unencrypted port with no login; caFile names the server's
    // certificate so that cases switching to TLS trust it.
    static MailSettings plain() {
        MailSettings s;
        s.smtpServer = QStringLiteral("127.0.0.1:%1").arg(server->plainPort());
        s.security = SmtpSecurity::None;
        s.mailFrom = "fax@example.jp";
        s.caFile = server->certificate();
        return s;
    }

    // The defaults describe the three-page sample: its subject, the ID 101, the reception time,
    // the folder and the page count appear in the mail's subject and body below.
    static FaxMail::ReceivedFax reception(const QString& document = threePages(), int pages = 3) {
        return {QStringLiteral("転送:101"), "101", "2026/12/01 10:00:00",
                QStringLiteral("営業部"),   pages, document};
    }

    // A small message with a CRLF-terminated one-line body, used where only the SMTP conversation
    // is under test.
    static MailMessage shortMessage() {
        return {"fax@example.jp",           QString(), "taro@example.jp", QStringLiteral("テスト"),
                QStringLiteral("本文\r\n"), {}};
    }

    // Returns the first part with exactly this content type, or nullptr; the pointer points into
    // m.parts and is valid only while m lives.
    static const PrivateSmtp::Part* partOfType(const PrivateSmtp::Message& m, const QString& type) {
        for (const auto& part : m.parts) {
            if (part.contentType == type)
                return &part;
        }
        return nullptr;
    }

    // An empty string when the message has no text/plain part.
    static QString bodyOf(const PrivateSmtp::Message& m) {
        const auto* text = partOfType(m, "text/plain");
        return text ? QString::fromUtf8(text->data) : QString();
    }

    // Inline static members, so SetUpTestSuite, the helpers and every TEST_F use the same server
    // and folder.
    static inline std::unique_ptr<PrivateSmtp> server;
    static inline std::unique_ptr<QTemporaryDir> files;
};

// A full forwarding: the subject travels as a base64 UTF-8 encoded word, the Message-ID ends in
// the sender's domain, and the mail holds the text, the TIFF unchanged and a PDF of the same three
// pages.
TEST_F(MailServer, AForwardedFaxArrivesWithItsSubjectNoteAndDocumentAsTiffAndPdf) {
    const MailResult result = FaxMail::deliver(reception(), "taro@example.jp", plain());
    EXPECT_EQ(result.outcome, Outcome::Ok) << result.reason.toStdString();
    EXPECT_EQ(result.responseCode, 250);
    EXPECT_TRUE(result.serverReply.startsWith("250 ")) << result.serverReply.toStdString();
    EXPECT_EQ(result.reason, "");

    // Waits until the server has kept one message and returns what it has.
    const auto kept = server->waitForMessages(1);
    ASSERT_EQ(kept.size(), 1);
    const PrivateSmtp::Message& m = kept.front();
    EXPECT_EQ(m.mailFrom, "fax@example.jp");
    EXPECT_EQ(m.rcptTos, QStringList{"taro@example.jp"});
    EXPECT_EQ(m.to, "taro@example.jp");
    EXPECT_EQ(m.subject, QStringLiteral("転送:101"));
    EXPECT_TRUE(m.rawSubject.startsWith("=?UTF-8?B?")) << m.rawSubject.toStdString();
    EXPECT_EQ(m.from, QStringLiteral("KORIMBA 自動転送 <fax@example.jp>"));
    EXPECT_FALSE(m.date.isEmpty());
    EXPECT_TRUE(m.messageId.endsWith("@example.jp>")) << m.messageId.toStdString();

    ASSERT_EQ(m.parts.size(), 3);
    EXPECT_EQ(m.parts[0].contentType, "text/plain");
    EXPECT_EQ(m.parts[0].charset, "utf-8");
    // The body names the TIFF after the document file, and the PDF after the same name with .pdf.
    EXPECT_EQ(bodyOf(m),
              QStringLiteral("FAXを受信しましたので転送します。\r\n"
                             "\r\n"
                             "受信日時：2026/12/01 10:00:00\r\n"
                             "FAX ID：101\r\n"
                             "受信フォルダ：営業部\r\n"
                             "ページ数：3\r\n"
                             "\r\n"
                             "原稿はTIFファイル（fax00012.tif）として添付しています。\r\n"
                             "同じ原稿をPDFファイル（fax00012.pdf）としても添付しています。\r\n"));
    const auto* tiff = partOfType(m, "image/tiff");
    ASSERT_TRUE(tiff);
    EXPECT_EQ(tiff->fileName, "fax00012.tif");
    EXPECT_EQ(tiff->disposition, "attachment");
    EXPECT_TRUE(tiff->data == bytesOf(threePages()));
    const auto* pdf = partOfType(m, "application/pdf");
    ASSERT_TRUE(pdf);
    EXPECT_EQ(pdf->fileName, "fax00012.pdf");
    EXPECT_EQ(PrivateSmtp::pdfPages(pdf->data), 3);
}

// Each row sets attachPdf, the size limit and the document, and checks the outcome, the parts
// sent, the body's closing line and a piece of the reason.
TEST_F(MailServer, WhatGoesWithTheMailFollowsTheSettingsAndTheDocument) {
    const qint64 tiffBytes = bytesOf(threePages()).size();
    const struct {
        const char* name;
        bool attachPdf;
        qint64 maxBytes;
        QString document;
        Outcome outcome;
        QStringList types; // of the parts, in order
        QString bodyLine;  // the body's last line
        // An empty reason piece is contained in any reason, so those rows place no condition on
        // it.
        QString reason;    // part of it
    } cases[] = {
        {"PDF switched off",
         false,
         MailSettings::kDefaultMaxBytes,
         threePages(),
         Outcome::Ok,
         {"text/plain", "image/tiff"},
         QStringLiteral("原稿はTIFファイル（fax00012.tif）として添付しています。"),
         ""},
        {"no room for the PDF",
         true,
         tiffBytes + 1,
         threePages(),
         Outcome::Ok,
         {"text/plain", "image/tiff"},
         QStringLiteral("PDFファイルも添付すると添付の上限（%1 バイト）を超えるため、"
                        "PDFファイルは添付していません。")
             .arg(QLocale(QLocale::Japanese).toString(tiffBytes + 1)),
         ""},
        {"document larger than the limit",
         true,
         tiffBytes - 1,
         threePages(),
         Outcome::Permanent,
         {"text/plain"},
         QStringLiteral("原稿の大きさ（%1 バイト）が添付の上限（%2 バイト）を超えるため、"
                        "原稿は添付していません。")
             .arg(QLocale(QLocale::Japanese).toString(tiffBytes),
                  QLocale(QLocale::Japanese).toString(tiffBytes - 1)),
         "添付の上限（MailMaxBytes、"},
        {"document cut short: no PDF that lacks pages",
         true,
         MailSettings::kDefaultMaxBytes,
         cutShort(),
         Outcome::Ok,
         {"text/plain", "image/tiff"},
         QStringLiteral("PDFファイルは作成できなかったため、添付していません。"),
         ""},
        {"document gone",
         true,
         MailSettings::kDefaultMaxBytes,
         files->filePath("gone.tif"),
         Outcome::Permanent,
         {"text/plain"},
         QStringLiteral("原稿のファイルを読めなかったため、原稿は添付していません。"),
         "gone.tif を読めないため、原稿は添付していません: "},
        {"document empty",
         true,
         MailSettings::kDefaultMaxBytes,
         emptyFile(),
         Outcome::Permanent,
         {"text/plain"},
         QStringLiteral("原稿のファイルを読めなかったため、原稿は添付していません。"),
         "が空のため、原稿は添付していません。"},
    };
    // Every row runs in the same test, so the server is cleared at the top of each one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server->clear();
        MailSettings settings = plain();
        settings.attachPdf = c.attachPdf;
        settings.maxBytes = c.maxBytes;
        const MailResult result =
            FaxMail::deliver(reception(c.document), "taro@example.jp", settings);
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_TRUE(result.reason.contains(c.reason)) << result.reason.toStdString();
        // The recipient hears of the reception either way.
        const auto kept = server->waitForMessages(1);
        ASSERT_EQ(kept.size(), 1);
        QStringList types;
        for (const auto& part : kept.front().parts)
            types << part.contentType;
        EXPECT_EQ(types, c.types);
        // The body's last line is compared with its CRLF, as the body is CRLF-terminated
        // throughout.
        EXPECT_TRUE(bodyOf(kept.front()).endsWith(c.bodyLine + "\r\n"))
            << bodyOf(kept.front()).toStdString();
        // Whatever TIFF is attached, the cut-short one included, must be the document's bytes
        // unchanged.
        if (c.types.contains("image/tiff")) {
            EXPECT_TRUE(partOfType(kept.front(), "image/tiff")->data == bytesOf(c.document));
        }
    }
}

// Each row points the settings at one of the server's ports, with or without a login and trust in
// its certificate, and checks whether the short message gets through.
TEST_F(MailServer, EncryptionAndLogin) {
    const struct {
        const char* name;
        SmtpSecurity security;
        int port;
        QString user;
        QString password;
        bool trustServer;
        Outcome outcome;
        QString reason; // part of it
    } cases[] = {
        {"STARTTLS and a login", SmtpSecurity::StartTls, server->startTlsPort(), PrivateSmtp::kUser,
         PrivateSmtp::kPassword, true, Outcome::Ok, ""},
        {"TLS from the start and a login", SmtpSecurity::Tls, server->tlsPort(), PrivateSmtp::kUser,
         PrivateSmtp::kPassword, true, Outcome::Ok, ""},
        {"wrong password", SmtpSecurity::StartTls, server->startTlsPort(), PrivateSmtp::kUser,
         "wrong", true, Outcome::Permanent, "535 5.7.8 Authentication credentials invalid"},
        {"no login where one is required", SmtpSecurity::StartTls, server->startTlsPort(), "", "",
         true, Outcome::Permanent, "530 5.7.0 Authentication required"},
        {"plain where STARTTLS is required", SmtpSecurity::None, server->startTlsPort(),
         PrivateSmtp::kUser, PrivateSmtp::kPassword, true, Outcome::Permanent,
         "530 Must issue a STARTTLS command first"},
        {"STARTTLS where the server offers none", SmtpSecurity::StartTls, server->plainPort(), "",
         "", true, Outcome::Permanent, "STARTTLS"},
        {"a certificate nobody vouches for", SmtpSecurity::Tls, server->tlsPort(),
         PrivateSmtp::kUser, PrivateSmtp::kPassword, false, Outcome::Permanent, "certificate"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server->clear();
        MailSettings settings = plain();
        // Only the port changes from plain(); the host stays 127.0.0.1.
        settings.smtpServer = QStringLiteral("127.0.0.1:%1").arg(c.port);
        settings.security = c.security;
        settings.smtpUser = c.user;
        settings.smtpPassword = c.password;
        // Without caFile the server's certificate is not trusted, so the TLS handshake is expected
        // to fail with a reason that mentions the certificate.
        if (!c.trustServer)
            settings.caFile.clear();
        const MailResult result = SmtpTransfer::send(shortMessage(), settings);
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_TRUE(result.reason.contains(c.reason, Qt::CaseInsensitive))
            << result.reason.toStdString();
        // Failures expect zero kept messages and still wait up to 2000 ms, so a message that
        // arrives late is counted.
        const auto kept = server->waitForMessages(c.outcome == Outcome::Ok ? 1 : 0, 2000);
        ASSERT_EQ(kept.size(), c.outcome == Outcome::Ok ? 1 : 0);
        if (!kept.isEmpty()) {
            // Every successful row must have been encrypted and logged in as the server's user.
            EXPECT_TRUE(kept.front().encrypted);
            EXPECT_EQ(kept.front().login, PrivateSmtp::kUser);
            EXPECT_EQ(kept.front().subject, QStringLiteral("テスト"));
        }
    }
}

// queueReply makes the server answer the named stage with this reply; a 4xx code yields Temporary,
// a 5xx code Permanent, and the reply's code and full text are carried into the result.
TEST_F(MailServer, RefusalsAreTemporaryOrPermanentByTheServersCodeAndKeepItsText) {
    const struct {
        QString stage;
        QString reply;
        Outcome outcome;
        long code;
    } cases[] = {
        {"MAIL", "421 4.7.0 Too many connections, closing", Outcome::Temporary, 421},
        {"RCPT", "450 4.2.1 Mailbox busy", Outcome::Temporary, 450},
        {"DATA", "451 4.3.0 Try again later", Outcome::Temporary, 451},
        {"DATA", "452 4.3.1 Insufficient system storage", Outcome::Temporary, 452},
        {"RCPT", "550 5.1.1 <taro@example.jp>: Recipient address rejected", Outcome::Permanent,
         550},
        {"MAIL", "553 5.7.1 Sender address rejected", Outcome::Permanent, 553},
        {"DATA", "552 5.3.4 Message size exceeds fixed limit", Outcome::Permanent, 552},
        {"DATA", "554 5.7.1 Spam detected", Outcome::Permanent, 554},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply.toStdString());
        server->clear();
        server->queueReply(c.stage, c.reply);
        const MailResult result = SmtpTransfer::send(shortMessage(), plain());
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(result.responseCode, c.code);
        EXPECT_EQ(result.serverReply, c.reply);
        EXPECT_TRUE(result.reason.startsWith(c.reply)) << result.reason.toStdString();
        // After a refusal at any stage the server has kept nothing.
        EXPECT_TRUE(server->waitForMessages(0).isEmpty());
    }
}

// A 451 at DATA keeps nothing; the next delivery is not refused, so the queued reply is used only
// once and exactly one mail arrives.
TEST_F(MailServer, ATemporaryRefusalThenSuccessDeliversOnce) {
    server->queueReply("DATA", "451 4.3.0 Try again later");
    const MailResult first = FaxMail::deliver(reception(), "taro@example.jp", plain());
    EXPECT_EQ(first.outcome, Outcome::Temporary);
    // messages() reads what is kept now, without waiting.
    EXPECT_TRUE(server->messages().isEmpty());

    const MailResult second = FaxMail::deliver(reception(), "taro@example.jp", plain());
    EXPECT_EQ(second.outcome, Outcome::Ok) << second.reason.toStdString();
    const auto kept = server->waitForMessages(1);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept.front().subject, QStringLiteral("転送:101"));
}

// A closed port gives a Temporary failure with response code 0 and an empty server reply, since no
// server ever answered.
TEST_F(MailServer, AServerThatIsNotThereOrSaysNothingIsATemporaryFailureWithinTheLimits) {
    MailSettings settings = plain();
    settings.smtpServer = QStringLiteral("127.0.0.1:%1").arg(PrivateSmtp::closedPort());
    const MailResult absent = SmtpTransfer::send(shortMessage(), settings);
    EXPECT_EQ(absent.outcome, Outcome::Temporary);
    EXPECT_EQ(absent.responseCode, 0);
    EXPECT_EQ(absent.serverReply, "");
    EXPECT_TRUE(absent.reason.contains("connect", Qt::CaseInsensitive))
        << absent.reason.toStdString();

    // Takes the connection (the system does, from its backlog) and never greets.
    QTcpServer silent;
    // Port 0 lets the system pick a free port, read back through serverPort().
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    settings.smtpServer = QStringLiteral("127.0.0.1:%1").arg(silent.serverPort());
    QElapsedTimer clock;
    clock.start();
    // The three time limits passed here are small enough that the whole attempt must end within
    // the 5000 ms checked below.
    const MailResult mute = SmtpTransfer::send(shortMessage(), settings, {1000, 1000, 3000});
    EXPECT_EQ(mute.outcome, Outcome::Temporary);
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_TRUE(mute.reason.contains("timeout", Qt::CaseInsensitive) ||
                mute.reason.contains("timed out", Qt::CaseInsensitive))
        << mute.reason.toStdString();
}

// Each row breaks one setting or address; send must refuse it as Permanent, and after all rows the
// server has kept nothing.
TEST_F(MailServer, SettingsThatCannotWorkAreRefusedBeforeAnythingIsSent) {
    const struct {
        const char* name;
        std::function<void(MailSettings&, MailMessage&)> change;
        QString reason;
    } cases[] = {
        {"no server", [](auto& s, auto&) { s.smtpServer.clear(); }, "SmtpServer"},
        {"server not host:port", [](auto& s, auto&) { s.smtpServer = "mail example"; },
         "「mail example」が「ホスト名:ポート番号」の形ではありません"},
        {"no sender",
         [](auto& s, auto& m) {
             s.mailFrom.clear();
             m.from.clear();
         },
         "MailFrom"},
        {"a recipient that would break the envelope",
         [](auto&, auto& m) { m.to = "taro@example.jp>\r\nRCPT TO:<x@y"; },
         "宛先「taro@example.jp>\r\nRCPT TO:<x@y」はメールアドレスではありません"},
        {"no recipient", [](auto&, auto& m) { m.to.clear(); },
         "宛先「」はメールアドレスではありません"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MailSettings settings = plain();
        MailMessage message = shortMessage();
        c.change(settings, message);
        const MailResult result = SmtpTransfer::send(message, settings);
        EXPECT_EQ(result.outcome, Outcome::Permanent);
        EXPECT_TRUE(result.reason.contains(c.reason)) << result.reason.toStdString();
    }
    EXPECT_TRUE(server->waitForMessages(0).isEmpty());
}

TEST_F(MailServer, DeliveryOffTheCallingThreadReportsThroughItsFuture) {
    // The server holds the MAIL stage for 500 ms, so the delivery is still running when the future
    // is first checked.
    server->queueWait("MAIL", 500);
    const MailSettings settings = plain();
    // The whole forwarding, PDF converter included, runs on the worker thread.
    QFuture<MailResult> future =
        MailDelivery::start([settings](const SmtpTransfer::Stop& stop) {
            // The settings are captured by value, so the worker thread has its own copy; the stop
            // handed in by MailDelivery reaches FaxMail::deliver.
            return FaxMail::deliver(reception(), "taro@example.jp", settings, {}, &stop);
        }).result;
    // The server is still thinking: the caller got its thread back at once.
    EXPECT_FALSE(future.isFinished());
    QFutureWatcher<MailResult> watcher;
    QEventLoop loop;
    QObject::connect(&watcher, &QFutureWatcher<MailResult>::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(future);
    // The event loop runs only while the delivery has not finished; it quits on the watcher's
    // finished signal.
    if (!future.isFinished())
        loop.exec();
    EXPECT_EQ(future.result().outcome, Outcome::Ok);
    const auto kept = server->waitForMessages(1);
    ASSERT_EQ(kept.size(), 1);
    // Delivered from the worker thread, the mail still carries the text, TIFF and PDF parts.
    EXPECT_EQ(kept.front().parts.size(), 3);
}

// The waiting side stops a mail wherever its conversation is, within about a second (libcurl
// looks at the stop that often while nothing moves); the server drops what it held and keeps
// nothing, so the mail sent again arrives once.
TEST_F(MailServer, AStopEndsTheConversationAndTheServerKeepsNothing) {
    // The empty stage stands for a stop requested before send starts; the other rows stop while
    // the server holds that stage.
    const struct {
        const char* name;
        QString heldAt; // the stage the server holds when the stop comes; empty: before the start
    } cases[] = {
        {"before the conversation begins", ""},
        {"while the server holds the sender", "MAIL"},
        {"while the server holds the whole message", "DATA"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server->clear();
        MailResult stopped;
        if (c.heldAt.isEmpty()) {
            SmtpTransfer::Stop stop;
            stop.request();
            // The stop is already requested when send is called.
            stopped = SmtpTransfer::send(shortMessage(), plain(), {}, &stop);
        } else {
            // A 120000 ms hold is far longer than the test, so only the stop can end the
            // conversation.
            server->queueWait(c.heldAt, 120000);
            const MailSettings settings = plain();
            const MailDelivery::Delivery delivery =
                MailDelivery::start([settings](const SmtpTransfer::Stop& stop) {
                    return FaxMail::deliver(reception(), "taro@example.jp", settings, {}, &stop);
                });
            // Waits until the server has reached the held stage, so the stop comes in the middle
            // of the conversation.
            ASSERT_TRUE(server->waitForQueueTaken());
            QElapsedTimer sinceStop;
            sinceStop.start();
            delivery.stop->request();
            // delivery is const, so the wait goes through a copy of its future, which shares the
            // same result.
            QFuture<MailResult>(delivery.result).waitForFinished();
            // The stop must end the delivery within 3000 ms of the request, though the server was
            // set to hold for 120000 ms.
            EXPECT_LT(sinceStop.elapsed(), 3000);
            stopped = delivery.result.result();
            // The server reports exactly one abandoned conversation, at the held stage.
            EXPECT_EQ(server->waitForAbandoned(1), QStringList{c.heldAt});
        }
        EXPECT_EQ(stopped.outcome, Outcome::Stopped);
        // Each of the three rows ends with the same Stopped reason.
        EXPECT_EQ(stopped.reason, "メールサーバーが受け付ける前に送信を中止しました。");
        EXPECT_TRUE(server->messages().isEmpty());

        // Sending again without clearing the server yields exactly one kept message, so nothing
        // from the stopped attempt was kept.
        const MailResult again = FaxMail::deliver(reception(), "taro@example.jp", plain());
        EXPECT_EQ(again.outcome, Outcome::Ok) << again.reason.toStdString();
        EXPECT_EQ(server->waitForMessages(1).size(), 1);
    }
}

} // namespace
