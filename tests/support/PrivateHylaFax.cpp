#include "PrivateHylaFax.h"

#include "TestEnvironment.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

#include <arpa/inet.h>
#include <functional>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const kInstalledSpool = "/var/spool/hylafax";
const char* const kInstalledConfiguration = "/etc/hylafax";
const char* const kClass20Prototype = "config/class2.0";
// Debian runs faxsend and tiffcheck through a wrapper that bind-mounts /etc/hylafax on the
// machine's spool for each run; a private spool has its own etc/, so they run directly from here.
const char* const kUnwrappedPrograms = "/usr/lib/hylafax/bin";
const char* const kDaemons[] = {"/usr/sbin/faxq", "/usr/sbin/hfaxd", "/usr/sbin/faxgetty",
                                "/usr/bin/sendfax", "/usr/bin/faxstat"};

// The daemon runs as the shell's child; the shell ends it on SIGTERM (from the fixture, or
// from the kernel when the test program dies) and then ends itself.
const char* const kDaemonShell =
    "\"$@\" & child=$!\n"
    "trap 'kill -TERM $child 2>/dev/null; wait $child; exit 0' TERM INT HUP\n"
    "wait $child\n";

bool run(const QString& program, const QStringList& arguments, QString* output = nullptr) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    const bool finished = process.waitForFinished(20000);
    if (output)
        *output = QString::fromUtf8(process.readAll());
    return finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool writeText(const QString& path, const QString& text, QIODevice::OpenMode mode) {
    QFile file(path);
    return file.open(mode) && file.write(text.toUtf8()) == text.toUtf8().size();
}

QString readText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QList<QStringList> tabSeparatedLines(const QString& path) {
    QList<QStringList> lines;
    for (const QString& line : readText(path).split('\n', Qt::SkipEmptyParts))
        lines << line.split('\t');
    return lines;
}

// A port nobody listens on now (taken by binding to port 0).
int freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

} // namespace

PrivateHylaFax::PrivateHylaFax() {
    // Session logs tell why a call failed; they can be kept for reading after the test.
    dir_.setAutoRemove(!qEnvironmentVariableIsSet("TOVALDE_KEEP_HYLAFAX_SPOOL"));
    unavailableReason_ = start();
}

PrivateHylaFax::~PrivateHylaFax() {
    stopDaemon(hfaxd_.get());
    stopDaemon(faxq_.get());
}

QString PrivateHylaFax::start() {
    if (::geteuid() != 0)
        return QStringLiteral("the private HylaFAX server needs root (its files and devices "
                              "belong to the uucp user)");
    for (const char* program : kDaemons) {
        if (!QFileInfo::exists(QString::fromLatin1(program)))
            return QStringLiteral("%1 is not installed (packages hylafax-server and "
                                  "hylafax-client)")
                .arg(QString::fromLatin1(program));
    }
    if (!dir_.isValid())
        return QStringLiteral("no temporary directory for the server");
    // The server works as the uucp user: its spool must be reachable.
    ::chmod(QFile::encodeName(dir_.path()).constData(), 0755);
    spool_ = dir_.filePath(QStringLiteral("spool"));
    QString output;
    if (!run(QStringLiteral("cp"),
             {QStringLiteral("-a"), QString::fromLatin1(kInstalledSpool), spool_}, &output) ||
        !run(QStringLiteral("cp"),
             {QStringLiteral("-a"), QString::fromLatin1(kInstalledConfiguration) + "/.",
              spool_ + "/etc/"},
             &output))
        return QStringLiteral("cannot copy the installed spool: %1").arg(output);
    const QDir spool(spool_);
    spool.mkpath(QStringLiteral("locks"));
    QString serverConfig = fixtureText(QStringLiteral("config"));
    const QString unwrapped = QString::fromLatin1(kUnwrappedPrograms);
    if (QFileInfo::exists(unwrapped + "/faxsend")) {
        serverConfig += QStringLiteral("SendFaxCmd:\t\t%1/faxsend\n").arg(unwrapped);
        const QString setup = spool.filePath(QStringLiteral("etc/setup.cache"));
        QString scripts = readText(setup);
        scripts.replace(QStringLiteral("SBIN='/usr/sbin'"),
                        QStringLiteral("SBIN='%1'").arg(unwrapped));
        QFile::remove(setup);
        writeText(setup, scripts, QIODevice::WriteOnly);
    }
    const bool configured =
        writeText(spool.filePath(QStringLiteral("etc/hosts.hfaxd")),
                  QStringLiteral("127.0.0.1\nlocalhost\n"), QIODevice::WriteOnly) &&
        writeText(spool.filePath(QStringLiteral("etc/config")), serverConfig, QIODevice::Append);
    if (!configured ||
        ::mkfifo(QFile::encodeName(spool.filePath(QStringLiteral("FIFO"))).constData(), 0600) != 0)
        return QStringLiteral("cannot configure the spool %1").arg(spool_);
    ::chmod(QFile::encodeName(spool.filePath(QStringLiteral("etc/hosts.hfaxd"))).constData(), 0600);
    for (const char* script : {"bin/faxrcvd", "bin/notify"}) {
        const QString target = spool.filePath(QString::fromLatin1(script));
        QFile::remove(target);
        if (!QFile::copy(QStringLiteral(HYLAFAX_FIXTURE_DIR "/record-call"), target))
            return QStringLiteral("cannot install %1").arg(target);
    }
    if (!run(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("uucp:uucp"), spool_},
             &output))
        return QStringLiteral("cannot give the spool to uucp: %1").arg(output);

    port_ = freePort();
    faxq_ = startDaemon(QStringLiteral("/usr/sbin/faxq"),
                        {QStringLiteral("-D"), QStringLiteral("-q"), spool_});
    hfaxd_ = startDaemon(QStringLiteral("/usr/sbin/hfaxd"),
                         {QStringLiteral("-d"), QStringLiteral("-q"), spool_, QStringLiteral("-i"),
                          QString::number(port_)});
    if (!faxq_ || !hfaxd_)
        return QStringLiteral("faxq or hfaxd did not start");
    const bool answers = waitUntil(
        [this] {
            bool ok = false;
            return client(QStringLiteral("faxstat"), {QStringLiteral("-s")}, &ok)
                       .contains(QStringLiteral("Running")) &&
                   ok;
        },
        15000);
    return answers ? QString() : QStringLiteral("the server did not answer on %1").arg(host());
}

