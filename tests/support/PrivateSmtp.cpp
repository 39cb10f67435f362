/*
 * Runs a Python mail server as a child process in a temporary directory and talks to it through
 * files kept there. start makes a self-signed certificate with openssl, starts the script with
 * that certificate, its key and the login, and reads the first line of the server's output as JSON
 * naming its three ports. Tests steer the server by appending lines to "replies". They read what
 * it did from "abandoned" and from the numbered folders under "messages", each holding meta.json,
 * one file per part and message.eml. The waiting methods reread these files every kPollMs, and the
 * destructor ends the server by closing its input.
 */
#include "PrivateSmtp.h"

#include "TestEnvironment.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

#include <signal.h>
#include <sys/prctl.h>

namespace {

// Debian's interpreter: the first python3 on PATH may be another one that lacks aiosmtpd.
const char* const kPython = "/usr/bin/python3";

// Gives empty text when the file cannot be opened, so a file the server has not written yet reads
// as empty: queueTaken then counts as taken and waitForAbandoned sees no stages.
QString readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// What the server does comes in its own time; its files are looked at this often.
constexpr int kPollMs = 20;

} // namespace

// start returns empty text on success, which is exactly what isRunning tests.
PrivateSmtp::PrivateSmtp() {
    unavailableReason_ = start();
}

PrivateSmtp::~PrivateSmtp() {
    // A server that never started, or has already exited, needs no stopping.
    if (server_.state() == QProcess::NotRunning)
        return;
    // The server ends when its input closes.
    server_.closeWriteChannel();
    // If it has not ended within 5 seconds it is killed, and waited for again so the process is
    // reaped.
    if (!server_.waitForFinished(5000)) {
        server_.kill();
        server_.waitForFinished(5000);
    }
}

// Each step returns a reason at its first failure, and the later steps do not run; empty text
// means all three ports are known.
QString PrivateSmtp::start() {
    if (!QFileInfo::exists(QString::fromLatin1(kPython)))
        return QStringLiteral("%1 is not installed").arg(QString::fromLatin1(kPython));
    if (!dir_.isValid())
        return QStringLiteral("no temporary directory for the mail server");

    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                   QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                   QStringLiteral("-keyout"), dir_.filePath(QStringLiteral("key.pem")),
                   QStringLiteral("-out"), certificate(), QStringLiteral("-subj"),
                   QStringLiteral("/CN=localhost"), QStringLiteral("-addext"),
                   QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost"),
                   QStringLiteral("-days"), QStringLiteral("2")});
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
        return QStringLiteral("openssl could not make a certificate: %1")
            .arg(QString::fromLocal8Bit(openssl.readAllStandardError()));

    // What the server says besides its ports goes to a file, which never fills up as a pipe would.
    server_.setStandardErrorFile(serverLog());
    // A test that dies must not leave its server behind.
    server_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    // The script gets the directory it keeps its files in, the certificate and key for its TLS
    // listeners, and the one login it accepts.
    server_.start(QString::fromLatin1(kPython),
                  {QStringLiteral(PRIVATE_SMTP_SCRIPT), QStringLiteral("--dir"), dir_.path(),
                   QStringLiteral("--cert"), certificate(), QStringLiteral("--key"),
                   dir_.filePath(QStringLiteral("key.pem")), QStringLiteral("--user"), kUser,
                   QStringLiteral("--password"), kPassword});
    if (!server_.waitForStarted(5000))
        return QStringLiteral("the mail server did not start: %1").arg(server_.errorString());

    // Waits up to 20 seconds for the first line; a server that exits early breaks the loop, so its
    // log is reported at once instead of after the deadline.
    const QDeadlineTimer deadline(20000);
    while (!server_.canReadLine() && !deadline.hasExpired()) {
        if (server_.state() == QProcess::NotRunning)
            break;
        server_.waitForReadyRead(100);
    }
    if (!server_.canReadLine())
        return QStringLiteral("the mail server did not report its ports: %1")
            .arg(readAll(serverLog()));
    // A line such as {"plain":40001,"starttls":40002,"tls":40003} gives those three ports; a
    // missing key or malformed JSON reads as 0, which the check below turns into a failure.
    const QJsonObject ports = QJsonDocument::fromJson(server_.readLine()).object();
    plainPort_ = ports.value(QStringLiteral("plain")).toInt();
    startTlsPort_ = ports.value(QStringLiteral("starttls")).toInt();
    tlsPort_ = ports.value(QStringLiteral("tls")).toInt();
    if (!plainPort_ || !startTlsPort_ || !tlsPort_)
        return QStringLiteral("the mail server reported no ports");
    return {};
}

QString PrivateSmtp::serverLog() const {
    return dir_.filePath(QStringLiteral("server.log"));
}

QString PrivateSmtp::certificate() const {
    return dir_.filePath(QStringLiteral("cert.pem"));
}

