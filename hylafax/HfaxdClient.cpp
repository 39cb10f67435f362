#include "HfaxdClient.h"

#include <QTcpServer>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace {

constexpr qint64 firstBackoffMs = 2000;
constexpr qint64 lastBackoffMs = 30000;

SuiteError::Permanence permanence(bool permanent) {
    return permanent ? SuiteError::Permanence::Permanent : SuiteError::Permanence::Temporary;
}

} // namespace

HfaxdClient::HfaxdClient(HylaFaxSettings settings) : settings_(std::move(settings)) {}

HfaxdClient::~HfaxdClient() {
    close();
}

bool HfaxdClient::isOpen() const {
    return loggedIn_ && control_.state() == QAbstractSocket::ConnectedState;
}

void HfaxdClient::close() {
    if (control_.state() == QAbstractSocket::ConnectedState) {
        control_.write("QUIT\r\n");
        control_.waitForBytesWritten(100);
    }
    control_.abort();
    reader_ = ReplyReader();
    loggedIn_ = false;
    formats_.clear();
}

void HfaxdClient::fail(const QString& what) {
    close();
    throw SuiteError(QStringLiteral("FAXサーバー（%1）: %2").arg(settings_.serverText(), what));
}

void HfaxdClient::lost(const QString& what) {
    fail(QStringLiteral("%1（%2）。").arg(what, control_.errorString()));
}

void HfaxdClient::open() {
    // A server that ends an idle session says so first (421); the session is then gone.
    if (isOpen() && control_.bytesAvailable() > 0) {
        reader_.feed(control_.readAll());
        if (reader_.next())
            close();
    }
    if (isOpen())
        return;
    // A server that cannot be reached may keep a caller waiting for the whole timeout (packets
    // dropped on the way): after a failed attempt the next ones wait a while, longer each time,
    // and meanwhile fail at once with the same reason.
    if (!lastFailure_.isEmpty() && !sinceFailure_.hasExpired(backoffMs_))
        throw SuiteError(lastFailure_);
    try {
        login();
    } catch (const SuiteError& e) {
        lastFailure_ = QString::fromUtf8(e.what());
        sinceFailure_.start();
        backoffMs_ = qBound(firstBackoffMs, backoffMs_ * 2, lastBackoffMs);
        throw;
    }
    lastFailure_.clear();
    backoffMs_ = 0;
}

void HfaxdClient::login() {
    close();
    control_.connectToHost(settings_.server.host, quint16(settings_.server.port));
    if (!control_.waitForConnected(settings_.timeoutMs))
        lost(QStringLiteral("接続できません"));
    const ServerReply greeting = readReply();
    if (greeting.code != 220)
        fail(QStringLiteral("サービスを提供していません: %1").arg(greeting.text()));

    // A refused login is the server's configuration, which its administrator may mend: like a
    // server that is down, it is worth trying again later.
    ServerReply login = exchange(QStringLiteral("USER ") + settings_.user);
    if (login.code == 331) {
        if (settings_.password.isEmpty())
            fail(QStringLiteral("ユーザー %1 のパスワードを求めています。"
                                "FaxPassword を設定してください。")
                     .arg(settings_.user));
        login = exchange(QStringLiteral("PASS ") + settings_.password);
    }
    if (login.code != 230)
        fail(QStringLiteral("ユーザー %1 のログインを拒否しました: %2")
                 .arg(settings_.user, login.text()));
    if (!settings_.adminPassword.isEmpty()) {
        const ServerReply admin = exchange(QStringLiteral("ADMIN ") + settings_.adminPassword);
        if (admin.code != 230)
            fail(QStringLiteral(
                     "ユーザー %1 に管理者の権限を与えませんでした（FaxAdminPassword）: %2")
                     .arg(settings_.user, admin.text()));
    }
    loggedIn_ = true;
    require(QStringLiteral("TYPE I"));
}

void HfaxdClient::send(const QString& line) {
    control_.write(line.toUtf8() + "\r\n");
    if (!control_.waitForBytesWritten(settings_.timeoutMs))
        lost(QStringLiteral("コマンドを受け付けなくなりました"));
}

