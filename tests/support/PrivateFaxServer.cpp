/*
 * Builds a fax server of the test's own: a copy of the installed fax spool and configuration in a
 * temporary folder, with the queue scheduler and the client protocol server run from it on a free
 * local port. The constructor calls prepare(), which copies and adjusts the spool and returns an
 * empty text or a reason, and then start() launches both servers through launch(); stop() and
 * start() can restart them on the same spool. Tests inject received faxes with placeReception(),
 * which writes the receive queue and the transfer log and can announce the fax through the
 * scheduler's FIFO. They read the send queue through the client programs with runClient() and
 * jobs().
 */
#include "PrivateFaxServer.h"

#include "FaxTiffWriter.h"
#include "SpoolFifo.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <algorithm>
#include <crypt.h>
#include <csignal>
#include <pwd.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

namespace {

// prepare() checks that each of the first three programs is executable, and copies the spool and
// the configuration from the last two paths.
const char* const kFaxq = "/usr/sbin/faxq";
const char* const kHfaxd = "/usr/sbin/hfaxd";
const char* const kFaxstat = "/usr/bin/faxstat";
const char* const kInstalledSpool = "/var/spool/hylafax";
const char* const kInstalledConfig = "/etc/hylafax";

// Receiver fields the scheduler passes on in its events, in the receiver's own encoding.
constexpr unsigned kParamsFine = 0x15;
constexpr unsigned kParamsStandard = 0x14;

// append opens the file for appending and creates it if needed; otherwise the file is truncated.
// True only when every byte was written.
bool writeText(const QString& path, const QByteArray& text, bool append = false) {
    QFile file(path);
    if (!file.open(append ? QIODevice::Append : QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(text) == text.size();
}

// Runs a tool to completion with standard error merged into the output. True only for a normal
// exit with code 0 within 30 s. The output is filled even on failure, and prepare() puts it into
// its reasons.
bool run(const QString& program, const QStringList& arguments, QString* output = nullptr) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    const bool done = process.waitForFinished(30000) &&
                      process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (output)
        *output = QString::fromUtf8(process.readAll());
    return done;
}

// Hands the file to the uucp user and group; false when that user is missing or chown fails.
bool giveToFaxUser(const QString& path) {
    const passwd* uucp = ::getpwnam("uucp");
    return uucp && ::chown(QFile::encodeName(path).constData(), uucp->pw_uid, uucp->pw_gid) == 0;
}

// One server program runs under a small shell of its own, in a process group of its own with
// the sessions it forks. The shell ends the group when the program ends, and when the test's end
// of its input closes: a test that dies, however, takes its server along. (The server programs
// change their user id, which clears a parent-death signal.)
const char* const kGuard = "exec 3<&0\n"
                           "\"$@\" &\n"
                           "server=$!\n"
                           "{ read -r _ <&3; kill -TERM 0; } &\n"
                           "wait \"$server\"\n"
                           "kill -TERM 0\n";

// The child calls setpgid(0, 0) before exec, so the shell leads a new group whose id equals its
// pid, and stopGroup signals the whole group as -pid. "guard" becomes the shell's $0, so the
// program and its arguments arrive as $@. Standard output is discarded and standard error
// forwarded. Standard input stays a pipe, and its closing makes the guard kill the group.
void startInOwnGroup(QProcess& process, const QString& program, const QStringList& arguments) {
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
    process.start(QStringLiteral("/bin/sh"),
                  QStringList{QStringLiteral("-c"), QString::fromLatin1(kGuard),
                              QStringLiteral("guard"), program} +
                      arguments);
}

// Sends SIGTERM to the whole group first and SIGKILL after 10 s, then a final SIGKILL to the group
// in every case.
void stopGroup(QProcess& process) {
    if (process.state() == QProcess::NotRunning)
        return;
    const pid_t group = pid_t(process.processId());
    ::kill(-group, SIGTERM);
    if (!process.waitForFinished(10000)) {
        ::kill(-group, SIGKILL);
        process.waitForFinished(5000);
    }
    // Sessions that outlive their parent by a moment go with the group as well.
    ::kill(-group, SIGKILL);
}

// A server counts as ready when it accepts a connection within 0.5 s and its first line begins
// with reply code 220 within 2 s.
bool greets(quint16 port) {
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!socket.waitForConnected(500) || !socket.waitForReadyRead(2000))
        return false;
    return socket.readLine().startsWith("220 ");
}

// Binding port 0 lets the system pick a free port. The probe closes when it leaves scope, so the
// port is known to be free only at that moment.
quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::Any, 0);
    return probe.serverPort();
}

