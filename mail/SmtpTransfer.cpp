#include "SmtpTransfer.h"

#include "HeaderEncoding.h"
#include "HostPort.h"
#include "MailDiagnostics.h"
#include "MailMessage.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QStringList>
#include <QSysInfo>
#include <QUrl>
#include <QUuid>

#include <curl/curl.h>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

namespace SmtpTransfer {
namespace {

// libcurl's one-time set-up, done before the first handle in a way that two threads starting
// their first mail together cannot race on.
bool curlReady() {
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ready;
}

struct CurlDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
    void operator()(curl_mime* mime) const { curl_mime_free(mime); }
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
template <typename T> using Owned = std::unique_ptr<T, CurlDeleter>;

void append(Owned<curl_slist>& list, const QByteArray& line) {
    curl_slist* grown = curl_slist_append(list.get(), line.constData());
    if (grown) {
        (void)list.release();
        list.reset(grown);
    }
}

// What the server said, line by line: libcurl hands its replies to the debug function. What the
// client sent is not kept, so a password never lands anywhere. It also follows the message: a
// stop ends the conversation until the server has answered the message, never after, when the
// mail may already be on its way to the recipient.
struct Conversation {
    QStringList replies;
    const Stop* stop = nullptr;
    bool messageInvited = false;            // the server asked for the message (354)
    bool messageAnswered = false;           // and has answered it
    curl_socket_t socket = CURL_SOCKET_BAD; // the connection's, while it is open

    static int collect(CURL*, curl_infotype type, char* data, size_t size, void* self) {
        if (type == CURLINFO_HEADER_IN) {
            const QString text = QString::fromUtf8(data, static_cast<qsizetype>(size));
            for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
                const QString trimmed = line.trimmed();
                if (!trimmed.isEmpty())
                    static_cast<Conversation*>(self)->heard(trimmed);
            }
        }
        return 0;
    }

    // libcurl's progress function, called about once a second even while nothing moves; a
    // value other than 0 ends the transfer.
    static int watchStop(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        const auto* conversation = static_cast<const Conversation*>(self);
        if (!conversation->stop || !conversation->stop->isRequested() ||
            conversation->messageAnswered)
            return 0;
        // Nothing more is said on a stopped connection: libcurl would say goodbye and wait for
        // the reply, which a server that holds the message gives no sooner than its answer.
        if (conversation->socket != CURL_SOCKET_BAD)
            ::shutdown(conversation->socket, SHUT_RDWR);
        return 1;
    }

    static int openedSocket(void* self, curl_socket_t socket, curlsocktype) {
        static_cast<Conversation*>(self)->socket = socket;
        return CURL_SOCKOPT_OK;
    }

    static int closeSocket(void* self, curl_socket_t socket) {
        auto* conversation = static_cast<Conversation*>(self);
        if (conversation->socket == socket)
            conversation->socket = CURL_SOCKET_BAD;
        return ::close(socket) == 0 ? 0 : 1;
    }

    void heard(const QString& line) {
        replies << line;
        // "250-..." goes on in the next line; "250 ..." is the reply's last.
        const bool lastLineOfReply = line.size() < 4 || line.at(3) != QLatin1Char('-');
        if (line.startsWith(QLatin1String("354")))
            messageInvited = true;
        else if (messageInvited && lastLineOfReply)
            messageAnswered = true;
    }

