/*
 * Runs the settings dialog for the fax engine and for mail. The constructor builds every control
 * at fixed twip positions, chains the tab order, then reads the stored engine and mail settings
 * and shows them. enteredEngine and enteredMail read the screen back into settings objects.
 * CommandEntry_Click checks them with entryProblem, saves both and closes the dialog.
 * CommandTest_Click sends a mail on a worker through testSend_, and testSendFinished restores the
 * button and reports the result. loadedEngine_, loadedMaxBytes_ and shownMaxBytes_ keep what was
 * read when the dialog opened, so saving can compare against it.
 */
#include "SettingsForm.h"

#include "FaxMail.h"
#include "FormControls.h"
#include "HelpTopic.h"
#include "HostPort.h"
#include "MailDelivery.h"
#include "MessageBox.h"
#include "SmtpTransfer.h"
#include "Twips.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

#include <cmath>
#include <iterator>

namespace {

// Layout numbers are in twips, the unit the fixed size converts with Twips::toPixels. Every row
// puts its label at kLabelLeft and its box at kBoxLeft.
constexpr int kClientWidth = 7200;
constexpr int kClientHeight = 6810;
constexpr int kLabelLeft = 400;
constexpr int kLabelWidth = 2550;
constexpr int kBoxLeft = 3000;
constexpr int kBoxWidth = 3840;
constexpr int kRowHeight = 300;

// The attachment limit is stored in bytes but typed in megabytes of 1024 × 1024 bytes.
constexpr qint64 kMegabyte = 1024 * 1024;

const QString kCaption = QStringLiteral("環境設定");
const QString kSending = QStringLiteral("送信中...");
const QString kTest = QStringLiteral("テスト送信");

// The engines and encryptions as the boxes show them, in box order, beside their stored words.
const std::pair<QString, QString> kEngines[] = {
    {EngineSettings::kSuite, QStringLiteral("KORIMBA（このパソコンの通信モニタ）")},
    {EngineSettings::kHylafax, QStringLiteral("HylaFAXサーバー")},
};
// Each box item carries securityText of its value as data, so showSettings finds it with findData
// and enteredMail turns it back with securityFromText.
const std::pair<SmtpSecurity, QString> kSecurities[] = {
    {SmtpSecurity::None, QStringLiteral("なし")},
    {SmtpSecurity::StartTls, QStringLiteral("STARTTLS")},
    {SmtpSecurity::Tls, QStringLiteral("SSL/TLS")},
};

using FormControls::named;
using FormControls::place;

// A whole number of megabytes shows with no decimals: 10485760 gives "10". Any other value shows
// with two decimals: 1500000 / 1048576 = 1.4305… gives "1.43".
QString megabytesText(qint64 bytes) {
    if (bytes % kMegabyte == 0)
        return QString::number(bytes / kMegabyte);
    return QString::number(static_cast<double>(bytes) / kMegabyte, 'f', 2);
}

// The test mail uses only the entered sender address, which appears twice, once beside
// FaxMail::kSenderName. It adds a fixed subject, a body with CRLF line ends, and an empty last
// field.
MailMessage testMail(const MailSettings& settings) {
    return {settings.mailFrom,
            FaxMail::kSenderName,
            settings.mailFrom,
            QStringLiteral("KORIMBA 自動転送 テスト送信"),
            QStringLiteral("KORIMBA 自動転送からのテストメールです。\r\n"
                           "このメールが届いていれば、メールの設定は正しく行われています。\r\n"),
            {}};
}

} // namespace

// Controls must exist before chainTabOrder and showSettings touch them, so buildControls comes
// first.
SettingsForm::SettingsForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("SettingsForm"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFont(QFont(QStringLiteral("ＭＳ Ｐゴシック"), 9));
    setWindowTitle(kCaption);
    HelpTopic::set(this, QStringLiteral("settings"));
    setFixedSize(Twips::toPixels(kClientWidth), Twips::toPixels(kClientHeight));
    buildControls();
    chainTabOrder();
    // Kept so CommandEntry_Click can tell the user that a changed engine takes effect only at the
    // next start.
    loadedEngine_ = EngineSettings::load();
    showSettings(loadedEngine_, MailSettings::load());
    connect(&testSend_, &QFutureWatcher<MailResult>::finished, this,
            &SettingsForm::testSendFinished);
}

