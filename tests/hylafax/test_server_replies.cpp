/*
 * Checks the fax-server client's handling of recorded server text. ReplyReader cuts numbered
 * replies out of a byte stream however it is chunked, and it flags input that is foreign or never
 * ends. ReplyText and ServerListing pull ports, file names, job ids, queue entries, modem states
 * and log records out of replies and listings. ServerRoutes turns a route and a number into a fax
 * job, a mail address or a permanent refusal. HylaFaxSettings and EngineSettings parse server
 * addresses and keep stored passwords readable only by their owner, and HfaxdClient::quoted keeps
 * arguments from ending a command.
 */
#include "EngineSettings.h"
#include "GTestQtText.h"
#include "HfaxdClient.h"
#include "HylaFaxSettings.h"
#include "ServerListing.h"
#include "ServerReply.h"
#include "ServerRoutes.h"
#include "SettingsStore.h"
#include "TestEnvironment.h"

#include <QFile>
#include <QMap>

#include <gtest/gtest.h>

// What the fax server's client protocol says, read from replies and listings recorded from
// hfaxd 6.0.7 (the server the Debian packages install).

namespace {

// Feeds the bytes in pieces of chunk bytes and drains every complete reply after each piece, so a
// reply split across feeds comes out only once its last line has arrived; the reader must not have
// flagged the input as malformed at any point.
std::vector<ServerReply> readAll(const QByteArray& bytes, int chunk) {
    ReplyReader reader;
    std::vector<ServerReply> replies;
    for (qsizetype at = 0; at < bytes.size(); at += chunk) {
        reader.feed(bytes.mid(at, chunk));
        while (auto reply = reader.next())
            replies.push_back(*reply);
    }
    EXPECT_FALSE(reader.malformed());
    return replies;
}

// A multi-line reply: the first line joins code and text with '-', and only the last line, with
// the same code and a space, closes it.
const QByteArray kStatusReply = "211-vm HylaFAX server status:\r\n"
                                "    HylaFAX (tm) Version 6.0.7\r\n"
                                "    Connected to localhost (127.0.0.1)\r\n"
                                "    Logged in as user root (uid 60002)\r\n"
                                "211 End of status\r\n";

} // namespace

TEST(ReplyReader, RepliesAreCutOutHoweverTheBytesArrive) {
    const QByteArray session = "220 vm server (HylaFAX (tm) Version 6.0.7) ready.\r\n" +
                               kStatusReply +
                               "150 Opening new data connection for \"recvq\".\r\n"
                               "226 Transfer complete.\r\n"
                               "226\r\n";
    const std::vector<ServerReply> expected{
        {220, {"vm server (HylaFAX (tm) Version 6.0.7) ready."}},
        {211,
         {"vm HylaFAX server status:", "    HylaFAX (tm) Version 6.0.7",
          "    Connected to localhost (127.0.0.1)", "    Logged in as user root (uid 60002)",
          "End of status"}},
        {150, {"Opening new data connection for \"recvq\"."}},
        {226, {"Transfer complete."}},
        {226, {""}},
    };
    // Chunks of 1 and 2 bytes split the CRLF pairs and the codes themselves, while 4096 hands over
    // the whole session at once.
    for (int chunk : {1, 2, 7, 64, 4096}) {
        SCOPED_TRACE(chunk);
        EXPECT_EQ(readAll(session, chunk), expected);
    }
}

TEST(ReplyReader, TextThatIsNoReplyIsNoticed) {
    // Neither line starts with a three-digit code, so no reply comes out and the reader reports
    // the input instead of waiting for more.
    for (const char* line : {"SSH-2.0-OpenSSH_9.2\r\n", "HTTP/1.1 400 Bad Request\r\n"}) {
        ReplyReader reader;
        reader.feed(line);
        EXPECT_FALSE(reader.next()) << line;
        EXPECT_TRUE(reader.malformed()) << line;
    }
}

