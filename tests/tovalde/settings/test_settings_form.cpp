/*
 * Drives the settings dialog with Qt Test under GoogleTest. It checks the dialog's layout against
 * twip rectangles and what the dialog loads from and saves to the settings store. It checks which
 * entries Register refuses, and the asynchronous test send against a private SMTP server. One
 * PrivateSmtp serves the whole suite and is cleared before each test. Each test gets its own
 * TestEnvironment and a RecordingMessageBoxes, which records every message box the dialog raises
 * (text, title, icon) so tests can inspect it. Tests that need the server skip themselves when it
 * is not running.
 */
#include "GTestQtText.h"
#include "MailSettings.h"
#include "PrivateSmtp.h"
#include "RecordingMessageBoxes.h"
#include "SettingsForm.h"
#include "SettingsStore.h"
#include "TestEnvironment.h"
#include "Twips.h"
#include "WidgetDriving.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <pwd.h>
#include <unistd.h>

namespace {

using Icon = MessageBox::Icon;

// Application and section under which store() and stored() work; they must match where the dialog
// saves, or every stored() check would only ever see the fallback.
const QString kApp = QStringLiteral("KmbRxTrans");
const QString kSection = QStringLiteral("Setting");

// ASSERT_TRUE inside a void helper returns only from this helper on failure, so the calling test
// carries on; the failure is still recorded.
void store(const QString& key, const QString& value) {
    ASSERT_TRUE(SettingsStore::saveSetting(kApp, kSection, key, value));
}

// "(none)" is the fallback for a key never saved, which lets tests tell nothing stored apart from
// an empty value stored.
QString stored(const QString& key) {
    return SettingsStore::getSetting(kApp, kSection, key, QStringLiteral("(none)"));
}

// Login name of the effective user from the password database; the dialog's default fax user is
// expected to equal it.
QString loginName() {
    return QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name);
}

void click(QAbstractButton* button) {
    QTest::mouseClick(button, Qt::LeftButton);
}

// Fixture shared by every test below; SetUpTestSuite must run before SetUp, since SetUp
// dereferences the server.
class SettingsFormTest : public ::testing::Test {
protected:
    // Started once per suite and destroyed in TearDownTestSuite; individual tests only clear it.
    static void SetUpTestSuite() { server = std::make_unique<PrivateSmtp>(); }
    static void TearDownTestSuite() { server.reset(); }

    // Clearing drops messages and queued waits left by an earlier test, so waitForMessages counts
    // only this test's mail.
    void SetUp() override { server->clear(); }

    // A dialog shown as the menu shows it, without its own event loop.
    std::unique_ptr<SettingsForm> opened() {
        auto dialog = std::make_unique<SettingsForm>();
        dialog->show();
        // EXPECT rather than ASSERT because this helper returns a value; a window that never
        // appears is reported, but the dialog is still handed back.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        return dialog;
    }

    // What a person types for the private server's plain listener.
    static void typeServer(SettingsForm& dlg, int port, const QString& from = "fax@example.jp") {
        // Fills in host:port for the loopback listener and the first security choice, so no TLS is
        // attempted on the plain port.
        retype(dlg.TextSmtpServer, QStringLiteral("127.0.0.1:%1").arg(port));
        pick(dlg.ComboSmtpSecurity, QStringLiteral("なし"));
        retype(dlg.TextMailFrom, from);
    }

    // qWaitFor keeps processing events while it polls, which lets the dialog's background send
    // finish and raise its box; returns false once timeoutMs passes with fewer boxes.
    bool waitForBoxes(int count, int timeoutMs = 15000) {
        return QTest::qWaitFor([&] { return boxes.shown().size() >= count; }, timeoutMs);
    }

    // static inline allows the in-class definition of the suite-wide server.
    static inline std::unique_ptr<PrivateSmtp> server;
    TestEnvironment env;
    RecordingMessageBoxes boxes;
};