// The group boxes are created first and lowered at the end. Every row is a child of the dialog,
// not of a frame, so the frames only draw behind the rows.
void SettingsForm::buildControls() {
    FrameEngine =
        named(new QGroupBox(QStringLiteral("FAXエンジン"), this), QStringLiteral("FrameEngine"));
    place(FrameEngine, 180, 120, 6840, 2355);
    FrameMail = named(new QGroupBox(QStringLiteral("メール"), this), QStringLiteral("FrameMail"));
    place(FrameMail, 180, 2595, 6840, 3570);

    // Lowers the label by 45 twips so its text lines up with the 300-twip box. The buddy link
    // gives the label's mnemonic to the box. A box narrower than the default is passed as
    // boxWidth.
    const auto row = [this](const char* labelName, const QString& caption, int top, QWidget* box,
                            const char* boxName, int boxWidth = kBoxWidth) {
        auto* label = named(new QLabel(caption, this), QString::fromLatin1(labelName));
        place(label, kLabelLeft, top + 45, kLabelWidth, 255);
        label->setBuddy(box);
        box->setParent(this);
        box->setObjectName(QString::fromLatin1(boxName));
        place(box, kBoxLeft, top, boxWidth, kRowHeight);
        return label;
    };
    // Creates the box without a parent; row then reparents it to the dialog.
    const auto lineEdit = [](const QString& placeholder = QString()) {
        auto* box = new QLineEdit;
        box->setPlaceholderText(placeholder);
        return box;
    };

    ComboEngine = new QComboBox;
    // Each item shows its long name and carries the stored engine word as data, which
    // showSettings, enteredEngine and ComboEngine_Click compare against.
    for (const auto& [stored, shown] : kEngines)
        ComboEngine->addItem(shown, stored);
    LabelEngine = row("LabelEngine", QStringLiteral("エンジン："), 420, ComboEngine, "ComboEngine");
    TextFaxServer = lineEdit(QStringLiteral("localhost:4559"));
    LabelFaxServer =
        row("LabelFaxServer", QStringLiteral("FAXサーバー："), 825, TextFaxServer, "TextFaxServer");
    TextFaxUser = lineEdit();
    LabelFaxUser =
        row("LabelFaxUser", QStringLiteral("ユーザー名："), 1230, TextFaxUser, "TextFaxUser");
    TextFaxPassword = lineEdit(QStringLiteral("（空欄: 求められないとき）"));
    TextFaxPassword->setEchoMode(QLineEdit::Password);
    LabelFaxPassword = row("LabelFaxPassword", QStringLiteral("パスワード："), 1635,
                           TextFaxPassword, "TextFaxPassword");
    TextFaxAdminPassword = lineEdit();
    TextFaxAdminPassword->setEchoMode(QLineEdit::Password);
    LabelFaxAdminPassword = row("LabelFaxAdminPassword", QStringLiteral("管理者パスワード："), 2040,
                                TextFaxAdminPassword, "TextFaxAdminPassword");

    TextSmtpServer = lineEdit(QStringLiteral("mail.example.co.jp:587"));
    LabelSmtpServer = row("LabelSmtpServer", QStringLiteral("SMTPサーバー："), 2895, TextSmtpServer,
                          "TextSmtpServer");
    ComboSmtpSecurity = new QComboBox;
    for (const auto& [security, shown] : kSecurities)
        ComboSmtpSecurity->addItem(shown, securityText(security));
    LabelSmtpSecurity = row("LabelSmtpSecurity", QStringLiteral("暗号化："), 3300,
                            ComboSmtpSecurity, "ComboSmtpSecurity", 1800);
    TextSmtpUser = lineEdit();
    LabelSmtpUser =
        row("LabelSmtpUser", QStringLiteral("ユーザー名："), 3705, TextSmtpUser, "TextSmtpUser");
    TextSmtpPassword = lineEdit();
    TextSmtpPassword->setEchoMode(QLineEdit::Password);
    LabelSmtpPassword = row("LabelSmtpPassword", QStringLiteral("パスワード："), 4110,
                            TextSmtpPassword, "TextSmtpPassword");
    TextMailFrom = lineEdit(QStringLiteral("fax@example.co.jp"));
    LabelMailFrom =
        row("LabelMailFrom", QStringLiteral("差出人："), 4515, TextMailFrom, "TextMailFrom");
    TextSmtpCaFile = lineEdit(QStringLiteral("（空欄: システムの証明書）"));
    LabelSmtpCaFile = row("LabelSmtpCaFile", QStringLiteral("サーバー証明書ファイル："), 4920,
                          TextSmtpCaFile, "TextSmtpCaFile");
    TextMailMaxBytes = lineEdit();
    // Accepts up to four digits and an optional point with up to two decimals. An empty box is
    // accepted too; it reads as 0 and entryProblem refuses it.
    TextMailMaxBytes->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]{0,4}(\\.[0-9]{0,2})?")), TextMailMaxBytes));
    LabelMailMaxBytes = row("LabelMailMaxBytes", QStringLiteral("添付の上限："), 5325,
                            TextMailMaxBytes, "TextMailMaxBytes", 900);
    LabelMegabytes =
        named(new QLabel(QStringLiteral("MB"), this), QStringLiteral("LabelMegabytes"));
    // Sits just right of the 900-twip limit box, which ends at 3000 + 900 = 3900.
    place(LabelMegabytes, 3960, 5370, 400, 255);
    CheckMailPdf =
        named(new QCheckBox(QStringLiteral("PDFも添付する"), this), QStringLiteral("CheckMailPdf"));
    place(CheckMailPdf, 4500, 5355, 2300, 255);
    TextIfaxDefaultAddress = lineEdit();
    LabelIfaxDefaultAddress =
        row("LabelIfaxDefaultAddress", QStringLiteral("インターネットFAXの標準の宛先："), 5730,
            TextIfaxDefaultAddress, "TextIfaxDefaultAddress");

    CommandTest = FormControls::commandButton(this, QStringLiteral("CommandTest"), kTest,
                                              Twips::rect(180, 6330, 1440, 300));
    CommandEntry =
        FormControls::commandButton(this, QStringLiteral("CommandEntry"), QStringLiteral("登録"),
                                    Twips::rect(4530, 6330, 1140, 300));
    CommandCan = FormControls::commandButton(this, QStringLiteral("CommandCan"),
                                             QStringLiteral("キャンセル"),
                                             Twips::rect(5880, 6330, 1140, 300));
    FrameEngine->lower();
    FrameMail->lower();

    // Every change of engine re-runs the enabling of the fax-server rows.
    connect(ComboEngine, &QComboBox::currentIndexChanged, this, &SettingsForm::ComboEngine_Click);
    connect(CommandTest, &QPushButton::clicked, this, &SettingsForm::CommandTest_Click);
    connect(CommandEntry, &QPushButton::clicked, this, &SettingsForm::CommandEntry_Click);
    connect(CommandCan, &QPushButton::clicked, this, &SettingsForm::CommandCan_Click);
}