// The tags recvq(5) lists, as the receiver sets them on every page.
bool addReceiverTags(const QString& path, const PrivateFaxServer::Reception& reception) {
    // The file is opened for update. Every page gets the same sender, date, host and subaddress,
    // its own page number out of the total, and a receive-parameter code chosen from its vertical
    // resolution: above 150 lines per inch, as with 196, gets the fine value, otherwise the
    // standard one. A page without a YResolution tag keeps the default of 98 and counts as
    // standard.
    TIFF* tiff = TIFFOpen(QFile::encodeName(path).constData(), "r+");
    if (!tiff)
        return false;
    const int pages = TIFFNumberOfDirectories(tiff);
    // The sender comes first, then the caller number on a second line when there is one.
    QByteArray description = reception.sender.toUtf8();
    if (!reception.callerNumber.isEmpty())
        description += '\n' + reception.callerNumber.toUtf8();
    // This is the TIFF DateTime form: colon-separated date, a space, then the time.
    const QByteArray date = reception.time.toString(QStringLiteral("yyyy:MM:dd HH:mm:ss")).toUtf8();
    const QByteArray host = QHostInfo::localHostName().toUtf8();
    const QByteArray subaddress = reception.subaddress.toUtf8();
    bool ok = true;
    for (int page = 0; page < pages && ok; ++page) {
        // A failed switch makes ok false, so TIFFRewriteDirectory is skipped and the loop ends
        // after this pass.
        ok = TIFFSetDirectory(tiff, tdir_t(page)) == 1;
        float resolution = 98;
        TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &resolution);
        TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        TIFFSetField(tiff, TIFFTAG_PAGENUMBER, uint16_t(page), uint16_t(pages));
        TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
        TIFFSetField(tiff, TIFFTAG_IMAGEDESCRIPTION, description.constData());
        TIFFSetField(tiff, TIFFTAG_DATETIME, date.constData());
        TIFFSetField(tiff, TIFFTAG_MAKE, "Tovalde");
        TIFFSetField(tiff, TIFFTAG_MODEL, "Test line");
        TIFFSetField(tiff, TIFFTAG_HOSTCOMPUTER, host.constData());
        TIFFSetField(tiff, TIFFTAG_BADFAXLINES, uint32_t(0));
        TIFFSetField(tiff, TIFFTAG_CLEANFAXDATA, uint16_t(CLEANFAXDATA_CLEAN));
        TIFFSetField(tiff, TIFFTAG_CONSECUTIVEBADFAXLINES, uint32_t(0));
        TIFFSetField(tiff, TIFFTAG_FAXRECVPARAMS,
                     uint32_t(resolution > 150 ? kParamsFine : kParamsStandard));
        TIFFSetField(tiff, TIFFTAG_FAXRECVTIME, uint32_t(12));
        if (!subaddress.isEmpty())
            TIFFSetField(tiff, TIFFTAG_FAXSUBADDRESS, subaddress.constData());
        // Writes the page's directory back with the new tags; a failure ends the loop and becomes
        // the result.
        ok = ok && TIFFRewriteDirectory(tiff) == 1;
    }
    // The file is closed whether or not every page succeeded.
    TIFFClose(tiff);
    return ok;
}

} // namespace

// start() is called only when prepare() returned no reason.
PrivateFaxServer::PrivateFaxServer() {
    unavailableReason_ = prepare();
    if (unavailableReason_.isEmpty())
        start();
}

// Stops both process groups; stopGroup does nothing for a process that never started.
PrivateFaxServer::~PrivateFaxServer() {
    stop();
}

QString PrivateFaxServer::address() const {
    return QStringLiteral("localhost:%1").arg(port_);
}