// Positions and sizes are written in twips and converted with Twips, so the expectations follow
// the same conversion the dialog is checked against.
TEST_F(SettingsFormTest, Layout) {
    SettingsForm dlg;
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("環境設定"));
    EXPECT_EQ(dlg.size(), QSize(Twips::toPixels(7200), Twips::toPixels(6810)));
    // Equal minimum and maximum sizes mean the window cannot be resized.
    EXPECT_EQ(dlg.minimumSize(), dlg.maximumSize());
    const struct {
        QString name;
        QString caption;
        QRect twips;
    } controls[] = {
        {"FrameEngine", QStringLiteral("FAXエンジン"), {180, 120, 6840, 2355}},
        {"LabelEngine", QStringLiteral("エンジン："), {400, 465, 2550, 255}},
        {"ComboEngine", "", {3000, 420, 3840, 300}},
        {"LabelFaxServer", QStringLiteral("FAXサーバー："), {400, 870, 2550, 255}},
        {"TextFaxServer", "", {3000, 825, 3840, 300}},
        {"LabelFaxUser", QStringLiteral("ユーザー名："), {400, 1275, 2550, 255}},
        {"TextFaxUser", "", {3000, 1230, 3840, 300}},
        {"LabelFaxPassword", QStringLiteral("パスワード："), {400, 1680, 2550, 255}},
        {"TextFaxPassword", "", {3000, 1635, 3840, 300}},
        {"LabelFaxAdminPassword", QStringLiteral("管理者パスワード："), {400, 2085, 2550, 255}},
        {"TextFaxAdminPassword", "", {3000, 2040, 3840, 300}},
        {"FrameMail", QStringLiteral("メール"), {180, 2595, 6840, 3570}},
        {"LabelSmtpServer", QStringLiteral("SMTPサーバー："), {400, 2940, 2550, 255}},
        {"TextSmtpServer", "", {3000, 2895, 3840, 300}},
        {"LabelSmtpSecurity", QStringLiteral("暗号化："), {400, 3345, 2550, 255}},
        {"ComboSmtpSecurity", "", {3000, 3300, 1800, 300}},
        {"LabelSmtpUser", QStringLiteral("ユーザー名："), {400, 3750, 2550, 255}},
        {"TextSmtpUser", "", {3000, 3705, 3840, 300}},
        {"LabelSmtpPassword", QStringLiteral("パスワード："), {400, 4155, 2550, 255}},
        {"TextSmtpPassword", "", {3000, 4110, 3840, 300}},
        {"LabelMailFrom", QStringLiteral("差出人："), {400, 4560, 2550, 255}},
        {"TextMailFrom", "", {3000, 4515, 3840, 300}},
        {"LabelSmtpCaFile", QStringLiteral("サーバー証明書ファイル："), {400, 4965, 2550, 255}},
        {"TextSmtpCaFile", "", {3000, 4920, 3840, 300}},
        {"LabelMailMaxBytes", QStringLiteral("添付の上限："), {400, 5370, 2550, 255}},
        {"TextMailMaxBytes", "", {3000, 5325, 900, 300}},
        {"LabelMegabytes", "MB", {3960, 5370, 400, 255}},
        {"CheckMailPdf", QStringLiteral("PDFも添付する"), {4500, 5355, 2300, 255}},
        {"LabelIfaxDefaultAddress",
         QStringLiteral("インターネットFAXの標準の宛先："),
         {400, 5775, 2550, 255}},
        {"TextIfaxDefaultAddress", "", {3000, 5730, 3840, 300}},
        {"CommandTest", QStringLiteral("テスト送信"), {180, 6330, 1440, 300}},
        {"CommandEntry", QStringLiteral("登録"), {4530, 6330, 1140, 300}},
        {"CommandCan", QStringLiteral("キャンセル"), {5880, 6330, 1140, 300}},
    };
    // Each control is found by object name; SCOPED_TRACE tags any failure with that name.
    for (const auto& c : controls) {
        SCOPED_TRACE(c.name.toStdString());
        auto* control = dlg.findChild<QWidget*>(c.name);
        ASSERT_TRUE(control);
        EXPECT_EQ(control->geometry(),
                  Twips::rect(c.twips.x(), c.twips.y(), c.twips.width(), c.twips.height()));
        QString caption;
        // Labels, buttons (including the check box) and group boxes report their caption; line
        // edits and combos fall through and leave it empty, which the table expects as "".
        if (auto* label = qobject_cast<QLabel*>(control))
            caption = label->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(control))
            caption = button->text();
        else if (auto* frame = qobject_cast<QGroupBox*>(control))
            caption = frame->title();
        EXPECT_EQ(caption, c.caption);
    }
    EXPECT_EQ(itemsOf(dlg.ComboEngine),
              (QStringList{QStringLiteral("KORIMBA（このパソコンの通信モニタ）"),
                           QStringLiteral("HylaFAXサーバー")}));
    EXPECT_EQ(itemsOf(dlg.ComboSmtpSecurity),
              (QStringList{QStringLiteral("なし"), "STARTTLS", "SSL/TLS"}));
    // The three password boxes must hide what is typed.
    for (QLineEdit* secret : {dlg.TextSmtpPassword, dlg.TextFaxPassword, dlg.TextFaxAdminPassword})
        EXPECT_EQ(secret->echoMode(), QLineEdit::Password) << secret->objectName().toStdString();
    // The buddy lets the label's mnemonic move focus into the server box.
    EXPECT_EQ(dlg.LabelSmtpServer->buddy(), dlg.TextSmtpServer);

    // Tab order: walk the focus chain from the engine combo and keep only the listed widgets in
    // the order met. The walk stops on returning to the start or once as many names as listed are
    // collected, so a broken chain ends the loop too.
    QStringList order;
    // This local list shadows the fixture's boxes member for the rest of this test.
    const QStringList boxes{"ComboEngine",
                            "TextFaxServer",
                            "TextFaxUser",
                            "TextFaxPassword",
                            "TextFaxAdminPassword",
                            "TextSmtpServer",
                            "ComboSmtpSecurity",
                            "TextSmtpUser",
                            "TextSmtpPassword",
                            "TextMailFrom",
                            "TextSmtpCaFile",
                            "TextMailMaxBytes",
                            "CheckMailPdf",
                            "TextIfaxDefaultAddress",
                            "CommandTest",
                            "CommandEntry",
                            "CommandCan"};
    QWidget* w = dlg.ComboEngine;
    do {
        if (boxes.contains(w->objectName()))
            order << w->objectName();
        w = w->nextInFocusChain();
    } while (w != dlg.ComboEngine && order.size() < boxes.size());
    EXPECT_EQ(order, boxes);
}