ServerReply HfaxdClient::readReply() {
    for (;;) {
        if (auto reply = reader_.next())
            return *reply;
        if (reader_.malformed())
            fail(QStringLiteral("FAXクライアントのプロトコルで応答しません。"));
        // The server answers a transfer with two replies in a row and sends the second only
        // when the first is acknowledged; acknowledged at once (the kernel would wait 40 ms),
        // a listing takes a millisecond instead of forty-five.
        int on = 1;
        ::setsockopt(int(control_.socketDescriptor()), IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
        if (!control_.waitForReadyRead(settings_.timeoutMs))
            lost(QStringLiteral("応答がありません"));
        reader_.feed(control_.readAll());
    }
}

ServerReply HfaxdClient::exchange(const QString& line) {
    if (control_.state() != QAbstractSocket::ConnectedState)
        fail(QStringLiteral("接続していません。"));
    send(line);
    return readReply();
}

ServerReply HfaxdClient::command(const QString& line) {
    open();
    return exchange(line);
}

ServerReply HfaxdClient::require(const QString& line) {
    const ServerReply reply = command(line);
    if (!reply.isPositive()) {
        // The command's own words, not a password, go into the message.
        const QString verb = line.section(QLatin1Char(' '), 0, 1);
        throw SuiteError(refusal(verb, reply), permanence(reply.isPermanentRefusal()));
    }
    return reply;
}

std::unique_ptr<QTcpSocket> HfaxdClient::openDataConnection() {
    const ServerReply passive = require(QStringLiteral("PASV"));
    const auto port = ReplyText::passivePort(passive);
    if (!port)
        fail(QStringLiteral("データ接続のポートを返しませんでした: %1").arg(passive.text()));
    // The address in the reply is the server's own view of itself; the one this connection
    // reached is the one that works from here.
    auto data = std::make_unique<QTcpSocket>();
    data->connectToHost(control_.peerAddress(), *port);
    if (!data->waitForConnected(settings_.timeoutMs))
        fail(QStringLiteral("データ接続に失敗しました（%1）。").arg(data->errorString()));
    return data;
}

QString HfaxdClient::refusal(const QString& command, const ServerReply& reply) const {
    return QStringLiteral("FAXサーバー（%1）が %2 を拒否しました: %3")
        .arg(settings_.serverText(), command, reply.text());
}

void HfaxdClient::refuseTransfer(const QString& command, const ServerReply& reply) {
    // The server keeps the refused transfer's passive connection and offers the same one for
    // the next transfer, which then never connects: a new session starts clean.
    close();
    throw SuiteError(refusal(command, reply), permanence(reply.isPermanentRefusal()));
}

QByteArray HfaxdClient::download(const QString& command, qint64 offset) {
    const std::unique_ptr<QTcpSocket> data = openDataConnection();
    if (offset > 0)
        require(QStringLiteral("REST %1").arg(offset));
    const ServerReply start = exchange(command);
    if (!start.isPositive())
        refuseTransfer(command, start);
    QByteArray bytes;
    // Data keeps the connection alive: the timeout counts from the last bytes that came.
    while (data->state() == QAbstractSocket::ConnectedState || data->bytesAvailable() > 0) {
        bytes += data->readAll();
        if (data->state() != QAbstractSocket::ConnectedState)
            break;
        if (!data->waitForReadyRead(settings_.timeoutMs) &&
            data->state() == QAbstractSocket::ConnectedState)
            fail(QStringLiteral("%1 の転送が止まりました。").arg(command));
    }
    bytes += data->readAll();
    const ServerReply end = readReply();
    if (end.code != 226)
        throw SuiteError(QStringLiteral("FAXサーバー（%1）: %2 が正常に終了しませんでした: %3")
                             .arg(settings_.serverText(), command, end.text()),
                         permanence(end.isPermanentRefusal()));
    return bytes;
}

// The server sends trigger events only over a data connection it opens itself (hfaxd 6.0.7
// accepts a passive one but never writes to it): this end listens, and says where with EPRT.
std::unique_ptr<QTcpSocket> HfaxdClient::openStream(const QString& command) {
    open();
    // In image type the server writes its events as raw records; in ASCII, as lines of text.
    require(QStringLiteral("TYPE A"));
    QTcpServer listener;
    const QHostAddress local = control_.localAddress();
    if (!listener.listen(local, 0))
        fail(QStringLiteral("データ接続を待ち受けできません（%1）。").arg(listener.errorString()));
    const int family = local.protocol() == QAbstractSocket::IPv6Protocol ? 2 : 1;
    require(QStringLiteral("EPRT |%1|%2|%3|")
                .arg(family)
                .arg(local.toString())
                .arg(listener.serverPort()));
    const ServerReply start = exchange(command);
    if (!start.isPositive())
        refuseTransfer(command, start);
    if (!listener.hasPendingConnections() && !listener.waitForNewConnection(settings_.timeoutMs))
        fail(QStringLiteral("%1 のデータ接続を開きませんでした。").arg(command));
    std::unique_ptr<QTcpSocket> data(listener.nextPendingConnection());
    data->setParent(nullptr);
    return data;
}

void HfaxdClient::setFormat(const QString& command, const QString& format) {
    open(); // a session the server ended has none of the formats set
    if (formats_.contains(command) && formats_.value(command) == format)
        return;
    require(command + QLatin1Char(' ') + quoted(format));
    formats_.insert(command, format);
}

QByteArray HfaxdClient::list(const QString& folder) {
    return download(QStringLiteral("LIST ") + folder, 0);
}

QByteArray HfaxdClient::retrieve(const QString& path, qint64 offset) {
    return download(QStringLiteral("RETR ") + path, offset);
}

QString HfaxdClient::storeTemporary(const QByteArray& bytes) {
    require(QStringLiteral("FORM TIFF"));
    const std::unique_ptr<QTcpSocket> data = openDataConnection();
    const ServerReply start = exchange(QStringLiteral("STOT"));
    if (!start.isPositive())
        refuseTransfer(QStringLiteral("STOT"), start);
    for (qsizetype sent = 0; sent < bytes.size();) {
        const qint64 written = data->write(bytes.constData() + sent, bytes.size() - sent);
        if (written < 0 || !data->waitForBytesWritten(settings_.timeoutMs))
            fail(QStringLiteral("アップロードが止まりました（%1）。").arg(data->errorString()));
        sent += written;
    }
    data->disconnectFromHost();
    if (data->state() != QAbstractSocket::UnconnectedState)
        data->waitForDisconnected(settings_.timeoutMs);
    const ServerReply end = readReply();
    const auto file = ReplyText::storedFile(end);
    if (end.code != 226 || !file)
        throw SuiteError(
            QStringLiteral("FAXサーバー（%1）: アップロードが正常に終了しませんでした: %2")
                .arg(settings_.serverText(), end.text()),
            permanence(end.isPermanentRefusal()));
    return *file;
}

QString HfaxdClient::quoted(const QString& text) {
    QString clean;
    for (const QChar c : text) {
        if (c.category() != QChar::Other_Control && c != QLatin1Char('"'))
            clean.append(c);
    }
    return QLatin1Char('"') + clean + QLatin1Char('"');
}

ServerStatus serverStatus(HfaxdClient& client) {
    client.setFormat(QStringLiteral("MDMFMT"), ServerListing::modemFormat);
    return ServerListing::status(client.list(QStringLiteral("status")));
}