// Links each widget to the next, giving 16 links for 17 widgets. Labels stay out of the chain.
void SettingsForm::chainTabOrder() {
    QWidget* const order[] = {ComboEngine,
                              TextFaxServer,
                              TextFaxUser,
                              TextFaxPassword,
                              TextFaxAdminPassword,
                              TextSmtpServer,
                              ComboSmtpSecurity,
                              TextSmtpUser,
                              TextSmtpPassword,
                              TextMailFrom,
                              TextSmtpCaFile,
                              TextMailMaxBytes,
                              CheckMailPdf,
                              TextIfaxDefaultAddress,
                              CommandTest,
                              CommandEntry,
                              CommandCan};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i)
        QWidget::setTabOrder(order[i], order[i + 1]);
}

void SettingsForm::showSettings(const EngineSettings& engine, const MailSettings& mail) {
    // An engine word not in kEngines gives index -1, which clears the selection. enteredEngine
    // then reads an empty word.
    ComboEngine->setCurrentIndex(ComboEngine->findData(engine.engine));
    TextFaxServer->setText(engine.faxServer);
    TextFaxUser->setText(engine.faxUser);
    TextFaxPassword->setText(engine.faxPassword);
    TextFaxAdminPassword->setText(engine.faxAdminPassword);
    TextSmtpServer->setText(mail.smtpServer);
    ComboSmtpSecurity->setCurrentIndex(ComboSmtpSecurity->findData(securityText(mail.security)));
    TextSmtpUser->setText(mail.smtpUser);
    TextSmtpPassword->setText(mail.smtpPassword);
    TextMailFrom->setText(mail.mailFrom);
    TextSmtpCaFile->setText(mail.caFile);
    // Records both the exact byte count and the exact text shown, so enteredMail can tell whether
    // the user touched the box.
    loadedMaxBytes_ = mail.maxBytes;
    shownMaxBytes_ = megabytesText(mail.maxBytes);
    TextMailMaxBytes->setText(shownMaxBytes_);
    CheckMailPdf->setChecked(mail.attachPdf);
    TextIfaxDefaultAddress->setText(mail.ifaxDefaultAddress);
    // Called directly because the box already sits at index 0 after being filled. Selecting index
    // 0 again emits no currentIndexChanged, so without this call the fax rows could stay in the
    // wrong state.
    ComboEngine_Click();
}