// The inner block opens the dialog on an empty store and destroys it before anything is saved, so
// the second dialog sees only the stored values.
TEST_F(SettingsFormTest, OpensWithWhatIsStoredAndTheDefaultsForTheRest) {
    {
        const auto dlg = opened();
        EXPECT_EQ(dlg->ComboEngine->currentText(),
                  QStringLiteral("KORIMBA（このパソコンの通信モニタ）"));
        EXPECT_EQ(dlg->TextFaxServer->text(), "localhost:4559");
        EXPECT_EQ(dlg->TextFaxUser->text(), loginName());
        // With the default engine, every box for the fax server is disabled.
        for (QWidget* server : std::initializer_list<QWidget*>{
                 dlg->TextFaxServer, dlg->TextFaxUser, dlg->TextFaxPassword,
                 dlg->LabelFaxAdminPassword, dlg->TextFaxAdminPassword})
            EXPECT_FALSE(server->isEnabled()) << server->objectName().toStdString();
        EXPECT_EQ(dlg->TextFaxPassword->text(), "");
        EXPECT_EQ(dlg->TextFaxAdminPassword->text(), "");
        EXPECT_EQ(dlg->TextSmtpServer->text(), "");
        EXPECT_EQ(dlg->ComboSmtpSecurity->currentText(), "STARTTLS");
        EXPECT_TRUE(dlg->CheckMailPdf->isChecked());
        EXPECT_EQ(dlg->TextMailMaxBytes->text(), "10");
        // The fax server's boxes are for the fax-server engine only.
        pick(dlg->ComboEngine, QStringLiteral("HylaFAXサーバー"));
        EXPECT_TRUE(dlg->TextFaxServer->isEnabled());
        EXPECT_TRUE(dlg->LabelFaxUser->isEnabled());
        EXPECT_TRUE(dlg->TextFaxPassword->isEnabled());
        EXPECT_TRUE(dlg->TextFaxAdminPassword->isEnabled());
    }
    // Each key is written straight to the store, then a fresh dialog must show them all.
    store("FaxEngine", "hylafax");
    store("FaxServer", "fax.example.jp:4560");
    store("FaxUser", "fax");
    store("FaxPassword", "login secret");
    store("FaxAdminPassword", "admin secret");
    store("SmtpServer", "mail.example.jp:465");
    // Stored "tls" is shown as the third security choice, SSL/TLS.
    store("SmtpSecurity", "tls");
    store("SmtpUser", "taro");
    store("SmtpPassword", "secret");
    store("MailFrom", "fax@example.jp");
    store("SmtpCaFile", "/etc/office.pem");
    store("MailMaxBytes", "5000000");
    store("MailPdf", "0");
    store("IfaxDefaultAddress", "ifax@example.jp");
    const auto dlg = opened();
    EXPECT_EQ(dlg->ComboEngine->currentText(), QStringLiteral("HylaFAXサーバー"));
    EXPECT_TRUE(dlg->TextFaxServer->isEnabled());
    EXPECT_EQ(dlg->TextFaxServer->text(), "fax.example.jp:4560");
    EXPECT_EQ(dlg->TextFaxUser->text(), "fax");
    EXPECT_EQ(dlg->TextFaxPassword->text(), "login secret");
    EXPECT_EQ(dlg->TextFaxAdminPassword->text(), "admin secret");
    EXPECT_EQ(dlg->TextSmtpServer->text(), "mail.example.jp:465");
    EXPECT_EQ(dlg->ComboSmtpSecurity->currentText(), "SSL/TLS");
    EXPECT_EQ(dlg->TextSmtpUser->text(), "taro");
    EXPECT_EQ(dlg->TextSmtpPassword->text(), "secret");
    EXPECT_EQ(dlg->TextMailFrom->text(), "fax@example.jp");
    EXPECT_EQ(dlg->TextSmtpCaFile->text(), "/etc/office.pem");
    // The limit is stored in bytes and shown in megabytes of 1048576 bytes: 5000000 / 1048576 =
    // 4.768..., shown as "4.77".
    EXPECT_EQ(dlg->TextMailMaxBytes->text(), "4.77");
    EXPECT_FALSE(dlg->CheckMailPdf->isChecked());
    EXPECT_EQ(dlg->TextIfaxDefaultAddress->text(), "ifax@example.jp");
}