// Each check returns a reason before anything is changed. The order is root, then the programs,
// then the installed spool and the uucp user, then the temporary folder.
QString PrivateFaxServer::prepare() {
    if (::geteuid() != 0)
        return QStringLiteral("the private fax server needs root (faxq and hfaxd run as the fax "
                              "user with root's real id)");
    for (const char* program : {kFaxq, kHfaxd, kFaxstat}) {
        if (!QFileInfo(QString::fromLatin1(program)).isExecutable())
            return QStringLiteral("%1 is not installed (packages hylafax-server, hylafax-client)")
                .arg(QString::fromLatin1(program));
    }
    if (!QFileInfo(QString::fromLatin1(kInstalledSpool)).isDir() || !::getpwnam("uucp"))
        return QStringLiteral("no installed fax spool to copy (package hylafax-server)");
    if (!dir_.isValid())
        return QStringLiteral("no temporary folder for the fax server");
    // The server runs as the fax user, who must reach its spool.
    ::chmod(QFile::encodeName(dir_.path()).constData(), 0755);
    spool_ = dir_.filePath(QStringLiteral("spool"));
    QString output;
    // cp -a keeps owners and modes. The spool is copied to spool_ itself, and then the contents of
    // the configuration folder go into spool_/etc, which must therefore exist in the copied spool.
    if (!run(QStringLiteral("cp"),
             {QStringLiteral("-a"), QString::fromLatin1(kInstalledSpool), spool_}, &output) ||
        !run(QStringLiteral("cp"),
             {QStringLiteral("-a"), QString::fromLatin1(kInstalledConfig) + QStringLiteral("/."),
              spool_ + QStringLiteral("/etc/")},
             &output))
        return QStringLiteral("cannot copy the installed spool: %1").arg(output);

    // Any client of this machine logs in without a password; the administrator password
    // gives the server's administrative privileges.
    crypt_data data{};
    // The password is hashed with a fixed salt string. crypt_r signals failure by null or by a
    // result starting with '*', and both are treated as errors.
    const char* hash = ::crypt_r(adminPassword, "$6$tovaldefaxtest$", &data);
    if (!hash || hash[0] == '*')
        return QStringLiteral("cannot hash the administrator password");
    QByteArray hosts;
    // The same entry is written for the IPv4 loopback, the name and the IPv6 loopback. chmod 0600
    // keeps the hash readable only by its owner, which the chown -R below makes uucp.
    for (const char* client : {"127.0.0.1", "localhost", "::1"})
        hosts += QByteArray(client) + ":::" + hash + '\n';
    const QString hostsFile = spool_ + QStringLiteral("/etc/hosts.hfaxd");
    if (!writeText(hostsFile, hosts))
        return QStringLiteral("cannot write %1").arg(hostsFile);
    ::chmod(QFile::encodeName(hostsFile).constData(), 0600);
    // The scheduler never runs a transmitter or a mailer here: a job given to a modem by mistake
    // must not drive a serial device the test does not own, nor mail anybody.
    const QString config = spool_ + QStringLiteral("/etc/config");
    // These lines are appended after the installed settings in the copied config.
    if (!writeText(config,
                   "SendFaxCmd: /bin/false\nSendPageCmd: /bin/false\nSendUUCPCmd: /bin/false\n"
                   "NotifyCmd: /bin/true\n",
                   true))
        return QStringLiteral("cannot write %1").arg(config);
    // Any FIFO copied from the installed spool is replaced with a new one, made before the
    // ownership change.
    QFile::remove(spool_ + QStringLiteral("/FIFO"));
    if (::mkfifo(QFile::encodeName(spool_ + QStringLiteral("/FIFO")).constData(), 0600) != 0)
        return QStringLiteral("cannot make the scheduler's pipe");
    // This runs last, so every file written above, the new FIFO included, belongs to uucp.
    if (!run(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("uucp:uucp"), spool_},
             &output))
        return QStringLiteral("cannot give the spool to the fax user: %1").arg(output);
    return {};
}

// Returns true at once when already running, and false when there is no spool. Otherwise the
// launch result replaces unavailableReason_, so a restart after stop() can make a working fixture
// unavailable, or the reverse.
bool PrivateFaxServer::start() {
    if (!spool_.isEmpty() && running_)
        return true;
    if (spool_.isEmpty())
        return false;
    unavailableReason_ = launch();
    running_ = unavailableReason_.isEmpty();
    return running_;
}

// faxq starts first. hfaxd then gets up to five ports: the first try reuses port_ when it is set,
// so a restart keeps the same address. Each try waits up to 10 s for a greeting, and its group is
// stopped before the next try.
QString PrivateFaxServer::launch() {
    startInOwnGroup(faxq_, QString::fromLatin1(kFaxq),
                    {QStringLiteral("-D"), QStringLiteral("-q"), spool_});
    if (!faxq_.waitForStarted(5000))
        return QStringLiteral("faxq did not start: %1").arg(faxq_.errorString());
    // A port another program took between the probe and the start is given up for another.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (port_ == 0 || attempt > 0)
            port_ = freePort();
        startInOwnGroup(hfaxd_, QString::fromLatin1(kHfaxd),
                        {QStringLiteral("-d"), QStringLiteral("-q"), spool_, QStringLiteral("-i"),
                         QString::number(port_)});
        if (!hfaxd_.waitForStarted(5000))
            return QStringLiteral("hfaxd did not start: %1").arg(hfaxd_.errorString());
        const QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired() && hfaxd_.state() == QProcess::Running && !greets(port_))
            QThread::msleep(50);
        // Checked again because the wait loop also ends on a timeout or when hfaxd exits.
        if (hfaxd_.state() == QProcess::Running && greets(port_))
            break;
        stopGroup(hfaxd_);
    }
    // After five failed tries the last group was stopped, so the state is NotRunning.
    if (hfaxd_.state() != QProcess::Running)
        return QStringLiteral("hfaxd did not serve on any free port");
    // faxq counts as ready once SpoolFifo::hasReader reports a reader on its FIFO. If faxq exits
    // first, or 10 s pass, launch fails.
    const QDeadlineTimer deadline(10000);
    while (!SpoolFifo::hasReader(spool_ + QStringLiteral("/FIFO"))) {
        if (deadline.hasExpired() || faxq_.state() != QProcess::Running)
            return QStringLiteral("faxq did not open its pipe");
        QThread::msleep(50);
    }
    return {};
}