EngineSettings SettingsForm::enteredEngine() const {
    EngineSettings engine;
    engine.engine = ComboEngine->currentData().toString();
    // The server and user are trimmed, but passwords are kept exactly as typed.
    engine.faxServer = TextFaxServer->text().trimmed();
    engine.faxUser = TextFaxUser->text().trimmed();
    engine.faxPassword = TextFaxPassword->text();
    engine.faxAdminPassword = TextFaxAdminPassword->text();
    return engine;
}

MailSettings SettingsForm::enteredMail() const {
    MailSettings mail;
    mail.smtpServer = TextSmtpServer->text().trimmed();
    // With no valid selection, securityFromText yields nothing and the default of MailSettings
    // stays.
    mail.security =
        securityFromText(ComboSmtpSecurity->currentData().toString()).value_or(mail.security);
    mail.smtpUser = TextSmtpUser->text();
    mail.smtpPassword = TextSmtpPassword->text();
    mail.mailFrom = TextMailFrom->text().trimmed();
    mail.caFile = TextSmtpCaFile->text().trimmed();
    // Text equal to what was shown keeps the loaded bytes, so 1500000 shown as "1.43" stays
    // 1500000. New text is rounded: "1.5" gives llround(1.5 × 1048576) = 1572864.
    mail.maxBytes = TextMailMaxBytes->text() == shownMaxBytes_
                        ? loadedMaxBytes_
                        : std::llround(TextMailMaxBytes->text().toDouble() * kMegabyte);
    mail.attachPdf = CheckMailPdf->isChecked();
    mail.ifaxDefaultAddress = TextIfaxDefaultAddress->text().trimmed();
    return mail;
}

// The fax server's place and login mean something only to the fax-server engine.
void SettingsForm::ComboEngine_Click() {
    // Only the fax-server engine enables the server, user and password rows.
    const bool server = ComboEngine->currentData().toString() == EngineSettings::kHylafax;
    for (QWidget* control : std::initializer_list<QWidget*>{
             LabelFaxServer, TextFaxServer, LabelFaxUser, TextFaxUser, LabelFaxPassword,
             TextFaxPassword, LabelFaxAdminPassword, TextFaxAdminPassword})
        control->setEnabled(server);
}

// Returns nothing, so callers can write "return refuse(...)" to stop right after the message.
void SettingsForm::refuse(const QString& text) {
    MessageBox::show(this, text, windowTitle(), MessageBox::Icon::Exclamation);
}