// Fills every box, registers, then checks both the raw store and MailSettings::load against what
// was typed.
TEST_F(SettingsFormTest, RegisterStoresWhatWasTypedAndSaysWhenTheEngineChangesAtTheNextStart) {
    auto dlg = opened();
    pick(dlg->ComboEngine, QStringLiteral("HylaFAXサーバー"));
    retype(dlg->TextFaxServer, "fax.example.jp:4560");
    retype(dlg->TextFaxUser, QStringLiteral("総務"));
    retype(dlg->TextFaxPassword, QStringLiteral("ファクス pass"));
    retype(dlg->TextFaxAdminPassword, "admin word");
    retype(dlg->TextSmtpServer, "mail.example.jp:465");
    pick(dlg->ComboSmtpSecurity, "SSL/TLS");
    retype(dlg->TextSmtpUser, "taro");
    retype(dlg->TextSmtpPassword, QStringLiteral("ひみつ pass"));
    retype(dlg->TextMailFrom, "fax@example.jp");
    retype(dlg->TextSmtpCaFile, "/etc/office.pem");
    retype(dlg->TextMailMaxBytes, "2.5");
    // The PDF box starts checked, so one click turns it off, hence attachPdf false below.
    click(dlg->CheckMailPdf);
    retype(dlg->TextIfaxDefaultAddress, "ifax@example.jp");
    click(dlg->CommandEntry);

    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    // Changing the engine from the default yields exactly one box, the restart notice, with no
    // icon.
    ASSERT_EQ(boxes.shown().size(), 1);
    EXPECT_EQ(boxes.shown()[0].text,
              QStringLiteral("FAXエンジンの切り替えは、次に起動したときから有効になります。"));
    EXPECT_EQ(boxes.shown()[0].title, QStringLiteral("環境設定"));
    EXPECT_EQ(boxes.shown()[0].icon, Icon::None);
    EXPECT_EQ(stored("FaxEngine"), "hylafax");
    EXPECT_EQ(stored("FaxServer"), "fax.example.jp:4560");
    EXPECT_EQ(stored("FaxUser"), QStringLiteral("総務"));
    EXPECT_EQ(stored("FaxPassword"), QStringLiteral("ファクス pass"));
    EXPECT_EQ(stored("FaxAdminPassword"), "admin word");
    MailSettings expected;
    expected.smtpServer = "mail.example.jp:465";
    expected.security = SmtpSecurity::Tls;
    expected.smtpUser = "taro";
    expected.smtpPassword = QStringLiteral("ひみつ pass");
    expected.mailFrom = "fax@example.jp";
    expected.caFile = "/etc/office.pem";
    // 2.5 MB typed becomes 2.5 × 1048576 = 2621440 bytes.
    expected.maxBytes = 2621440;
    expected.attachPdf = false;
    expected.ifaxDefaultAddress = "ifax@example.jp";
    EXPECT_EQ(MailSettings::load(), expected);
    // After saving passwords, the store must not be reported as open to other users.
    EXPECT_FALSE(SettingsStore::isOpenToOthers(kApp));

    // Opened again and registered unchanged: the engine stays, and nothing is said.
    store("MailMaxBytes", "5000000");
    // Drops the notice from the first registration so the next check sees only new boxes.
    boxes.clear();
    // Assigning replaces and destroys the first dialog.
    dlg = opened();
    click(dlg->CommandEntry);
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    // The engine is still the stored HylaFAX one, so no restart notice is raised.
    EXPECT_TRUE(boxes.shown().isEmpty());
    // A limit that is no whole number of megabytes is kept as it was, not rounded to the screen.
    EXPECT_EQ(stored("MailMaxBytes"), "5000000");
    EXPECT_EQ(MailSettings::load(), [&] {
        MailSettings s = expected;
        s.maxBytes = 5000000;
        return s;
    }());
}