QString PrivateHylaFax::host() const {
    return QStringLiteral("localhost:%1").arg(port_);
}

QString PrivateHylaFax::fixtureText(const QString& name) const {
    return readText(QStringLiteral(HYLAFAX_FIXTURE_DIR "/") + name)
        .replace(QStringLiteral("@SPOOL@"), spool_);
}

std::unique_ptr<QProcess> PrivateHylaFax::startDaemon(const QString& program,
                                                      const QStringList& arguments) {
    auto daemon = std::make_unique<QProcess>();
    const QString name = QFileInfo(program).fileName();
    daemon->setStandardOutputFile(spool_ + "/log/" + name + ".out", QIODevice::Append);
    daemon->setStandardErrorFile(spool_ + "/log/" + name + ".out", QIODevice::Append);
    daemon->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    daemon->start(QStringLiteral("/bin/sh"),
                  QStringList{QStringLiteral("-c"), QString::fromLatin1(kDaemonShell),
                              QStringLiteral("sh"), program} +
                      arguments);
    if (!daemon->waitForStarted(5000))
        return nullptr;
    return daemon;
}

void PrivateHylaFax::stopDaemon(QProcess* daemon) {
    if (!daemon || daemon->state() == QProcess::NotRunning)
        return;
    daemon->terminate();
    if (!daemon->waitForFinished(10000)) {
        daemon->kill();
        daemon->waitForFinished(5000);
    }
}

QString PrivateHylaFax::client(const QString& program, const QStringList& arguments,
                               bool* ok) const {
    QString output;
    const bool succeeded =
        run(program, QStringList{QStringLiteral("-h"), host()} + arguments, &output);
    if (ok)
        *ok = succeeded;
    return output;
}

QString PrivateHylaFax::submit(const QString& number, const QString& document,
                               QString* error) const {
    const QString answer =
        client(QStringLiteral("sendfax"), {QStringLiteral("-n"), QStringLiteral("-m"),
                                           QStringLiteral("-d"), number, document});
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("request id is (\\d+)")).match(answer);
    if (!match.hasMatch() && error)
        *error = answer;
    return match.captured(1);
}

QString PrivateHylaFax::jobField(const QString& job, const QString& field) const {
    for (const char* queue : {"doneq", "sendq"}) {
        const QString text =
            readText(QStringLiteral("%1/%2/q%3").arg(spool_, QString::fromLatin1(queue), job));
        for (const QString& line : text.split('\n')) {
            if (line.startsWith(field + ':'))
                return line.mid(field.size() + 1);
        }
    }
    return {};
}

QList<QStringList> PrivateHylaFax::transferLog() const {
    // Debian keeps it under log/, the manual under etc/.
    const QString path = QFileInfo::exists(spool_ + "/log/xferfaxlog") ? spool_ + "/log/xferfaxlog"
                                                                       : spool_ + "/etc/xferfaxlog";
    return tabSeparatedLines(path);
}