// hfaxd is stopped first. running_ becomes false even if a group had never started.
void PrivateFaxServer::stop() {
    stopGroup(hfaxd_);
    stopGroup(faxq_);
    running_ = false;
}

// Reads the receive queue's sequence file and takes the next number, zero-padded to five digits:
// seqf holding 41 gives fax00042.tif, and a missing seqf gives fax00001.tif. Returns that name, or
// an empty text when the copy, the tagging, the sequence update, the rename or the log write
// fails.
QString PrivateFaxServer::placeReception(const QString& source, const Reception& reception) {
    const QString recvq = spool_ + QStringLiteral("/recvq");
    QFile sequence(recvq + QStringLiteral("/seqf"));
    int number = 0;
    if (sequence.open(QIODevice::ReadOnly))
        number = sequence.readAll().trimmed().toInt();
    sequence.close();
    ++number;
    const QString name = QStringLiteral("fax%1.tif").arg(number, 5, 10, QLatin1Char('0'));
    // Written under a name the server does not list, then renamed: it appears complete.
    const QString partial = recvq + QStringLiteral("/part-") + name;
    // A partial file left over from an earlier failed call is removed first, since QFile::copy
    // does not overwrite.
    QFile::remove(partial);
    if (!QFile::copy(source, partial) || !addReceiverTags(partial, reception))
        return {};
    ::chmod(QFile::encodeName(partial).constData(), 0644);
    giveToFaxUser(partial);
    // The sequence number is stored before the rename, so the next call moves on to the following
    // number even if this rename fails.
    if (!writeText(sequence.fileName(), QByteArray::number(number)) ||
        !QFile::rename(partial, recvq + QStringLiteral("/") + name))
        return {};
    giveToFaxUser(sequence.fileName());

    // Counted from the renamed file; stays 0 if it cannot be opened.
    int pages = 0;
    if (TIFF* tiff =
            TIFFOpen(QFile::encodeName(recvq + QStringLiteral("/") + name).constData(), "r")) {
        pages = TIFFNumberOfDirectories(tiff);
        TIFFClose(tiff);
    }
    // Each call's communication id is one more than the last, zero-padded to nine digits.
    const QByteArray commId = QByteArray::number(++commId_).rightJustified(9, '0');
    const QByteArray sender = reception.sender.toUtf8();
    const QByteArray reason = reception.reason.toUtf8();
    // One tab-separated RECV line is appended to the transfer log. Quoted fields hold the local
    // number, sender, reason and caller number, and the other fields are fixed values.
    const QByteArray record = reception.time.toString(QStringLiteral("MM/dd/yy HH:mm")).toUtf8() +
                              "\tRECV\t" + commId + '\t' + reception.modem.toUtf8() + '\t' +
                              name.toUtf8() + "\t\"\"\tfax\t\"" + reception.localNumber.toUtf8() +
                              "\"\t\"" + sender + "\"\t" + QByteArray::number(kParamsStandard) +
                              '\t' + QByteArray::number(pages) + "\t0:00:30\t0:00:25\t\"" + reason +
                              "\"\t\"\"\t\"" + reception.callerNumber.toUtf8() +
                              "\"\t\"\"\t\"\"\t\"\"\n";
    const QString log = spool_ + QStringLiteral("/etc/xferfaxlog");
    if (!writeText(log, record, true))
        return {};
    giveToFaxUser(log);

    // Sends begin, document and end messages for the modem through the scheduler's FIFO, in that
    // order. The document message joins hexadecimal numbers, the file path relative to the spool,
    // the communication id, and the quoted sender, subaddress and reason, separated by commas.
    // Send failures are ignored.
    if (reception.announce) {
        const QByteArray modem = reception.modem.toUtf8();
        const QByteArray document =
            QByteArray::number(12, 16) + ',' + QByteArray::number(pages, 16) + ',' +
            QByteArray::number(kParamsStandard, 16) + ",recvq/" + name.toUtf8() + ',' + commId +
            ",\"" + sender + "\",\"" + reception.subaddress.toUtf8() + "\",\"" + reason + '"';
        announce('@' + modem + ":B");
        announce('@' + modem + ":D" + document);
        announce('@' + modem + ":E");
    }
    return name;
}