// A peer that trickles bytes which never end a reply must not keep the client reading forever.
TEST(ReplyReader, BytesThatNeverEndAReplyAreNoticed) {
    const struct {
        const char* what;
        QByteArray opening;
        QByteArray repeated;
    } cases[] = {
        {"a line that never ends", "220 ready", QByteArray(1024, 'x')},
        {"a reply that never ends", "211-status\r\n", "    still going\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ReplyReader reader;
        reader.feed(c.opening);
        // Up to 20000 feeds, about 20 MB in the first case and 340,000 bytes in the second; the
        // loop stops as soon as the reader gives up, and it must have given up by the end.
        for (int i = 0; i < 20000 && !reader.malformed(); ++i)
            reader.feed(c.repeated);
        EXPECT_TRUE(reader.malformed());
        // Once the input is malformed, nothing is handed out, not even text already collected.
        EXPECT_FALSE(reader.next());
    }
}

TEST(ReplyReader, AnotherCodeInsideALongReplyIsText) {
    ReplyReader reader;
    reader.feed(
        "214-The following commands are recognized.\r\n226 is not the end\r\n214 Done.\r\n");
    const auto reply = reader.next();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->code, 214);
    EXPECT_EQ(reply->lines.size(), 3);
    EXPECT_FALSE(reader.next());
}

TEST(ReplyText, WhatRepliesCarry) {
    // The last two numbers of the tuple are the port's high and low byte: 205 * 256 + 167 = 52647.
    EXPECT_EQ(ReplyText::passivePort({227, {"Entering passive mode (127,0,0,1,205,167)"}}),
              quint16(205 * 256 + 167));
    // These are refused: a byte above 255, no tuple, port 0, and a tuple under a code other than
    // 227.
    for (const ServerReply& reply :
         std::vector<ServerReply>{{227, {"Entering passive mode (127,0,0,1,256,1)"}},
                                  {227, {"Entering passive mode"}},
                                  {227, {"Entering passive mode (127,0,0,1,0,0)"}},
                                  {500, {"(127,0,0,1,205,167)"}}})
        EXPECT_FALSE(ReplyText::passivePort(reply)) << reply.text().toStdString();

    // The path after "FILE: " is returned whether it opens the text or sits in parentheses at its
    // end.
    EXPECT_EQ(ReplyText::storedFile({150, {"FILE: /tmp/doc1.tif (Opening new data connection)."}}),
              QStringLiteral("/tmp/doc1.tif"));
    EXPECT_EQ(ReplyText::storedFile({226, {"Transfer complete (FILE: /tmp/doc12.tif)."}}),
              QStringLiteral("/tmp/doc12.tif"));
    EXPECT_FALSE(ReplyText::storedFile({226, {"Transfer complete."}}));

    // The id after "jobid:" comes only from a positive reply; an 11-digit id or an id of 0 gives
    // nothing.
    EXPECT_EQ(ReplyText::newJobId({200, {"New job created: jobid: 12 groupid: 12."}}), 12);
    EXPECT_FALSE(ReplyText::newJobId(
        {460, {"Failed to submit job 3: Unspecified reason (scheduler NAK'd request)."}}));
    EXPECT_FALSE(ReplyText::newJobId({200, {"New job created: jobid: 99999999999 groupid: 1."}}));
    EXPECT_FALSE(ReplyText::newJobId({200, {"New job created: jobid: 0 groupid: 0."}}));

    // A 5xx code is a permanent refusal and a 4xx code is not; 3xx counts as positive, and text()
    // puts the code and a space before the line.
    const ServerReply refused{550, {"recvq/fax00001.tif: Operation not permitted."}};
    EXPECT_TRUE(refused.isPermanentRefusal());
    EXPECT_FALSE(refused.isPositive());
    EXPECT_FALSE(ServerReply({460, {"Failed to submit job 3"}}).isPermanentRefusal());
    EXPECT_TRUE(ServerReply({350, {"Data transfer will restart at 20"}}).isPositive());
    EXPECT_EQ(refused.text(), QStringLiteral("550 recvq/fax00001.tif: Operation not permitted."));
}