    // The reply that carried the code the conversation ended with: after a refusal the client
    // still says goodbye, and the server's "221 Bye" is not what the refusal said.
    QString replyWithCode(long code) const {
        const QString prefix = QString::number(code);
        for (auto line = replies.crbegin(); line != replies.crend(); ++line) {
            if (line->startsWith(prefix))
                return *line;
        }
        return replies.isEmpty() ? QString() : replies.back();
    }
};

int defaultPort(SmtpSecurity security) {
    switch (security) {
    case SmtpSecurity::StartTls:
        return 587;
    case SmtpSecurity::Tls:
        return 465;
    case SmtpSecurity::None:
        break;
    }
    return 25;
}

long seconds(int milliseconds) {
    return qMax(1L, (static_cast<long>(milliseconds) + 999) / 1000);
}

QByteArray domainOf(const QString& address) {
    return address.section(QLatin1Char('@'), -1).toUtf8();
}

// Why the attempt failed, for a person reading the log: the server's own words when it refused,
// else what went wrong on the way to it.
QString reasonFor(long responseCode, const QString& serverReply, const char* curlError,
                  CURLcode code) {
    if (responseCode >= 400 && !serverReply.isEmpty())
        return serverReply;
    return QString::fromUtf8(*curlError ? curlError : curl_easy_strerror(code));
}

const QString kNoMailLibrary = QStringLiteral("メールの送信機能を準備できませんでした。");

MailResult refused(const QString& reason) {
    MailResult result;
    result.outcome = MailResult::Outcome::Permanent;
    result.reason = reason;
    qCWarning(lcMail).noquote() << "mail not sent:" << reason;
    return result;
}

Owned<curl_slist> headerLines(const MailMessage& message) {
    Owned<curl_slist> headers;
    append(headers, "Date: " + QDateTime::currentDateTime().toString(Qt::RFC2822Date).toLatin1());
    append(headers, "From: " + HeaderEncoding::mailbox(message.senderName, message.from));
    append(headers, "To: " + HeaderEncoding::mailbox(QString(), message.to));
    append(headers, "Subject: " + HeaderEncoding::encodedText(message.subject));
    append(headers, "Message-ID: <" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces) + '@' +
                        domainOf(message.from) + '>');
    return headers;
}

// The body and the files as one multipart message; every part travels as base64, so Japanese
// text and binary files cross any server unchanged.
Owned<curl_mime> mimeParts(CURL* curl, const MailMessage& message) {
    Owned<curl_mime> mime(curl_mime_init(curl));
    curl_mimepart* body = curl_mime_addpart(mime.get());
    const QByteArray text = message.body.toUtf8();
    curl_mime_data(body, text.constData(), static_cast<size_t>(text.size()));
    curl_mime_type(body, "text/plain; charset=UTF-8");
    curl_mime_encoder(body, "base64");
    for (const MailAttachment& attachment : message.attachments) {
        curl_mimepart* part = curl_mime_addpart(mime.get());
        curl_mime_data(part, attachment.data.constData(),
                       static_cast<size_t>(attachment.data.size()));
        curl_mime_type(part, attachment.mimeType.constData());
        curl_mime_encoder(part, "base64");
        Owned<curl_slist> partHeaders;
        append(partHeaders, "Content-Disposition: " +
                                HeaderEncoding::attachmentDisposition(attachment.fileName));
        curl_mime_headers(part, partHeaders.release(), 1);
    }
    return mime;
}

} // namespace

MailResult stopped() {
    MailResult result;
    result.outcome = MailResult::Outcome::Stopped;
    result.reason = QStringLiteral("メールサーバーが受け付ける前に送信を中止しました。");
    qCInfo(lcMail).noquote() << "mail not sent:" << result.reason;
    return result;
}

bool isUsableAddress(const QString& address) {
    static const QRegularExpression form(QStringLiteral("^[^\\s<>@\"]+@[^\\s<>@\"]+$"));
    return form.match(address).hasMatch();
}

QString serverUrl(const QString& smtpServer, SmtpSecurity security) {
    const std::optional<HostPort> server = parseHostPort(smtpServer, defaultPort(security));
    if (!server)
        return {};
    return (security == SmtpSecurity::Tls ? QStringLiteral("smtps://")
                                          : QStringLiteral("smtp://")) +
           server->text();
}

MailResult::Outcome classify(int curlCode, long responseCode) {
    if (curlCode == CURLE_OK)
        return MailResult::Outcome::Ok;
    // Only a stop ends a conversation from the progress function.
    if (curlCode == CURLE_ABORTED_BY_CALLBACK)
        return MailResult::Outcome::Stopped;
    if (responseCode >= 400 && responseCode < 500)
        return MailResult::Outcome::Temporary;
    if (responseCode >= 500 && responseCode < 600)
        return MailResult::Outcome::Permanent;
    switch (curlCode) {
    // The server could not be reached, or the connection broke: another time it may work.
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_AGAIN:
        return MailResult::Outcome::Temporary;
    // Settings that cannot work (an untrusted certificate, no STARTTLS on offer, a login the
    // server refuses without a code) stay wrong until a person changes them.
    default:
        return MailResult::Outcome::Permanent;
    }
}