QList<QStringList> PrivateHylaFax::scriptCalls(const QString& script) const {
    return tabSeparatedLines(QStringLiteral("%1/log/%2.calls").arg(spool_, script));
}

EmulatedFaxLine::EmulatedFaxLine(PrivateHylaFax& server, const QString& faxNumber,
                                 const QString& identifier, const QStringList& emulatorOptions)
    : server_(server) {
    clock_.start();
    failure_ = start(faxNumber, identifier, emulatorOptions);
}

EmulatedFaxLine::~EmulatedFaxLine() {
    PrivateHylaFax::stopDaemon(faxgetty_.get());
    emulator_.terminate();
    if (!emulator_.waitForFinished(5000))
        emulator_.kill();
}

QString EmulatedFaxLine::start(const QString& faxNumber, const QString& identifier,
                               const QStringList& emulatorOptions) {
    if (!server_.isRunning())
        return server_.unavailableReason();
    emulator_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    emulator_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    emulator_.start(builtProgram(QStringLiteral("tools/modem_emulator/fax_modem_emulator")),
                    QStringList{QStringLiteral("--owner"), QStringLiteral("uucp"),
                                QStringLiteral("--capture-dir"), captures_.path(),
                                QStringLiteral("--ring-interval"), QStringLiteral("1000"),
                                // faxgetty answers the first ring; a busy machine may be slow.
                                QStringLiteral("--rings"), QStringLiteral("30")} +
                        emulatorOptions);
    const std::optional<Report> ready = waitForReport(QStringLiteral("ready "), 10000);
    if (!ready)
        return QStringLiteral("the fax modem emulator did not start");
    // faxgetty names devices relative to /dev, and its device identifier replaces '/' by '_'.
    const QString device = ready->text.mid(QStringLiteral("ready /dev/").size());
    deviceId_ = QString(device).replace('/', '_');

    const QString configuration =
        QStringLiteral("%1/etc/config.%2").arg(server_.spool(), deviceId_);
    QFile prototype(server_.spool() + '/' + QString::fromLatin1(kClass20Prototype));
    QFile config(configuration);
    if (!prototype.open(QIODevice::ReadOnly) || !config.open(QIODevice::WriteOnly) ||
        config.write(prototype.readAll() + '\n' +
                     server_.fixtureText(QStringLiteral("config.device"))
                         .replace(QStringLiteral("@NUMBER@"), faxNumber)
                         .replace(QStringLiteral("@IDENTIFIER@"), identifier)
                         .toUtf8()) < 0)
        return QStringLiteral("cannot write %1").arg(configuration);
    config.close();
    QProcess::execute(QStringLiteral("chown"), {QStringLiteral("uucp:uucp"), configuration});

    faxgetty_ = server_.startDaemon(QStringLiteral("/usr/sbin/faxgetty"),
                                    {QStringLiteral("-q"), server_.spool(), device});
    if (!faxgetty_)
        return QStringLiteral("faxgetty did not start");
    if (!waitUntilIdle(30000))
        return QStringLiteral("faxgetty did not make %1 ready (see %2/log)")
            .arg(device, server_.spool());
    return {};
}

void EmulatedFaxLine::order(const QString& line) {
    emulator_.write((line + '\n').toUtf8());
    emulator_.waitForBytesWritten(5000);
}

void EmulatedFaxLine::readReports() {
    pending_ += emulator_.readAllStandardOutput();
    qsizetype end;
    while ((end = pending_.indexOf('\n')) >= 0) {
        reports_.push_back({QString::fromUtf8(pending_.left(end)), clock_.elapsed()});
        pending_.remove(0, end + 1);
    }
}

std::optional<EmulatedFaxLine::Report> EmulatedFaxLine::waitForReport(const QString& prefix,
                                                                      int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (true) {
        readReports();
        for (std::size_t i = nextReport_; i < reports_.size(); ++i) {
            if (reports_[i].text.startsWith(prefix)) {
                nextReport_ = i + 1;
                return reports_[i];
            }
        }
        if (deadline.hasExpired() || emulator_.state() == QProcess::NotRunning)
            return std::nullopt;
        emulator_.waitForReadyRead(50);
    }
}

bool EmulatedFaxLine::isIdle() const {
    const QString modem = QStringLiteral("Modem %1 ").arg(QString(deviceId_).replace('_', '/'));
    const QString status = server_.client(QStringLiteral("faxstat"), {QStringLiteral("-s")});
    for (const QString& line : status.split('\n')) {
        if (line.startsWith(modem))
            return line.trimmed().endsWith(QStringLiteral("Running and idle"));
    }
    return false;
}

bool EmulatedFaxLine::waitUntilIdle(int timeoutMs) const {
    return waitUntil([this] { return isIdle(); }, timeoutMs);
}