TEST(ServerListing, ReceivedQueue) {
    // RCVFMT "%f|%z|%p|%Z|%a|%e"; the second file is still coming in, the fourth has a '|' in
    // its error text, the last lines are not the format's.
    const QByteArray listing = "fax00001.tif| |1|1797085608|201|\r\n"
                               "fax00002.tif|*|0|1797085700||\r\n"
                               "fax00003.tif| |3|1797085800| 201 |\r\n"
                               "fax00004.tif| |2|1797085900||RSPREC error|got DCN\r\n"
                               "fax00005.tif| |x|1797085900||\r\n"
                               "../etc/hosts.hfaxd| |1|1797085900||\r\n"
                               "..| |1|1797085900||\r\n"
                               "HylaFAX scheduler on vm: Running\r\n";
    // Only four of the eight lines survive. A non-numeric page count, names that climb out of the
    // directory and the status line outside the format are dropped. Fields are trimmed, '*' marks
    // the file still arriving, and everything after the fifth '|' is one error text.
    const std::vector<ReceivedFile> expected{
        {QStringLiteral("fax00001.tif"), false, 1, 1797085608, QStringLiteral("201"), QString()},
        {QStringLiteral("fax00002.tif"), true, 0, 1797085700, QString(), QString()},
        {QStringLiteral("fax00003.tif"), false, 3, 1797085800, QStringLiteral("201"), QString()},
        {QStringLiteral("fax00004.tif"), false, 2, 1797085900, QString(),
         QStringLiteral("RSPREC error|got DCN")},
    };
    EXPECT_EQ(ServerListing::receivedFiles(listing), expected);
    // An empty listing gives an empty list.
    EXPECT_TRUE(ServerListing::receivedFiles("").empty());
}

TEST(ServerListing, ModemStatus) {
    // MDMFMT "%m|%z|%n|%s"
    const ServerStatus status = ServerListing::status("HylaFAX scheduler on vm: Running\r\n"
                                                      "ttyS0|*|+81.3.1111.2222|Running and idle\r\n"
                                                      "pts_3| ||Waiting for modem to come free\r\n"
                                                      "ttyS1|*||Receiving from \"+81 3|5555\"\r\n");
    // The scheduler line decides schedulerRunning, and "Not running" must not count as running.
    EXPECT_TRUE(status.schedulerRunning);
    // An empty number field stays a null string, and the last of the four fields keeps its '|'.
    const std::vector<ServerModem> expected{
        {QStringLiteral("ttyS0"), true, QStringLiteral("+81.3.1111.2222"),
         QStringLiteral("Running and idle")},
        {QStringLiteral("pts_3"), false, QString(),
         QStringLiteral("Waiting for modem to come free")},
        {QStringLiteral("ttyS1"), true, QString(), QStringLiteral("Receiving from \"+81 3|5555\"")},
    };
    EXPECT_EQ(status.modems, expected);
    EXPECT_FALSE(
        ServerListing::status("HylaFAX scheduler on vm: Not running\r\n").schedulerRunning);
}