// True when SpoolFifo::send reports success for the UTF-8 message on the scheduler's FIFO.
bool PrivateFaxServer::announce(const QString& message) const {
    return SpoolFifo::send(spool_ + QStringLiteral("/FIFO"), message.toUtf8());
}

// Writes the modem's config file with its fax number, sets its status file, and makes its own FIFO
// when absent, each owned by uucp. Write failures are not reported.
void PrivateFaxServer::addModem(const Modem& modem) {
    const QString config = spool_ + QStringLiteral("/etc/config.") + modem.name;
    writeText(config, "FAXNumber: " + modem.number.toUtf8() + "\nRecvFileMode: 0644\n");
    giveToFaxUser(config);
    setModemStatus(modem.name, modem.status);
    const QString fifo = spool_ + QStringLiteral("/FIFO.") + modem.name;
    if (!QFileInfo::exists(fifo))
        ::mkfifo(QFile::encodeName(fifo).constData(), 0600);
    giveToFaxUser(fifo);
}

// The status is a single line that replaces any earlier one.
void PrivateFaxServer::setModemStatus(const QString& modem, const QString& status) {
    const QString file = spool_ + QStringLiteral("/status/") + modem;
    writeText(file, status.toUtf8() + '\n');
    giveToFaxUser(file);
}

// "-h address" comes before the caller's arguments, so each client talks to this server. HOME
// points at the fixture folder, where jobs() writes its .hylarc, and FAXSERVER is removed from the
// environment.
QString PrivateFaxServer::runClient(const QString& program, const QStringList& arguments,
                                    bool* ok) const {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // A home of the fixture's own: no user's client settings apply, and the job listing
    // carries the fields the tests read.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), dir_.path());
    environment.remove(QStringLiteral("FAXSERVER"));
    process.setProcessEnvironment(environment);
    process.start(program, QStringList{QStringLiteral("-h"), address()} + arguments);
    const bool done = process.waitForFinished(30000) &&
                      process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (ok)
        *ok = done;
    return QString::fromUtf8(process.readAll());
}

// Each call rewrites the client settings file so faxstat prints jobs as four fields separated by
// '|'. Lines without exactly four fields, or whose first field is not a number, are skipped. The
// document comes from the job's queue file in sendq: the part after the third colon of its last
// tiff or !tiff entry, joined to the spool path, so "tiff:0::docq/doc3.tif.3" gives
// spool_/docq/doc3.tif.3.
std::vector<PrivateFaxServer::Job> PrivateFaxServer::jobs() const {
    writeText(dir_.filePath(QStringLiteral(".hylarc")), "JobFmt: \"%j|%e|%J|%o\"\n");
    std::vector<Job> result;
    for (const QString& line : runClient(QStringLiteral("faxstat"), {QStringLiteral("-s")})
                                   .split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(QLatin1Char('|'));
        bool numeric = false;
        fields.value(0).trimmed().toInt(&numeric);
        if (fields.size() != 4 || !numeric)
            continue;
        Job job{fields[0].trimmed(), fields[1].trimmed(), fields[2].trimmed(), fields[3].trimmed(),
                QString()};
        QFile queueFile(spool_ + QStringLiteral("/sendq/q") + job.id);
        if (queueFile.open(QIODevice::ReadOnly)) {
            for (const QByteArray& entry : queueFile.readAll().split('\n')) {
                // "tiff:0::docq/doc3.tif.3"
                if (entry.startsWith("tiff:") || entry.startsWith("!tiff:"))
                    job.document =
                        spool_ + '/' + QString::fromUtf8(entry).section(QLatin1Char(':'), 3);
            }
        }
        result.push_back(job);
    }
    return result;
}

// Every page is 200 rows at 98 lines per inch, or 400 rows at 196 when fine, with all bits zero
// except for a band of 10 rows starting at row 20 × page. The band covers the first half of each
// row's bytes with 0xff, so page value 2 fills rows 40 to 49, and the band is clipped to the page
// height.
bool PrivateFaxServer::writeSampleFax(const QString& path, int pages, bool fine) {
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
