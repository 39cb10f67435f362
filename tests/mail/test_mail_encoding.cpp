/*
 * Checks how outgoing mail is built and judged. HeaderEncoding turns header text, mailboxes and
 * attachment names into ASCII that keeps every character whole. SmtpTransfer maps a server text
 * and a security mode to a curl URL, and it sorts curl and SMTP codes into Ok, Temporary,
 * Permanent or Stopped. FaxPdf reads the page count from a converter's PDF.
 */
#include "FaxPdf.h"
#include "GTestQtText.h"
#include "HeaderEncoding.h"
#include "SmtpTransfer.h"

#include <QRegularExpression>

#include <curl/curl.h>
#include <gtest/gtest.h>

namespace {

// Takes encoded words apart again, checking the rules a mail program relies on on the way.
QByteArray decodedWords(const QByteArray& encoded) {
    QByteArray bytes;
    for (const QByteArray& word : encoded.split('\n')) {
        // Trimming drops the CR and the folding space left by the split on LF.
        const QByteArray trimmed = word.trimmed();
        // 75 characters is the longest an encoded word may be.
        EXPECT_LE(trimmed.size(), 75) << trimmed.constData();
        EXPECT_TRUE(trimmed.startsWith("=?UTF-8?B?") && trimmed.endsWith("?="))
            << trimmed.constData();
        // The ten characters of "=?UTF-8?B?" and the two of "?=" are cut off, leaving the base64
        // payload.
        const QByteArray piece = QByteArray::fromBase64(trimmed.mid(10, trimmed.size() - 12));
        // Each word on its own is whole UTF-8: no character is cut between two words.
        EXPECT_EQ(QString::fromUtf8(piece).toUtf8(), piece) << trimmed.constData();
        EXPECT_FALSE(QString::fromUtf8(piece).contains(QChar::ReplacementCharacter));
        bytes += piece;
    }
    return bytes;
}

TEST(HeaderEncoding, JapaneseTextBecomesEncodedWordsThatNeverSplitACharacter) {
    // Short text fits in a single word.
    EXPECT_EQ(HeaderEncoding::encodedText(QStringLiteral("転送:101")),
              "=?UTF-8?B?6Lui6YCBOjEwMQ==?=");
    // Texts long enough to need several words, with three- and four-byte characters that could
    // fall on a word boundary, plus ASCII that looks like an encoded word.
    const QString texts[] = {
        QStringLiteral("転送:ABC"),
        QStringLiteral("転送:") + QString(60, QChar(0x3042)), // many three-byte characters
        QStringLiteral("転送:😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀"),               // four-byte characters
        QStringLiteral("転送:=?not-a-word?="),
        QStringLiteral("a") + QStringLiteral("転") + QString(80, QLatin1Char('x')),
    };
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        const QByteArray encoded = HeaderEncoding::encodedText(text);
        for (const char c : encoded)
            EXPECT_TRUE(c == '\r' || c == '\n' || (c >= 0x20 && c < 0x7f));
        EXPECT_EQ(decodedWords(encoded), text.toUtf8());
    }
}

TEST(HeaderEncoding, PlainAsciiStaysAsItIsUnlessItLooksLikeAnEncodedWord) {
    EXPECT_EQ(HeaderEncoding::encodedText("Test 1"), "Test 1");
    // ASCII that looks like an encoded word, or that holds a line break that could start a new
    // header, is encoded too and decodes back to the same bytes.
    EXPECT_EQ(decodedWords(HeaderEncoding::encodedText("a =?x?= b")), "a =?x?= b");
    EXPECT_EQ(decodedWords(HeaderEncoding::encodedText("line\r\nBcc: x@y")), "line\r\nBcc: x@y");
    // Without a display name, only the bracketed address is written.
    EXPECT_EQ(HeaderEncoding::mailbox(QString(), "fax@example.jp"), "<fax@example.jp>");
    EXPECT_EQ(HeaderEncoding::mailbox(QStringLiteral("自動転送"), "fax@example.jp"),
              "=?UTF-8?B?6Ieq5YuV6Lui6YCB?= <fax@example.jp>");
}

TEST(HeaderEncoding, AttachmentNames) {
    const struct {
        QString name;
        QByteArray disposition;
    } cases[] = {
        {"fax00012.tif", "attachment; filename=\"fax00012.tif\""},
        {"recv 2026.tif", "attachment; filename=\"recv 2026.tif\""},
        {QStringLiteral("受信.tif"), "attachment; filename*=UTF-8''%E5%8F%97%E4%BF%A1.tif"},
        {"a\"b.tif", "attachment; filename*=UTF-8''a%22b.tif"},
        {"a;b=c.tif", "attachment; filename=\"a;b=c.tif\""},
        {"a\\b.tif", "attachment; filename*=UTF-8''a%5Cb.tif"},
    };
    // Plain ASCII names, even with spaces, ';' or '=', stay in a quoted filename; non-ASCII
    // characters, '"' and '\' switch to the percent-encoded UTF-8 filename* form.
    for (const auto& c : cases)
        EXPECT_EQ(HeaderEncoding::attachmentDisposition(c.name), c.disposition)
            << c.name.toStdString();
}