TEST(ServerListing, TransferLogReceptions) {
    // Tab-separated log lines: only RECV records are wanted, the SEND record is skipped, and the
    // last line has no newline yet.
    const QByteArray log =
        "05/01/24 10:11\tRECV\t000000001\tttyS0\tfax00001.tif\t\"\"\tfax\t\"+81.3.1111.2222\""
        "\t\"+81 3 5555 0100\"\t20\t1\t0:00:30\t0:00:25\t\"\"\t\"\"\t\"0355550100\"\t\"\"\t\"\""
        "\t\"\"\n"
        "05/01/24 10:12\tSEND\t000000002\tttyS0\t12\t\"\"\troot\t\"0312345678\"\t\"\"\t20\t1"
        "\t0:00:40\t0:00:35\t\"\"\t\"\"\t\"\"\t\"\"\t\"root\"\t\"\"\n"
        "05/01/24 10:13\tRECV\t000000003\tpts_3\trecvq/fax00002.tif\t\"\"\tfax\t\"\"\t\"\""
        "\t20\t1\t0:00:30\t0:00:25\t\"RSPREC error/got DCN\"\t\"\"\t\"\"\t\"\"\t\"\"\t\"\"\n"
        "05/01/24 10:14\tRECV\t000000004\tttyS0\tfax00003.tif";
    qsizetype consumed = 0;
    // The queue directory before a file name is dropped, and the quotes around the sender and the
    // error are removed.
    const std::vector<TransferRecord> expected{
        {QStringLiteral("fax00001.tif"), QStringLiteral("ttyS0"), QStringLiteral("+81.3.1111.2222"),
         QString()},
        {QStringLiteral("fax00002.tif"), QStringLiteral("pts_3"), QString(),
         QStringLiteral("RSPREC error/got DCN")},
    };
    EXPECT_EQ(ServerListing::receptions(log, &consumed), expected);
    // The record still being written is read again next time.
    EXPECT_EQ(consumed, log.lastIndexOf('\n') + 1);
}