// Each case starts from an empty store and a new dialog, enters one bad value and expects one
// exclamation box. The dialog must stay open and nothing may be saved.
TEST_F(SettingsFormTest, RegisterRefusesWhatCannotWorkAndStoresNothing) {
    const struct {
        const char* name;
        std::function<void(SettingsForm&)> enter;
        QString message;
    } cases[] = {
        {"fax server empty",
         [](SettingsForm& d) {
             pick(d.ComboEngine, QStringLiteral("HylaFAXサーバー"));
             eraseText(d.TextFaxServer);
         },
         QStringLiteral("FAXサーバーを設定してください.")},
        {"fax server not host:port",
         [](SettingsForm& d) {
             pick(d.ComboEngine, QStringLiteral("HylaFAXサーバー"));
             retype(d.TextFaxServer, "fax server");
         },
         QStringLiteral("FAXサーバーは「ホスト名:ポート番号」の形で入力してください.")},
        {"mail server not host:port",
         [](SettingsForm& d) { retype(d.TextSmtpServer, "mail.example.jp:99999"); },
         QStringLiteral("SMTPサーバーは「ホスト名:ポート番号」の形で入力してください.")},
        {"no limit", [](SettingsForm& d) { eraseText(d.TextMailMaxBytes); },
         QStringLiteral("添付の上限を設定してください.")},
        {"a limit of nothing", [](SettingsForm& d) { retype(d.TextMailMaxBytes, "0"); },
         QStringLiteral("添付の上限を設定してください.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        const auto dlg = opened();
        c.enter(*dlg);
        click(dlg->CommandEntry);
        ASSERT_EQ(boxes.shown().size(), 1);
        EXPECT_EQ(boxes.shown()[0].text, c.message);
        EXPECT_EQ(boxes.shown()[0].icon, Icon::Exclamation);
        EXPECT_EQ(boxes.shown()[0].title, QStringLiteral("環境設定"));
        EXPECT_TRUE(dlg->isVisible());
        // FaxEngine and SmtpServer are checked as markers that the whole registration was
        // withheld.
        EXPECT_EQ(stored("FaxEngine"), "(none)");
        EXPECT_EQ(stored("SmtpServer"), "(none)");
    }
    // The fax server of an engine not chosen is not examined.
    const auto dlg = opened();
    // A host without any port is accepted, and the disabled fax-server boxes are not validated
    // under the default engine.
    retype(dlg->TextSmtpServer, "mail.example.jp");
    click(dlg->CommandEntry);
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
}

// Cancel closes with Rejected and must leave the store untouched, even after typing a password.
TEST_F(SettingsFormTest, CancelStoresNothing) {
    const auto dlg = opened();
    retype(dlg->TextSmtpServer, "mail.example.jp:587");
    retype(dlg->TextSmtpPassword, "secret");
    click(dlg->CommandCan);
    EXPECT_EQ(dlg->result(), QDialog::Rejected);
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(stored("SmtpServer"), "(none)");
    EXPECT_EQ(stored("SmtpPassword"), "(none)");
}

// Each case fills the mail boxes, presses Test and waits for the one resulting box. The check
// covers its opening text and icon, that the button is back to normal, how many messages the
// server kept, and that nothing was stored.
TEST_F(SettingsFormTest, TestSendShowsTheServersAnswer) {
    if (!server->isRunning())
        GTEST_SKIP() << server->unavailableReason().toStdString();
    // Messages are compared with startsWith, so anything after these prefixes, such as the rest of
    // the server's reply, may vary.
    const QString sent =
        QStringLiteral("テストメールを送信しました。\r\n\r\n送信先：fax@example.jp\r\n");
    const QString failed = QStringLiteral("テストメールを送信できませんでした。\r\n\r\n");
    const struct {
        const char* name;
        std::function<void(SettingsForm&)> enter;
        QString message; // its beginning
        Icon icon;
        // Number of messages the server must have accepted for this case.
        int kept;
    } cases[] = {
        {"plain", [](SettingsForm& d) { typeServer(d, server->plainPort()); },
         sent + QStringLiteral("サーバーの応答：250 2.0.0 Message accepted for delivery"),
         Icon::Information, 1},
        {"STARTTLS and a login",
         [](SettingsForm& d) {
             typeServer(d, server->startTlsPort());
             pick(d.ComboSmtpSecurity, "STARTTLS");
             retype(d.TextSmtpUser, PrivateSmtp::kUser);
             retype(d.TextSmtpPassword, PrivateSmtp::kPassword);
             retype(d.TextSmtpCaFile, server->certificate());
         },
         sent + QStringLiteral("サーバーの応答：250 2.0.0 Message accepted for delivery"),
         Icon::Information, 1},
        {"wrong password",
         [](SettingsForm& d) {
             typeServer(d, server->startTlsPort());
             pick(d.ComboSmtpSecurity, "STARTTLS");
             retype(d.TextSmtpUser, PrivateSmtp::kUser);
             retype(d.TextSmtpPassword, "wrong");
             retype(d.TextSmtpCaFile, server->certificate());
         },
         failed + QStringLiteral("サーバーの応答：535 5.7.8 Authentication credentials invalid"),
         Icon::Exclamation, 0},
        {"nobody there", [](SettingsForm& d) { typeServer(d, PrivateSmtp::closedPort()); },
         failed + QStringLiteral("理由：Failed to connect to 127.0.0.1 port"), Icon::Exclamation,
         0},
        {"no server",
         [](SettingsForm& d) {
             // A valid port is typed before the server box is erased, so the refusal comes from
             // the empty server alone.
             typeServer(d, 25);
             eraseText(d.TextSmtpServer);
         },
         QStringLiteral("SMTPサーバーを設定してください."), Icon::Exclamation, 0},
        {"no sender",
         [](SettingsForm& d) {
             typeServer(d, server->plainPort());
             eraseText(d.TextMailFrom);
         },
         QStringLiteral("差出人を設定してください."), Icon::Exclamation, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        // Cleared per case so messages kept in a previous case do not count.
        server->clear();
        const auto dlg = opened();
        c.enter(*dlg);
        click(dlg->CommandTest);
        // The send runs in the background; up to 15 s is allowed for its box.
        ASSERT_TRUE(waitForBoxes(1));
        EXPECT_TRUE(boxes.shown()[0].text.startsWith(c.message))
            << boxes.shown()[0].text.toStdString();
        EXPECT_EQ(boxes.shown()[0].icon, c.icon);
        EXPECT_EQ(boxes.shown()[0].title, QStringLiteral("環境設定"));
        // Once the answer is shown, the button is enabled again and has its normal caption back.
        EXPECT_TRUE(dlg->CommandTest->isEnabled());
        EXPECT_EQ(dlg->CommandTest->text(), QStringLiteral("テスト送信"));
        // Waits up to 2 s for the expected count; for failing cases the expected count is 0.
        const auto kept = server->waitForMessages(c.kept, 2000);
        ASSERT_EQ(kept.size(), c.kept);
        if (c.kept) {
            EXPECT_EQ(kept[0].rcptTos, QStringList{"fax@example.jp"});
            EXPECT_EQ(kept[0].subject, QStringLiteral("KORIMBA 自動転送 テスト送信"));
        }
        // A test sends; it stores nothing.
        EXPECT_EQ(stored("SmtpServer"), "(none)");
    }
}

// The server holds its reply to MAIL for 1500 ms; during that time the dialog must show a busy
// button, accept typing and keep its event loop running.
TEST_F(SettingsFormTest, TheWindowKeepsAnsweringWhileTheServerThinks) {
    if (!server->isRunning())
        GTEST_SKIP() << server->unavailableReason().toStdString();
    server->queueWait("MAIL", 1500);
    const auto dlg = opened();
    typeServer(*dlg, server->plainPort());
    click(dlg->CommandTest);
    EXPECT_TRUE(dlg->isTestSending());
    EXPECT_FALSE(dlg->CommandTest->isEnabled());
    EXPECT_EQ(dlg->CommandTest->text(), QStringLiteral("送信中..."));
    EXPECT_TRUE(boxes.shown().isEmpty());

    // A 20 ms timer firing more than 20 times during the wait shows the event loop was not
    // blocked; at least 400 ms of the 1500 ms delay must have passed through it.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(20);
    // Typing goes on meanwhile.
    typeText(dlg->TextSmtpUser, "abc");
    EXPECT_EQ(dlg->TextSmtpUser->text(), "abc");
    ASSERT_TRUE(waitForBoxes(1));
    EXPECT_GT(ticks, 20);
    EXPECT_EQ(boxes.shown()[0].icon, Icon::Information);
}

// Cancel during a send hides the dialog and the dialog is then destroyed; the server must still
// receive the mail, and no answer box may appear afterwards.
TEST_F(SettingsFormTest, ClosingDuringATestSendDropsTheAnswerButNotTheMail) {
    if (!server->isRunning())
        GTEST_SKIP() << server->unavailableReason().toStdString();
    // A 500 ms hold on MAIL keeps the send in flight while Cancel is clicked and the dialog is
    // destroyed.
    server->queueWait("MAIL", 500);
    auto dlg = opened();
    typeServer(*dlg, server->plainPort());
    click(dlg->CommandTest);
    click(dlg->CommandCan);
    EXPECT_FALSE(dlg->isVisible());
    dlg.reset();
    EXPECT_EQ(server->waitForMessages(1).size(), 1);
    // Gives any late answer 100 ms to surface before checking that none was shown.
    QTest::qWait(100);
    EXPECT_TRUE(boxes.shown().isEmpty());
}

} // namespace
