/*
 * Tests how MailSettings::load turns the texts SettingsStore keeps under the "KmbRxTrans"
 * application's "Setting" section into typed mail settings, and how save writes them back. Each
 * test builds its own TestEnvironment first so the store starts empty, and store() puts one raw
 * text in place for load to read. The cases cover the defaults, trimming, fallbacks for unknown or
 * unusable values, a round trip beside an unrelated key, and the store file losing read access for
 * others whenever a password is saved or found on reading.
 */
#include "GTestQtText.h"
#include "MailSettings.h"
#include "SettingsStore.h"
#include "TestEnvironment.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// The application and section that load reads and save writes; the raw checks on the stored keys
// go through these same two names.
const QString kApp = QStringLiteral("KmbRxTrans");
const QString kSection = QStringLiteral("Setting");

// ASSERT_TRUE inside a void helper returns only from this helper, so a failed write marks the test
// failed but the caller's following lines still run.
void store(const QString& key, const QString& value) {
    ASSERT_TRUE(SettingsStore::saveSetting(kApp, kSection, key, value));
}

// With no key stored, encryption defaults to STARTTLS, the PDF copy is on and the size limit is 10
// * 1024 * 1024 = 10485760 bytes.
TEST(MailSettings, NothingStoredGivesTheDefaults) {
    TestEnvironment env;
    const MailSettings s = MailSettings::load();
    EXPECT_EQ(s.smtpServer, "");
    EXPECT_EQ(s.security, SmtpSecurity::StartTls);
    EXPECT_EQ(s.smtpUser, "");
    EXPECT_EQ(s.smtpPassword, "");
    EXPECT_EQ(s.mailFrom, "");
    EXPECT_TRUE(s.attachPdf);
    EXPECT_EQ(s.maxBytes, 10 * 1024 * 1024);
    EXPECT_EQ(s.ifaxDefaultAddress, "");
    EXPECT_EQ(s.caFile, "");
}

// Each row stores one text and checks the loaded value: the security word is read without regard
// to case or surrounding spaces, "5e6" reads as 5000000, a limit of zero, below zero or not a
// number falls back to kDefaultMaxBytes, and an empty MailPdf reads as off while a missing one
// reads as on.
TEST(MailSettings, StoredTextsAsRead) {
    const struct {
        QString key;
        QString stored;
        std::function<bool(const MailSettings&)> holds;
    } cases[] = {
        {"SmtpSecurity", "none", [](auto& s) { return s.security == SmtpSecurity::None; }},
        {"SmtpSecurity", "TLS", [](auto& s) { return s.security == SmtpSecurity::Tls; }},
        {"SmtpSecurity", " starttls ",
         [](auto& s) { return s.security == SmtpSecurity::StartTls; }},
        // A word it does not know keeps the encryption on rather than quietly dropping it.
        {"SmtpSecurity", "ssl", [](auto& s) { return s.security == SmtpSecurity::StartTls; }},
        {"MailPdf", "0", [](auto& s) { return !s.attachPdf; }},
        {"MailPdf", "1", [](auto& s) { return s.attachPdf; }},
        {"MailPdf", "", [](auto& s) { return !s.attachPdf; }},
        {"MailMaxBytes", "2048", [](auto& s) { return s.maxBytes == 2048; }},
        {"MailMaxBytes", "5e6", [](auto& s) { return s.maxBytes == 5000000; }},
        {"MailMaxBytes", "0", [](auto& s) { return s.maxBytes == MailSettings::kDefaultMaxBytes; }},
        {"MailMaxBytes", "-1",
         [](auto& s) { return s.maxBytes == MailSettings::kDefaultMaxBytes; }},
        {"MailMaxBytes", "lots",
         [](auto& s) { return s.maxBytes == MailSettings::kDefaultMaxBytes; }},
        {"SmtpServer", " mail.example.jp:587 ",
         [](auto& s) { return s.smtpServer == "mail.example.jp:587"; }},
        {"SmtpPassword", " p w ", [](auto& s) { return s.smtpPassword == " p w "; }},
    };
    for (const auto& c : cases) {
        // A fresh environment per row, so no key stored by an earlier row is still there when this
        // row loads.
        TestEnvironment env;
        store(c.key, c.stored);
        // The streamed key=value names the failing row.
        EXPECT_TRUE(c.holds(MailSettings::load()))
            << c.key.toStdString() << "=" << c.stored.toStdString();
    }
}

TEST(MailSettings, SavedSettingsReadBackAndThePasswordStaysWithItsOwner) {
    TestEnvironment env;
    store("FormLeft", "1500"); // the window's settings came first, readable by all
    // The file is made readable by group and others before saving, so the test shows that saving a
    // password takes that access away rather than merely creating a private file.
    QFile::setPermissions(SettingsStore::storeFile(kApp), QFile::ReadOwner | QFile::WriteOwner |
                                                              QFile::ReadGroup | QFile::ReadOther);
    MailSettings s;
    s.smtpServer = "mail.example.jp:587";
    s.security = SmtpSecurity::Tls;
    s.smtpUser = "fax";
    s.smtpPassword = QStringLiteral("秘密 pass=word");
    s.mailFrom = "fax@example.jp";
    s.attachPdf = false;
    s.maxBytes = 123456;
    s.ifaxDefaultAddress = "ifax@example.jp";
    s.caFile = "/etc/ssl/office.pem";
    ASSERT_TRUE(s.save());
    EXPECT_FALSE(SettingsStore::isOpenToOthers(kApp));
    // Every field set above must survive the save and load; comparing whole structs catches any
    // field that is lost.
    EXPECT_EQ(MailSettings::load(), s);
    // Security is stored as the lower-case word and attachPdf as "0"; the window's FormLeft key
    // written before is still there.
    EXPECT_EQ(SettingsStore::getSetting(kApp, kSection, "SmtpSecurity"), "tls");
    EXPECT_EQ(SettingsStore::getSetting(kApp, kSection, "MailPdf"), "0");
    EXPECT_EQ(SettingsStore::getSetting(kApp, kSection, "FormLeft"), "1500");
}

// Loading alone, with no save, is enough to close the file to others when it holds a password.
TEST(MailSettings, APasswordFoundInAFileOthersMayReadIsShutAwayOnReading) {
    TestEnvironment env;
    store("SmtpPassword", "written by hand");
    QFile::setPermissions(SettingsStore::storeFile(kApp),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    ASSERT_TRUE(SettingsStore::isOpenToOthers(kApp));
    EXPECT_EQ(MailSettings::load().smtpPassword, "written by hand");
    EXPECT_FALSE(SettingsStore::isOpenToOthers(kApp));
}

} // namespace