// Port 0 lets the system choose a free loopback port; the probe stops listening when it is
// destroyed on return, so the port is free again when the caller uses it.
int PrivateSmtp::closedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Each order is one line "STAGE reply" appended to the file, so orders keep the order they were
// queued in; if the file cannot be opened the order is dropped without notice.
void PrivateSmtp::queueReply(const QString& stage, const QString& reply) {
    QFile file(dir_.filePath(QStringLiteral("replies")));
    if (file.open(QIODevice::Append))
        file.write((stage + QLatin1Char(' ') + reply + QLatin1Char('\n')).toUtf8());
}

void PrivateSmtp::queueWait(const QString& stage, int milliseconds) {
    // The wait travels as seconds with a fraction: 1500 ms becomes "wait 1.5".
    queueReply(stage, QStringLiteral("wait %1").arg(milliseconds / 1000.0));
}

bool PrivateSmtp::queueTaken() const {
    // Taken means the replies file is missing, empty or whitespace only.
    return readAll(dir_.filePath(QStringLiteral("replies"))).trimmed().isEmpty();
}

bool PrivateSmtp::waitForQueueTaken(int timeoutMs) const {
    return waitUntil([this] { return queueTaken(); }, timeoutMs, kPollMs);
}

// The abandoned file holds one stage per line and is reread whole on each poll; on timeout the
// last list read is returned, which may be shorter than `count`.
QStringList PrivateSmtp::waitForAbandoned(int count, int timeoutMs) const {
    QStringList stages;
    waitUntil(
        [&] {
            stages = readAll(dir_.filePath(QStringLiteral("abandoned")))
                         .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            return stages.size() >= count;
        },
        timeoutMs, kPollMs);
    return stages;
}

QList<PrivateSmtp::Message> PrivateSmtp::messages() const {
    QList<Message> messages;
    const QDir folder(dir_.filePath(QStringLiteral("messages")));
    // Only complete messages have their final name; those still being written end in ".part".
    for (const QString& name :
         folder.entryList({QStringLiteral("[0-9][0-9][0-9][0-9]")}, QDir::Dirs, QDir::Name)) {
        const QDir dir(folder.filePath(name));
        // A missing or unparsable meta.json gives an empty object, so the message's fields come
        // out empty instead of failing.
        const QJsonObject meta =
            QJsonDocument::fromJson(readAll(dir.filePath(QStringLiteral("meta.json"))).toUtf8())
                .object();
        Message m;
        m.mailFrom = meta.value(QStringLiteral("mailFrom")).toString();
        for (const QJsonValue& to : meta.value(QStringLiteral("rcptTos")).toArray())
            m.rcptTos << to.toString();
        m.encrypted = meta.value(QStringLiteral("encrypted")).toBool();
        m.login = meta.value(QStringLiteral("login")).toString();
        m.rawSubject = meta.value(QStringLiteral("rawSubject")).toString();
        m.subject = meta.value(QStringLiteral("subject")).toString();
        m.from = meta.value(QStringLiteral("from")).toString();
        m.to = meta.value(QStringLiteral("to")).toString();
        m.date = meta.value(QStringLiteral("date")).toString();
        m.messageId = meta.value(QStringLiteral("messageId")).toString();
        // Each part names a file inside the message's folder that holds its decoded bytes.
        for (const QJsonValue& value : meta.value(QStringLiteral("parts")).toArray()) {
            const QJsonObject p = value.toObject();
            QFile data(dir.filePath(p.value(QStringLiteral("file")).toString()));
            data.open(QIODevice::ReadOnly);
            m.parts << Part{p.value(QStringLiteral("contentType")).toString(),
                            p.value(QStringLiteral("charset")).toString(),
                            p.value(QStringLiteral("fileName")).toString(),
                            p.value(QStringLiteral("disposition")).toString(),
                            p.value(QStringLiteral("transferEncoding")).toString(),
                            data.readAll()};
        }
        QFile raw(dir.filePath(QStringLiteral("message.eml")));
        raw.open(QIODevice::ReadOnly);
        m.raw = raw.readAll();
        messages << m;
    }
    return messages;
}

QList<PrivateSmtp::Message> PrivateSmtp::waitForMessages(int count, int timeoutMs) const {
    QList<Message> kept;
    waitUntil(
        [&] {
            // Every poll parses all messages again, so the list returned reflects the folder at
            // the last check.
            kept = messages();
            return kept.size() >= count;
        },
        timeoutMs, kPollMs);
    return kept;
}

void PrivateSmtp::clear() {
    // With these gone, messages() lists nothing, queueTaken is true, and waitForAbandoned counts
    // from zero again.
    QDir(dir_.filePath(QStringLiteral("messages"))).removeRecursively();
    QFile::remove(dir_.filePath(QStringLiteral("replies")));
    QFile::remove(dir_.filePath(QStringLiteral("abandoned")));
}

// pdfinfo reads a path, so the bytes go to a temporary file first; -1 when that write fails or no
// "Pages:" line comes back, as happens when the data is not a PDF.
int PrivateSmtp::pdfPages(const QByteArray& pdf) {
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("attached.pdf")));
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size())
        return -1;
    file.close();
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {file.fileName()});
    info.waitForFinished();
    for (const QString& line : QString::fromUtf8(info.readAllStandardOutput()).split('\n')) {
        if (line.startsWith(QStringLiteral("Pages:")))
            return line.mid(6).trimmed().toInt();
    }
    return -1;
}