// Where each route sends: a job of the server, a mail, or nowhere (for good, with the reason).
TEST(ServerRoutes, EveryRouteGoesToAJobAMailOrNowhereForAReason) {
    // Profiles looked up by route name: one with a gateway address, one with no address, one whose
    // address is not a mail address, and one whose name looks like a mail address.
    const QMap<QString, IfaxProfiles::Profile> profiles = {
        {QStringLiteral("大阪支店"),
         {2, QStringLiteral("大阪支店"), QStringLiteral("osaka-gw@fax.example.jp")}},
        {QStringLiteral("名古屋支店"), {3, QStringLiteral("名古屋支店"), QString()}},
        {QStringLiteral("壊れた"), {4, QStringLiteral("壊れた"), QStringLiteral("壊れた宛先")}},
        {QStringLiteral("sales@example.jp"),
         {5, QStringLiteral("sales@example.jp"), QStringLiteral("gw@fax.example.jp")}},
    };
    ServerRoutes::MailAddresses addresses;
    addresses.ifaxDefault = QStringLiteral("ifax@gw.example.jp");
    // Unknown routes give nullopt, which is how a deleted profile reaches ServerRoutes.
    addresses.profile = [&](const QString& route) -> std::optional<IfaxProfiles::Profile> {
        if (!profiles.contains(route))
            return std::nullopt;
        return profiles.value(route);
    };
    // A copy without the default internet-fax address, for the case that must be refused naming
    // IfaxDefaultAddress.
    ServerRoutes::MailAddresses noDefault = addresses;
    noDefault.ifaxDefault.clear();

    using Kind = ServerRoutes::Destination::Kind;
    struct Case {
        const char* route;
        const char* number;
        Kind kind;
        const char* target;  // empty: refused
        const char* refusal; // a part of the reason
        const ServerRoutes::MailAddresses* book = nullptr;
    };
    const Case cases[] = {
        {"", "0312345678", Kind::Fax, "0312345678", ""},
        {"ローカルモデム", " 03-1234-5678 ", Kind::Fax, "03-1234-5678", ""},
        {"ＮＰサーバー", "0312345678", Kind::Fax, "0312345678", ""},
        {"FAXモデム共有サーバー", "0312345678", Kind::Fax, "0312345678", ""},
        {"ローカルモデム", "", Kind::Fax, "", "送信先のFAX番号がありません"},
        {"ローカルモデム", "  ", Kind::Fax, "", "送信先のFAX番号がありません"},
        {"", "", Kind::Fax, "", "送信先のFAX番号がありません"},
        {"ローカルモデム", "soumu@example.jp", Kind::Fax, "",
         "「soumu@example.jp」はメールアドレスですが、経路「ローカルモデム」はFAXしか送れません"},
        // Without a route the number box holds an address as well.
        {"", "soumu@example.jp", Kind::Mail, "soumu@example.jp", ""},
        // A typed address.
        {"soumu@example.jp", "", Kind::Mail, "soumu@example.jp", ""},
        {"soumu@example.jp", "03-1234-5678", Kind::Mail, "FAX=0312345678@example.jp", ""},
        // The standard destination, by its engine name and by the name the list shows.
        {"インターネット", "", Kind::Mail, "ifax@gw.example.jp", ""},
        {"インターネットFAXの標準の宛先", "", Kind::Mail, "ifax@gw.example.jp", ""},
        {"インターネット", "+81 (3) 1234.5678", Kind::Mail, "FAX=+81312345678@gw.example.jp", ""},
        {"インターネット", "0312345678", Kind::Mail, "", "IfaxDefaultAddress", &noDefault},
        {"インターネット", "soumu@example.jp", Kind::Mail, "",
         "「soumu@example.jp」は、メールからFAXへの中継に使えるFAX番号ではありません"},
        {"インターネット", "03-1234-5678 内線12", Kind::Mail, "", "「03-1234-5678 内線12」は"},
        // Profiles.
        {"大阪支店", "", Kind::Mail, "osaka-gw@fax.example.jp", ""},
        {"大阪支店", "0612345678", Kind::Mail, "FAX=0612345678@fax.example.jp", ""},
        {"名古屋支店", "", Kind::Mail, "",
         "プロファイル「名古屋支店」にメールアドレスがありません（IFAXPROF.INI の "
         "PROFILEADDRESS3）"},
        {"壊れた", "", Kind::Mail, "", "「壊れた宛先」はメールアドレスではありません"},
        {"sales@example.jp", "", Kind::Mail, "gw@fax.example.jp", ""},
        // Neither route, profile nor address.
        {"旧プロファイル", "0612345678", Kind::Mail, "",
         "プロファイルが削除されていないか確認してください"},
        {"メールアドレスを直接入力", "", Kind::Mail, "",
         "経路「メールアドレスを直接入力」はFAXサーバーの経路でも"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.route) + " / " + c.number);
        const auto route = QString::fromUtf8(c.route);
        const auto number = QString::fromUtf8(c.number);
        const ServerRoutes::MailAddresses& book = c.book ? *c.book : addresses;
        // *c.target is the first character, so an empty target means the case expects a refusal.
        if (*c.target) {
            EXPECT_EQ(ServerRoutes::destination(route, number, book),
                      (ServerRoutes::Destination{c.kind, QString::fromUtf8(c.target)}));
            continue;
        }
        // Each refusal must be a SuiteError marked permanent whose message holds the expected
        // part, and a return without a throw fails the case.
        try {
            ServerRoutes::destination(route, number, book);
            ADD_FAILURE() << "not refused";
        } catch (const SuiteError& e) {
            EXPECT_TRUE(e.isPermanent());
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QString::fromUtf8(c.refusal)))
                << e.what();
        }
    }
}

TEST(HylaFaxSettings, ServerAddresses) {
    struct Case {
        const char* text;
        const char* user;
        const char* host;
        int port; // 0: not an address
    };
    // A missing port means 4559, spaces around the text are dropped, and brackets come off an IPv6
    // host. Port 0 marks texts that must be rejected: empty text, a port out of range or not
    // numeric, an empty user, or an unclosed bracket.
    for (const Case& c :
         {Case{"localhost", "", "localhost", 4559},
          Case{"fax.example.jp:14559", "", "fax.example.jp", 14559},
          Case{"taro@fax.example.jp:4559", "taro", "fax.example.jp", 4559},
          Case{"[::1]:4560", "", "::1", 4560}, Case{" 10.0.0.5 ", "", "10.0.0.5", 4559},
          Case{"", "", "", 0}, Case{"host:0", "", "", 0}, Case{"host:65536", "", "", 0},
          Case{"host:port", "", "", 0}, Case{"@host", "", "", 0}, Case{"[::1", "", "", 0}}) {
        const auto address = HylaFaxSettings::parseServer(QString::fromUtf8(c.text));
        // ASSERT stops the test on a mismatch, so the fields below are read only when a value is
        // expected and present.
        ASSERT_EQ(address.has_value(), c.port != 0) << c.text;
        if (!address)
            continue;
        EXPECT_EQ(address->user, QString::fromUtf8(c.user)) << c.text;
        EXPECT_EQ(address->server.host, QString::fromUtf8(c.host)) << c.text;
        EXPECT_EQ(address->server.port, c.port) << c.text;
    }
}