MailResult send(const MailMessage& message, const MailSettings& settings, const Limits& limits,
                const Stop* stop) {
    if (settings.smtpServer.isEmpty())
        return refused(QStringLiteral("メールサーバーが設定されていません（SmtpServer）。"));
    const QString server = serverUrl(settings.smtpServer, settings.security);
    if (server.isEmpty())
        return refused(
            QStringLiteral(
                "メールサーバー「%1」が「ホスト名:ポート番号」の形ではありません（SmtpServer）。")
                .arg(settings.smtpServer));
    if (!isUsableAddress(message.from))
        return refused(QStringLiteral("差出人「%1」はメールアドレスではありません（MailFrom）。")
                           .arg(message.from));
    if (!isUsableAddress(message.to))
        return refused(
            QStringLiteral("宛先「%1」はメールアドレスではありません。").arg(message.to));
    if (!curlReady())
        return refused(kNoMailLibrary);
    if (stop && stop->isRequested())
        return stopped();

    // Made before the handle, so it outlives whatever the handle still reports as it goes.
    Conversation conversation;
    conversation.stop = stop;
    Owned<CURL> curl(curl_easy_init());
    if (!curl)
        return refused(kNoMailLibrary);
    CURL* c = curl.get();

    // The path of an SMTP URL is the name this machine gives itself in EHLO.
    const QByteArray url = server.toUtf8() + '/' +
                           QUrl::toPercentEncoding(QSysInfo::machineHostName().isEmpty()
                                                       ? QStringLiteral("localhost")
                                                       : QSysInfo::machineHostName());
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    if (settings.security == SmtpSecurity::StartTls)
        curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    const QByteArray caFile = settings.caFile.toLocal8Bit();
    if (!caFile.isEmpty())
        curl_easy_setopt(c, CURLOPT_CAINFO, caFile.constData());
    const QByteArray user = settings.smtpUser.toUtf8();
    const QByteArray password = settings.smtpPassword.toUtf8();
    if (!user.isEmpty()) {
        curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, password.constData());
    }

    const QByteArray from = '<' + message.from.toUtf8() + '>';
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.constData());
    Owned<curl_slist> recipients;
    append(recipients, '<' + message.to.toUtf8() + '>');
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, recipients.get());

    const Owned<curl_slist> headers = headerLines(message);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    const Owned<curl_mime> mime = mimeParts(c, message);
    curl_easy_setopt(c, CURLOPT_MIMEPOST, mime.get());

    // Signals cannot reach the thread that sends, so no time limit may rely on them.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connectMs));
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.totalMs));
    curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, seconds(limits.stallMs));
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, seconds(limits.stallMs));

    curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, &Conversation::collect);
    curl_easy_setopt(c, CURLOPT_DEBUGDATA, &conversation);
    curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &Conversation::watchStop);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &conversation);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_SOCKOPTFUNCTION, &Conversation::openedSocket);
    curl_easy_setopt(c, CURLOPT_SOCKOPTDATA, &conversation);
    curl_easy_setopt(c, CURLOPT_CLOSESOCKETFUNCTION, &Conversation::closeSocket);
    curl_easy_setopt(c, CURLOPT_CLOSESOCKETDATA, &conversation);
    char error[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);

    const CURLcode code = curl_easy_perform(c);
    MailResult result;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &result.responseCode);
    result.outcome = classify(code, result.responseCode);
    if (result.outcome == MailResult::Outcome::Stopped)
        return stopped();
    result.serverReply = conversation.replyWithCode(result.responseCode);
    if (result.outcome != MailResult::Outcome::Ok) {
        result.reason = reasonFor(result.responseCode, result.serverReply, error, code);
        qCWarning(lcMail).noquote()
            << (result.outcome == MailResult::Outcome::Temporary ? "mail not sent, for now:"
                                                                 : "mail refused:")
            << server << result.reason;
    }
    return result;
}

} // namespace SmtpTransfer
