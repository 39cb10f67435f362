#include "PrivateHylaFax.h"

#include "FaxTiffWriter.h"
#include "TestEnvironment.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostInfo>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <arpa/inet.h>
#include <crypt.h>
#include <fcntl.h>
#include <functional>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <tiffio.h>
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

bool giveToFaxUser(const QString& path) {
    const passwd* uucp = ::getpwnam("uucp");
    return uucp && ::chown(QFile::encodeName(path).constData(), uucp->pw_uid, uucp->pw_gid) == 0;
}

// The receiver's encoding of a session's parameters, as far as the listings read it.
constexpr unsigned kParamsFine = 0x15;
constexpr unsigned kParamsStandard = 0x14;

// The tags recvq(5) lists, as faxgetty sets them on every page.
bool addReceiverTags(const QString& path, const PrivateHylaFax::Reception& reception) {
    TIFF* tiff = TIFFOpen(QFile::encodeName(path).constData(), "r+");
    if (!tiff)
        return false;
    const int pages = TIFFNumberOfDirectories(tiff);
    QByteArray description = reception.sender.toUtf8();
    if (!reception.callerNumber.isEmpty())
        description += '\n' + reception.callerNumber.toUtf8();
    const QByteArray date = reception.time.toString(QStringLiteral("yyyy:MM:dd HH:mm:ss")).toUtf8();
    const QByteArray host = QHostInfo::localHostName().toUtf8();
    const QByteArray subaddress = reception.subaddress.toUtf8();
    bool ok = true;
    for (int page = 0; page < pages && ok; ++page) {
        ok = TIFFSetDirectory(tiff, tdir_t(page)) == 1;
        float resolution = 98;
        TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &resolution);
        TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        TIFFSetField(tiff, TIFFTAG_PAGENUMBER, uint16_t(page), uint16_t(pages));
        TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
        TIFFSetField(tiff, TIFFTAG_IMAGEDESCRIPTION, description.constData());
        TIFFSetField(tiff, TIFFTAG_DATETIME, date.constData());
        TIFFSetField(tiff, TIFFTAG_MAKE, "TOVALDE TEST BENCH");
        TIFFSetField(tiff, TIFFTAG_MODEL, "placed reception");
        TIFFSetField(tiff, TIFFTAG_HOSTCOMPUTER, host.constData());
        TIFFSetField(tiff, TIFFTAG_BADFAXLINES, uint32_t(0));
        TIFFSetField(tiff, TIFFTAG_CLEANFAXDATA, uint16_t(CLEANFAXDATA_CLEAN));
        TIFFSetField(tiff, TIFFTAG_CONSECUTIVEBADFAXLINES, uint32_t(0));
        TIFFSetField(tiff, TIFFTAG_FAXRECVPARAMS,
                     uint32_t(resolution > 150 ? kParamsFine : kParamsStandard));
        TIFFSetField(tiff, TIFFTAG_FAXRECVTIME, uint32_t(12));
        if (!subaddress.isEmpty())
            TIFFSetField(tiff, TIFFTAG_FAXSUBADDRESS, subaddress.constData());
        ok = ok && TIFFRewriteDirectory(tiff) == 1;
    }
    TIFFClose(tiff);
    return ok;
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
    // No password to log in; the administrator password for the server's privileges.
    crypt_data hashing{};
    const char* hash = ::crypt_r(adminPassword, "$6$tovaldefaxtest$", &hashing);
    if (!hash || hash[0] == '*')
        return QStringLiteral("cannot hash the administrator password");
    QString hosts;
    for (const char* client : {"127.0.0.1", "localhost", "::1"})
        hosts += QStringLiteral("%1:::%2\n").arg(QLatin1String(client), QLatin1String(hash));
    const bool configured =
        writeText(spool.filePath(QStringLiteral("etc/hosts.hfaxd")), hosts, QIODevice::WriteOnly) &&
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
    // The job listing of the fixture's clients: id, number, job tag, owner.
    if (!writeText(dir_.filePath(QStringLiteral(".hylarc")),
                   QStringLiteral("JobFmt: \"%j|%e|%J|%o\"\n"), QIODevice::WriteOnly))
        return QStringLiteral("cannot write the clients' settings");
    if (!run(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("uucp:uucp"), spool_},
             &output))
        return QStringLiteral("cannot give the spool to uucp: %1").arg(output);

    port_ = freePort();
    return startDaemons();
}

QString PrivateHylaFax::startDaemons() {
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
    daemon->setChildProcessModifier([] {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    });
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
    const pid_t group = pid_t(daemon->processId());
    ::kill(-group, SIGTERM);
    if (!daemon->waitForFinished(10000)) {
        ::kill(-group, SIGKILL);
        daemon->waitForFinished(5000);
    }
}

