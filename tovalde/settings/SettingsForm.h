#pragma once

#include "EngineSettings.h"
#include "MailResult.h"
#include "MailSettings.h"

#include <QDialog>
#include <QFutureWatcher>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The settings dialog of the fax engine and of mail: which engine the program binds at its next
// start, where the fax server is and the login there, the mail server with its encryption and
// login, the sender, the attachments and the standard internet-fax address. Opened from the 設定
// menu; it reads the settings store when it opens and writes it on "登録" (passwords into a file
// only its owner may read). "テスト送信" sends a short mail to the sender's own address with the
// values on screen, off the window's thread, and shows the server's answer. The fax server's
// own folders ("FaxSpool", "FaxLockDirectory") matter only beside a server on this machine laid
// out unlike Debian's; they stay in the settings file.
class SettingsForm : public QDialog {
    Q_OBJECT

public:
    explicit SettingsForm(QWidget* parent = nullptr);

    // The values on screen, as they would be stored.
    EngineSettings enteredEngine() const;
    MailSettings enteredMail() const;

    // Whether a test mail is on its way.
    bool isTestSending() const { return testSend_.isRunning(); }

    QGroupBox* FrameEngine = nullptr;
    QLabel* LabelEngine = nullptr;
    QComboBox* ComboEngine = nullptr;
    QLabel* LabelFaxServer = nullptr;
    QLineEdit* TextFaxServer = nullptr;
    QLabel* LabelFaxUser = nullptr;
    QLineEdit* TextFaxUser = nullptr;
    QLabel* LabelFaxPassword = nullptr;
    QLineEdit* TextFaxPassword = nullptr;
    QLabel* LabelFaxAdminPassword = nullptr;
    QLineEdit* TextFaxAdminPassword = nullptr;

    QGroupBox* FrameMail = nullptr;
    QLabel* LabelSmtpServer = nullptr;
    QLineEdit* TextSmtpServer = nullptr;
    QLabel* LabelSmtpSecurity = nullptr;
    QComboBox* ComboSmtpSecurity = nullptr;
    QLabel* LabelSmtpUser = nullptr;
    QLineEdit* TextSmtpUser = nullptr;
    QLabel* LabelSmtpPassword = nullptr;
    QLineEdit* TextSmtpPassword = nullptr;
    QLabel* LabelMailFrom = nullptr;
    QLineEdit* TextMailFrom = nullptr;
    QLabel* LabelSmtpCaFile = nullptr;
    QLineEdit* TextSmtpCaFile = nullptr;
    QLabel* LabelMailMaxBytes = nullptr;
    QLineEdit* TextMailMaxBytes = nullptr;
    QLabel* LabelMegabytes = nullptr;
    QCheckBox* CheckMailPdf = nullptr;
    QLabel* LabelIfaxDefaultAddress = nullptr;
    QLineEdit* TextIfaxDefaultAddress = nullptr;

    QPushButton* CommandTest = nullptr;
    QPushButton* CommandEntry = nullptr;
    QPushButton* CommandCan = nullptr;

    void ComboEngine_Click();
    void CommandTest_Click();
    void CommandEntry_Click();
    void CommandCan_Click();

private:
    void buildControls();
    void chainTabOrder();
    void showSettings(const EngineSettings& engine, const MailSettings& mail);
    void testSendFinished();
    // The first refusal the values on screen deserve before they are stored; empty when none.
    QString entryProblem() const;
    void refuse(const QString& text);

    EngineSettings loadedEngine_;
    // The limit as read, kept when its box is left as shown, so a limit that is no whole number
    // of megabytes is not changed by a rounding nobody asked for.
    qint64 loadedMaxBytes_ = 0;
    QString shownMaxBytes_;
    QFutureWatcher<MailResult> testSend_;
    QString testRecipient_;
};
