/*
 * Reads and writes the mail settings as text values under one application and section of the
 * settings store, each field under its own key. load starts from a fresh MailSettings and replaces
 * each default with what the store holds, falling back where a value is absent or unusable. save
 * writes every field back as text. Security travels as one of three lowercase words, the same
 * words load accepts.
 */
#include "MailSettings.h"

#include "SettingsStore.h"
#include "VbValue.h"

#include <tuple>

namespace {

const QString kApplication = QStringLiteral("KmbRxTrans");
const QString kSection = QStringLiteral("Setting");

// Every key lives in the same application and section; the caller's default goes to the store with
// the key.
QString read(const QString& key, const QString& defaultValue = QString()) {
    return SettingsStore::getSetting(kApplication, kSection, key, defaultValue);
}

// References to every stored field in one tuple, so operator== compares them in order; a field
// left out here is ignored by the comparison.
auto fields(const MailSettings& s) {
    return std::tie(s.smtpServer, s.security, s.smtpUser, s.smtpPassword, s.mailFrom, s.attachPdf,
                    s.maxBytes, s.ifaxDefaultAddress, s.caFile);
}

} // namespace

QString securityText(SmtpSecurity security) {
    switch (security) {
    case SmtpSecurity::None:
        return QStringLiteral("none");
    case SmtpSecurity::StartTls:
        return QStringLiteral("starttls");
    case SmtpSecurity::Tls:
        return QStringLiteral("tls");
    }
    // Reached only for a value outside the enum; the empty text matches none of the words, so a
    // later load keeps the default.
    return {};
}

std::optional<SmtpSecurity> securityFromText(const QString& text) {
    for (const SmtpSecurity security :
         {SmtpSecurity::None, SmtpSecurity::StartTls, SmtpSecurity::Tls}) {
        // Surrounding blanks and case do not count: " StartTLS " gives StartTls.
        if (text.trimmed().compare(securityText(security), Qt::CaseInsensitive) == 0)
            return security;
    }
    return std::nullopt;
}

MailSettings MailSettings::load() {
    MailSettings s;
    s.smtpServer = read(QStringLiteral("SmtpServer")).trimmed();
    // An unknown word must not quietly drop the encryption the user asked for: it keeps the
    // default, which insists on it.
    s.security = securityFromText(read(QStringLiteral("SmtpSecurity"))).value_or(s.security);
    s.smtpUser = read(QStringLiteral("SmtpUser"));
    s.smtpPassword = read(QStringLiteral("SmtpPassword"));
    s.mailFrom = read(QStringLiteral("MailFrom")).trimmed();
    // MailPdf defaults to "1", so an absent key attaches the PDF, as does any value whose number
    // is not 0.
    s.attachPdf = VbValue::numericValue(read(QStringLiteral("MailPdf"), QStringLiteral("1"))) != 0;
    const double maxBytes = VbValue::numericValue(read(QStringLiteral("MailMaxBytes")));
    // A size below 1, such as 0 or a negative number, keeps kDefaultMaxBytes; a larger one is
    // rounded to whole bytes.
    if (maxBytes >= 1)
        s.maxBytes = VbValue::roundHalfEven(maxBytes);
    s.ifaxDefaultAddress = read(QStringLiteral("IfaxDefaultAddress")).trimmed();
    s.caFile = read(QStringLiteral("SmtpCaFile")).trimmed();
    // Told whether a password was read, so a store that holds one can be restricted to its owner.
    SettingsStore::keepSecretPrivate(kApplication, !s.smtpPassword.isEmpty());
    return s;
}

// securityText gives the words securityFromText accepts, so a saved security loads back as the
// same setting.
bool MailSettings::save() const {
    return SettingsStore::saveSettingsPrivately(
        kApplication, kSection,
        {
            {QStringLiteral("SmtpServer"), smtpServer},
            {QStringLiteral("SmtpSecurity"), securityText(security)},
            {QStringLiteral("SmtpUser"), smtpUser},
            {QStringLiteral("SmtpPassword"), smtpPassword},
            {QStringLiteral("MailFrom"), mailFrom},
            {QStringLiteral("MailPdf"), attachPdf ? QStringLiteral("1") : QStringLiteral("0")},
            {QStringLiteral("MailMaxBytes"), QString::number(maxBytes)},
            {QStringLiteral("IfaxDefaultAddress"), ifaxDefaultAddress},
            {QStringLiteral("SmtpCaFile"), caFile},
        },
        !smtpPassword.isEmpty());
}

bool MailSettings::operator==(const MailSettings& other) const {
    return fields(*this) == fields(other);
}