// The login to the fax server reaches the engine; its passwords never lie in a file others may
// read, whether the dialog wrote them or a person did.
TEST(EngineSettings, ThePasswordsReachTheEngineAndStayWithTheirOwner) {
    TestEnvironment env;
    // FAXSERVER is given no value for this test through env.
    env.setVariable("FAXSERVER", std::nullopt);
    const QString app = QStringLiteral("KmbRxTrans");
    ASSERT_TRUE(SettingsStore::saveSetting(app, "Setting", "FormLeft", "1500"));
    // Sets the store file to owner read-write with group and others read (0644), so each later
    // check shows whether the code narrowed it.
    const auto openToAll = [&] {
        QFile::setPermissions(SettingsStore::storeFile(app), QFile::ReadOwner | QFile::WriteOwner |
                                                                 QFile::ReadGroup |
                                                                 QFile::ReadOther);
    };
    openToAll();
    EngineSettings saved = EngineSettings::load();
    saved.engine = EngineSettings::kHylafax;
    saved.faxServer = QStringLiteral("fax.example.jp:4560");
    saved.faxAdminPassword = QStringLiteral("管理 word");
    ASSERT_TRUE(saved.save());
    // Saving a password narrows the file so that others cannot read it.
    EXPECT_FALSE(SettingsStore::isOpenToOthers(app));
    EXPECT_EQ(EngineSettings::load(), saved);
    const HylaFaxSettings engine = HylaFaxSettings::fromUserSettings();
    // Only the admin password was set, so the user password stays empty.
    EXPECT_EQ(engine.password, QString());
    EXPECT_EQ(engine.adminPassword, QStringLiteral("管理 word"));
    EXPECT_EQ(engine.serverText(), QStringLiteral("fax.example.jp:4560"));

    // Written by hand into a file open to all, a password is shut away when it is read.
    openToAll();
    // Written straight through SettingsStore, the password leaves the file open to others until
    // fromUserSettings reads it.
    ASSERT_TRUE(SettingsStore::saveSetting(app, "Setting", "FaxPassword", "by hand"));
    ASSERT_TRUE(SettingsStore::isOpenToOthers(app));
    EXPECT_EQ(HylaFaxSettings::fromUserSettings().password, QStringLiteral("by hand"));
    EXPECT_FALSE(SettingsStore::isOpenToOthers(app));
    // Without a password nothing is changed on reading.
    ASSERT_TRUE(SettingsStore::saveSetting(app, "Setting", "FaxPassword", ""));
    ASSERT_TRUE(SettingsStore::saveSetting(app, "Setting", "FaxAdminPassword", ""));
    // With both passwords empty, loading leaves the permissions as they are.
    openToAll();
    EngineSettings::load();
    EXPECT_TRUE(SettingsStore::isOpenToOthers(app));
}

TEST(HfaxdClient, ArgumentsCannotEndTheCommand) {
    // Arguments are wrapped in double quotes, and CR, LF and inner quotes are dropped, so the
    // injected DELE ends up as text inside one argument.
    EXPECT_EQ(HfaxdClient::quoted(QStringLiteral("転送:101")), QStringLiteral("\"転送:101\""));
    EXPECT_EQ(HfaxdClient::quoted(QStringLiteral("101\r\nDELE recvq/fax00001.tif \"x\"")),
              QStringLiteral("\"101DELE recvq/fax00001.tif x\""));
}