void SettingsForm::CommandTest_Click() {
    // Only one test mail runs at a time. The button is also disabled while it runs.
    if (isTestSending())
        return;
    const MailSettings mail = enteredMail();
    if (mail.smtpServer.isEmpty())
        return refuse(QStringLiteral("SMTPサーバーを設定してください."));
    // An empty URL means the text could not be read as host and port.
    if (SmtpTransfer::serverUrl(mail.smtpServer, mail.security).isEmpty())
        return refuse(
            QStringLiteral("SMTPサーバーは「ホスト名:ポート番号」の形で入力してください."));
    if (mail.mailFrom.isEmpty())
        return refuse(QStringLiteral("差出人を設定してください."));
    // Remembered for the report, since the screen may change before the answer arrives.
    testRecipient_ = mail.mailFrom;
    CommandTest->setEnabled(false);
    CommandTest->setText(kSending);
    const MailMessage message = testMail(mail);
    // Nothing stops a test mail: closing the dialog drops its answer, the mail still goes.
    testSend_.setFuture(MailDelivery::start([message, mail](const SmtpTransfer::Stop&) {
                            return SmtpTransfer::send(message, mail);
                        }).result);
}

void SettingsForm::testSendFinished() {
    CommandTest->setText(kTest);
    CommandTest->setEnabled(true);
    // Prefers the server's own reply and falls back to the reason when there is none.
    const MailResult result = testSend_.result();
    const QString answer = result.serverReply.isEmpty()
                               ? QStringLiteral("理由：") + result.reason
                               : QStringLiteral("サーバーの応答：") + result.serverReply;
    if (result.isOk()) {
        MessageBox::show(this,
                         QStringLiteral("テストメールを送信しました。\r\n\r\n送信先：%1\r\n%2")
                             .arg(testRecipient_, answer),
                         windowTitle(), MessageBox::Icon::Information);
    } else {
        QString text = QStringLiteral("テストメールを送信できませんでした。\r\n\r\n") + answer;
        // The reason is added only when a server reply was already shown and the reason says
        // something else.
        if (!result.serverReply.isEmpty() && result.reason != result.serverReply)
            text += QStringLiteral("\r\n理由：") + result.reason;
        MessageBox::show(this, text, windowTitle(), MessageBox::Icon::Exclamation);
    }
}

// Fax server fields are checked only for the fax-server engine. An empty SMTP server passes, but a
// non-empty one must form a URL. A limit below one byte, as from an empty or zero box, is refused.
QString SettingsForm::entryProblem() const {
    const EngineSettings engine = enteredEngine();
    if (engine.engine == EngineSettings::kHylafax) {
        if (engine.faxServer.isEmpty())
            return QStringLiteral("FAXサーバーを設定してください.");
        // A missing port takes EngineSettings::kDefaultFaxPort; text that does not parse is
        // refused.
        if (!parseHostPort(engine.faxServer, EngineSettings::kDefaultFaxPort))
            return QStringLiteral("FAXサーバーは「ホスト名:ポート番号」の形で入力してください.");
    }
    const MailSettings mail = enteredMail();
    if (!mail.smtpServer.isEmpty() &&
        SmtpTransfer::serverUrl(mail.smtpServer, mail.security).isEmpty())
        return QStringLiteral("SMTPサーバーは「ホスト名:ポート番号」の形で入力してください.");
    if (mail.maxBytes < 1)
        return QStringLiteral("添付の上限を設定してください.");
    return {};
}

void SettingsForm::CommandEntry_Click() {
    if (const QString problem = entryProblem(); !problem.isEmpty())
        return refuse(problem);
    const EngineSettings engine = enteredEngine();
    // Mail settings are saved only after the engine settings save successfully.
    if (!engine.save() || !enteredMail().save())
        return refuse(QStringLiteral("設定を保存できませんでした."));
    // Compares against the engine word read when the dialog opened, not against the last saved
    // value.
    if (engine.engine != loadedEngine_.engine)
        MessageBox::show(this,
                         QStringLiteral("FAXエンジンの切り替えは、次に起動したときから"
                                        "有効になります。"),
                         windowTitle(), MessageBox::Icon::None);
    accept();
}

void SettingsForm::CommandCan_Click() {
    reject();
}