void PrivateHylaFax::stop() {
    stopDaemon(hfaxd_.get());
    stopDaemon(faxq_.get());
}

bool PrivateHylaFax::restart() {
    stop();
    unavailableReason_ = startDaemons();
    return unavailableReason_.isEmpty();
}

QString PrivateHylaFax::client(const QString& program, const QStringList& arguments,
                               bool* ok) const {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // A home of the fixture's own: no user's client settings (~/.hylarc) apply, and the job
    // listing carries the fields jobs() reads.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), dir_.path());
    environment.remove(QStringLiteral("FAXSERVER"));
    process.setProcessEnvironment(environment);
    process.start(program, QStringList{QStringLiteral("-h"), host()} + arguments);
    const bool succeeded = process.waitForFinished(20000) &&
                           process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (ok)
        *ok = succeeded;
    return QString::fromUtf8(process.readAll());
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

std::vector<PrivateHylaFax::Job> PrivateHylaFax::jobs() const {
    std::vector<Job> result;
    for (const QString& line : client(QStringLiteral("faxstat"), {QStringLiteral("-s")})
                                   .split('\n', Qt::SkipEmptyParts)) {
        const QStringList fields = line.split('|');
        bool numeric = false;
        fields.value(0).trimmed().toInt(&numeric);
        if (fields.size() != 4 || !numeric)
            continue;
        Job job{fields[0].trimmed(), fields[1].trimmed(), fields[2].trimmed(), fields[3].trimmed(),
                QString()};
        // "tiff:0::docq/doc3.tif.3", or "!tiff:..." once the scheduler has prepared it
        const QString document = jobField(job.id, QStringLiteral("tiff"));
        const QString prepared = jobField(job.id, QStringLiteral("!tiff"));
        const QString entry = document.isEmpty() ? prepared : document;
        if (!entry.isEmpty())
            job.document = spool_ + '/' + entry.section(':', 2);
        result.push_back(job);
    }
    return result;
}

QString PrivateHylaFax::placeReception(const QString& source, const Reception& reception) {
    const QString recvq = spool_ + QStringLiteral("/recvq");
    QFile sequence(recvq + QStringLiteral("/seqf"));
    int number = 0;
    if (sequence.open(QIODevice::ReadOnly))
        number = sequence.readAll().trimmed().toInt();
    sequence.close();
    ++number;
    const QString name = QStringLiteral("fax%1.tif").arg(number, 9, 10, QLatin1Char('0'));
    // Written under a name the server does not list, then renamed: it appears complete.
    const QString partial = recvq + QStringLiteral("/part-") + name;
    const QString file = recvq + '/' + name;
    QFile::remove(partial);
    if (!QFile::copy(source, partial) || !addReceiverTags(partial, reception))
        return {};
    ::chmod(QFile::encodeName(partial).constData(), 0644);
    giveToFaxUser(partial);
    if (!writeText(sequence.fileName(), QString::number(number), QIODevice::WriteOnly) ||
        !QFile::rename(partial, file))
        return {};
    giveToFaxUser(sequence.fileName());

    int pages = 0;
    if (TIFF* tiff = TIFFOpen(QFile::encodeName(file).constData(), "r")) {
        pages = TIFFNumberOfDirectories(tiff);
        TIFFClose(tiff);
    }
    // date RECV commid modem file <null> fax "local-number" "TSI" params #pages jobtime
    // conntime "reason" "CIDName" "CIDNumber" "CallID3..." "owner" "dcs", where Debian's faxgetty
    // keeps it
    const QString commId = QString::number(++commId_).rightJustified(9, '0');
    const QString record = QStringList{reception.time.toString(QStringLiteral("MM/dd/yy HH:mm")),
                                       QStringLiteral("RECV"),
                                       commId,
                                       reception.modem,
                                       QStringLiteral("recvq/") + name,
                                       QStringLiteral("\"\""),
                                       QStringLiteral("fax"),
                                       '"' + reception.localNumber + '"',
                                       '"' + reception.sender + '"',
                                       QString::number(kParamsStandard),
                                       QString::number(pages),
                                       QStringLiteral("0:00:30"),
                                       QStringLiteral("0:00:25"),
                                       '"' + reception.reason + '"',
                                       QStringLiteral("\"\""),
                                       '"' + reception.callerNumber + '"',
                                       QStringLiteral("\"\""),
                                       QStringLiteral("\"\""),
                                       QStringLiteral("\"\"")}
                               .join('\t') +
                           '\n';
    const QString log = spool_ + QStringLiteral("/log/xferfaxlog");
    if (!writeText(log, record, QIODevice::Append))
        return {};
    ::chmod(QFile::encodeName(log).constData(), 0600); // as faxgetty leaves it
    giveToFaxUser(log);

    if (reception.announce) {
        const QByteArray modem = reception.modem.toUtf8();
        const QByteArray document =
            QByteArray::number(12, 16) + ',' + QByteArray::number(pages, 16) + ',' +
            QByteArray::number(kParamsStandard, 16) + ",recvq/" + name.toUtf8() + ',' +
            commId.toUtf8() + ",\"" + reception.sender.toUtf8() + "\",\"" +
            reception.subaddress.toUtf8() + "\",\"" + reception.reason.toUtf8() + '"';
        announce('@' + modem + ":B");
        announce('@' + modem + ":D" + document);
        announce('@' + modem + ":E");
    }
    return name;
}

// A notice to the scheduler, written to its pipe as faxgetty writes one.
bool PrivateHylaFax::announce(const QByteArray& message) const {
    const int fifo = ::open(QFile::encodeName(spool_ + QStringLiteral("/FIFO")).constData(),
                            O_WRONLY | O_NONBLOCK);
    if (fifo < 0)
        return false;
    const QByteArray record = message + '\0';
    const bool written = ::write(fifo, record.constData(), size_t(record.size())) == record.size();
    ::close(fifo);
    return written;
}

void PrivateHylaFax::addModem(const Modem& modem) {
    const QString config = spool_ + QStringLiteral("/etc/config.") + modem.name;
    writeText(config, QStringLiteral("FAXNumber: %1\nRecvFileMode: 0644\n").arg(modem.number),
              QIODevice::WriteOnly);
    giveToFaxUser(config);
    setModemStatus(modem.name, modem.status);
    const QString fifo = spool_ + QStringLiteral("/FIFO.") + modem.name;
    if (!QFileInfo::exists(fifo))
        ::mkfifo(QFile::encodeName(fifo).constData(), 0600);
    giveToFaxUser(fifo);
}

void PrivateHylaFax::setModemStatus(const QString& modem, const QString& status) {
    const QString file = spool_ + QStringLiteral("/status/") + modem;
    writeText(file, status + '\n', QIODevice::WriteOnly);
    giveToFaxUser(file);
}

bool PrivateHylaFax::writeSampleFax(const QString& path, int pages, bool fine) {
    return writeFaxTiff(path, pages, [fine](int page) {
        FaxPage fax;
        fax.linesPerInch = fine ? 196 : 98;
        fax.height = fine ? 400 : 200;
        fax.bits = QByteArray(fax.height * fax.rowBytes(), '\0');
        // A black band whose place tells the pages apart.
        for (int row = 20 * page; row < 20 * page + 10 && row < fax.height; ++row)
            std::fill_n(fax.bits.data() + row * fax.rowBytes(), fax.rowBytes() / 2, char(0xff));
        return fax;
    });
}

EmulatedFaxLine::EmulatedFaxLine(PrivateHylaFax& server, const QString& faxNumber,
                                 const QString& identifier, const QStringList& emulatorOptions,
                                 const QString& configuration)
    : server_(server) {
    clock_.start();
    failure_ = start(faxNumber, identifier, emulatorOptions, configuration);
}

EmulatedFaxLine::~EmulatedFaxLine() {
    PrivateHylaFax::stopDaemon(faxgetty_.get());
    emulator_.terminate();
    if (!emulator_.waitForFinished(5000))
        emulator_.kill();
}

QString EmulatedFaxLine::start(const QString& faxNumber, const QString& identifier,
                               const QStringList& emulatorOptions, const QString& configuration) {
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
    device_ = ready->text.mid(QStringLiteral("ready ").size());
    const QString device = device_.mid(QStringLiteral("/dev/").size());
    deviceId_ = QString(device).replace('/', '_');

    const QString configFile = QStringLiteral("%1/etc/config.%2").arg(server_.spool(), deviceId_);
    QFile prototype(server_.spool() + '/' + QString::fromLatin1(kClass20Prototype));
    QFile config(configFile);
    if (!prototype.open(QIODevice::ReadOnly) || !config.open(QIODevice::WriteOnly) ||
        config.write(prototype.readAll() + '\n' +
                     server_.fixtureText(QStringLiteral("config.device"))
                         .replace(QStringLiteral("@NUMBER@"), faxNumber)
                         .replace(QStringLiteral("@IDENTIFIER@"), identifier)
                         .toUtf8() +
                     configuration.toUtf8()) < 0)
        return QStringLiteral("cannot write %1").arg(configFile);
    config.close();
    QProcess::execute(QStringLiteral("chown"), {QStringLiteral("uucp:uucp"), configFile});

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
