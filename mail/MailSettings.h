#pragma once

#include <QString>

#include <optional>

// How the connection to the mail server is protected.
enum class SmtpSecurity {
    None,     // plain SMTP, as a relay inside the office may offer it
    StartTls, // plain connection that must turn encrypted (STARTTLS) before anything is said
    Tls,      // encrypted from the first byte (SMTPS)
};

// The mail settings of the per-user settings store ([Setting] of "KmbRxTrans"). Every send reads
// them afresh, so a change in the settings dialog counts from the next mail on.
struct MailSettings {
    static constexpr qint64 kDefaultMaxBytes = 10 * 1024 * 1024;

    QString smtpServer;                             // "SmtpServer": "host:port"; empty: none set
    SmtpSecurity security = SmtpSecurity::StartTls; // "SmtpSecurity": "none", "starttls", "tls"
    QString smtpUser;                               // "SmtpUser": empty sends without a login
    QString smtpPassword;                           // "SmtpPassword"
    QString mailFrom;                               // "MailFrom": the sender's address
    bool attachPdf = true;                          // "MailPdf": 1 also attaches a PDF of the fax
    qint64 maxBytes = kDefaultMaxBytes;             // "MailMaxBytes": largest document attached
    QString ifaxDefaultAddress;                     // "IfaxDefaultAddress"
    // "SmtpCaFile": certificates that vouch for the server (a private server's own); empty: the
    // system's trusted authorities.
    QString caFile;

    // Reads the store; absent or unusable values give the defaults above. A store that holds a
    // password but is open to others is restricted to its owner on the way.
    static MailSettings load();

    // Writes every value. The store is restricted to its owner before the password goes in.
    // False when something could not be written.
    bool save() const;

    bool operator==(const MailSettings& other) const;
};

QString securityText(SmtpSecurity security);
std::optional<SmtpSecurity> securityFromText(const QString& text);