TEST(SmtpTransfer, ServerTextBecomesTheUrlOfItsSecurity) {
    using S = SmtpSecurity;
    // With no port given, the port follows the security: 25 with none, 587 with STARTTLS, and 465
    // under smtps with TLS; a given port is kept. Empty or bad ports, a bare IPv6 address, a user
    // part, a scheme and spaces are refused.
    const struct {
        QString server;
        S security;
        QString url; // empty: refused
    } cases[] = {
        {"mail.example.jp:2525", S::None, "smtp://mail.example.jp:2525"},
        {"mail.example.jp", S::None, "smtp://mail.example.jp:25"},
        {"mail.example.jp", S::StartTls, "smtp://mail.example.jp:587"},
        {"mail.example.jp", S::Tls, "smtps://mail.example.jp:465"},
        {" 127.0.0.1:25 ", S::Tls, "smtps://127.0.0.1:25"},
        {"[::1]:587", S::StartTls, "smtp://[::1]:587"},
        {"[::1]", S::None, "smtp://[::1]:25"},
        {"", S::None, ""},
        {"mail.example.jp:", S::None, ""},
        {"mail.example.jp:0", S::None, ""},
        {"mail.example.jp:65536", S::None, ""},
        {"mail.example.jp:25x", S::None, ""},
        {"::1", S::None, ""},
        {"user@mail.example.jp", S::None, ""},
        {"smtp://mail.example.jp", S::None, ""},
        {"mail example.jp", S::None, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SmtpTransfer::serverUrl(c.server, c.security), c.url) << c.server.toStdString();
    }
}

TEST(SmtpTransfer, TheServersCodeDecidesWhetherATryAgainCanHelp) {
    using O = MailResult::Outcome;
    // A 4xx reply asks for a retry and 5xx does not. With no reply, failures to connect, resolve
    // or hear back are temporary, while certificate, STARTTLS and URL failures are permanent. An
    // abort by the callback is Stopped whatever the code.
    const struct {
        int curlCode;
        long responseCode;
        O outcome;
    } cases[] = {
        {CURLE_OK, 250, O::Ok},
        {CURLE_SEND_ERROR, 421, O::Temporary},    // service closing
        {CURLE_SEND_ERROR, 451, O::Temporary},    // local error, try later
        {CURLE_LOGIN_DENIED, 454, O::Temporary},  // temporary authentication failure
        {CURLE_RECV_ERROR, 550, O::Permanent},    // no such mailbox
        {CURLE_SEND_ERROR, 552, O::Permanent},    // too large
        {CURLE_LOGIN_DENIED, 535, O::Permanent},  // wrong password
        {CURLE_COULDNT_CONNECT, 0, O::Temporary}, // nobody listening
        {CURLE_COULDNT_RESOLVE_HOST, 0, O::Temporary},
        {CURLE_OPERATION_TIMEDOUT, 0, O::Temporary}, // a server that says nothing
        {CURLE_GOT_NOTHING, 0, O::Temporary},
        {CURLE_RECV_ERROR, 250, O::Temporary},             // connection lost after a good reply
        {CURLE_PEER_FAILED_VERIFICATION, 0, O::Permanent}, // untrusted certificate
        {CURLE_USE_SSL_FAILED, 250, O::Permanent},         // no STARTTLS on offer
        {CURLE_URL_MALFORMAT, 0, O::Permanent},
        {CURLE_ABORTED_BY_CALLBACK, 354, O::Stopped}, // the sender stopped, the message unanswered
        {CURLE_ABORTED_BY_CALLBACK, 0, O::Stopped},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SmtpTransfer::classify(c.curlCode, c.responseCode), c.outcome)
            << c.curlCode << " " << c.responseCode;
}

TEST(FaxPdf, PageCountReadsThePageTreeOfTheConvertersOutput) {
    // pageCount takes the /Count of the /Type /Pages object, 2 here and 10 below; with no /Count,
    // or with no text at all, it gives -1.
    EXPECT_EQ(
        FaxPdf::pageCount("%PDF-1.1\n1 0 obj\n<< \n/Type /Catalog \n/Pages 3 0 R \n>>\n"
                          "3 0 obj\n<< \n/Type /Pages \n/Kids [ 4 0 R 7 0 R ] \n/Count 2 \n>>\n"
                          "4 0 obj\n<<\n/Type /Page \n"),
        2);
    EXPECT_EQ(FaxPdf::pageCount("/Type /Pages \n/Count 10 \n"), 10);
    EXPECT_EQ(FaxPdf::pageCount("/Type /Pages \n/Kids [ ] \n"), -1);
    EXPECT_EQ(FaxPdf::pageCount(""), -1);
}

} // namespace
