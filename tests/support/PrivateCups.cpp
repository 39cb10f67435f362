/*
 * Runs a cupsd of the test's own from a temporary directory and drives it through the CUPS
 * command-line tools. The constructor saves any existing CUPS_SERVER, then start() checks the
 * prerequisites, lays out the directory tree and two configuration files, points CUPS_SERVER at a
 * Unix socket in that tree and waits until lpstat reports the scheduler running; its returned text
 * becomes the unavailable reason, empty on success. Every later call goes through run(), whose
 * child tools find this cupsd through the inherited CUPS_SERVER. waitForPdf polls the backend's
 * output folder and uses pdfinfo to tell finished files from partial ones, and the destructor
 * stops cupsd and restores the variable.
 */
#include "PrivateCups.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QThread>

#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// These absolute paths are checked for existence before anything is written, so a missing program
// gives a reason instead of a failed start.
const char* const kCupsd = "/usr/sbin/cupsd";
const char* const kPdfBackend = "/usr/lib/cups/backend/cups-pdf";
// Passed to lpadmin -m as a model name, not as a file path; it is never checked for existence
// here.
const char* const kPdfDriver = "lsb/usr/cups-pdf/CUPS-PDF_opt.ppd";

// Replaces any earlier content with the UTF-8 text; true only when the file opened and every byte
// was written.
bool writeText(const QString& path, const QString& text) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(text.toUtf8()) == text.toUtf8().size();
}

// cups-pdf turns characters that cannot stand in a file name into '_' and appends the job's
// details after the title.
bool isPdfOfTitle(const QString& fileName, const QString& title) {
    // Only the prefix and the .pdf suffix are compared, so the title "report" matches both
    // "report-job_7.pdf" and "report2.pdf".
    return fileName.startsWith(title) && fileName.endsWith(QStringLiteral(".pdf"));
}

} // namespace

// The old value is captured before start() overwrites it; hadServer_ tells an unset variable from
// one set to an empty value, so the destructor can restore either case exactly.
PrivateCups::PrivateCups() {
    hadServer_ = qEnvironmentVariableIsSet("CUPS_SERVER");
    previousServer_ = qgetenv("CUPS_SERVER");
    unavailableReason_ = start();
}

// cupsd gets ten seconds to exit on SIGTERM before it is killed. CUPS_SERVER is then restored or
// removed, which also runs when start() failed before setting it.
PrivateCups::~PrivateCups() {
    if (cupsd_.state() != QProcess::NotRunning) {
        cupsd_.terminate();
        if (!cupsd_.waitForFinished(10000)) {
            cupsd_.kill();
            cupsd_.waitForFinished(5000);
        }
    }
    if (hadServer_)
        qputenv("CUPS_SERVER", previousServer_);
    else
        qunsetenv("CUPS_SERVER");
}

// Returns an empty text on success, or a sentence naming the first unmet requirement. Nothing is
// created on disk until root, both programs and the temporary directory are known to be present.
QString PrivateCups::start() {
    if (::geteuid() != 0)
        return QStringLiteral("the private print service needs root (cupsd and the PDF backend)");
    if (!QFileInfo::exists(QString::fromLatin1(kCupsd)))
        return QStringLiteral("cupsd is not installed (package cups)");
    if (!QFileInfo::exists(QString::fromLatin1(kPdfBackend)))
        return QStringLiteral("the PDF backend is not installed (package printer-driver-cups-pdf)");
    if (!dir_.isValid())
        return QStringLiteral("no temporary directory for the print service");

    // The filters run as the print user: every folder on their way must be reachable by it.
    const QDir root(dir_.path());
    for (const char* sub : {"serverroot", "cache", "state", "log", "spool", "spool/tmp"})
        root.mkpath(QString::fromLatin1(sub));
    // The empty name stands for the temporary directory itself, which QTemporaryDir creates
    // private to its owner; without 0755 the print user could not traverse into serverroot and the
    // other folders.
    for (const char* sub : {"", "serverroot", "cache", "state", "log"})
        ::chmod(QFile::encodeName(root.filePath(QString::fromLatin1(sub))).constData(), 0755);
    const QByteArray spool = QFile::encodeName(root.filePath(QStringLiteral("spool")));
    // The spool is moved to group lp with mode 0710, so that group can enter it but not list it;
    // without an lp group only the mode changes. spool/tmp becomes sticky and world-writable, so
    // any filter user can create files there but remove only its own.
    if (const group* lp = ::getgrnam("lp")) [[maybe_unused]]
        int ignored = ::chown(spool.constData(), 0, lp->gr_gid);
    ::chmod(spool.constData(), 0710);
    ::chmod(QFile::encodeName(root.filePath(QStringLiteral("spool/tmp"))).constData(), 01777);

    // cupsd listens on this Unix socket path instead of a TCP port, so no port is shared with the
    // machine's own print service.
    const QString socket = root.filePath(QStringLiteral("cups.sock"));
    const QString conf = root.filePath(QStringLiteral("cupsd.conf"));
    const QString files = root.filePath(QStringLiteral("cups-files.conf"));
    // cupsd.conf gets the socket, quiet logging, MaxJobs 0 and an allow-all root location;
    // cups-files.conf places every root, log and temporary directory inside the tree. The second
    // file is written only if the first succeeded.
    const bool written =
        writeText(conf, QStringLiteral("Listen %1\nLogLevel warn\nMaxJobs 0\n"
                                       "<Location />\n  Order allow,deny\n  Allow all\n"
                                       "</Location>\n")
                            .arg(socket)) &&
        writeText(files, QStringLiteral("ServerRoot %1/serverroot\nRequestRoot %1/spool\n"
                                        "TempDir %1/spool/tmp\nCacheDir %1/cache\n"
                                        "StateDir %1/state\nErrorLog %1/log/error_log\n"
                                        "AccessLog %1/log/access_log\nPageLog %1/log/page_log\n"
                                        "Sandboxing Relaxed\n")
                             .arg(root.path()));
    if (!written)
        return QStringLiteral("cannot write the print service's configuration");

    // This is set before cupsd starts and before the readiness loop, because lpstat in run() finds
    // the server only through this variable.
    qputenv("CUPS_SERVER", QFile::encodeName(socket));
    cupsd_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // A test that dies must not leave its print service behind.
    cupsd_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    // -f keeps cupsd in the foreground, so QProcess tracks the scheduler process itself; -c and -s
    // name the two files just written.
    cupsd_.start(QString::fromLatin1(kCupsd),
                 {QStringLiteral("-f"), QStringLiteral("-c"), conf, QStringLiteral("-s"), files});
    if (!cupsd_.waitForStarted(5000))
        return QStringLiteral("cupsd did not start: %1").arg(cupsd_.errorString());

    // Polls every 50 ms for up to 10 s. An exited cupsd fails at once with its exit code, and
    // success needs lpstat -r both to exit 0 and to print "is running".
    const QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        if (cupsd_.state() == QProcess::NotRunning)
            return QStringLiteral("cupsd ended at once (exit code %1)").arg(cupsd_.exitCode());
        bool ok = false;
        const QString status = run(QStringLiteral("lpstat"), {QStringLiteral("-r")}, &ok);
        if (ok && status.contains(QStringLiteral("is running")))
            return {};
        QThread::msleep(50);
    }
    return QStringLiteral("cupsd did not answer on %1 within 10 s").arg(socket);
}

// -E enables the queue and has it accept jobs, and -v cups-pdf:/ routes it to the PDF backend. On
// failure the merged output of lpadmin becomes the error text; a null pointer skips that.
bool PrivateCups::addPdfQueue(const QString& name, QString* error) {
    bool ok = false;
    const QString output =
        run(QStringLiteral("lpadmin"),
            {QStringLiteral("-p"), name, QStringLiteral("-E"), QStringLiteral("-v"),
             QStringLiteral("cups-pdf:/"), QStringLiteral("-m"), QString::fromLatin1(kPdfDriver)},
            &ok);
    if (!ok && error)
        *error = output;
    return ok;
}

// The result is whether the tool exited 0 within ten seconds; its output is dropped.
bool PrivateCups::setAccepting(const QString& queue, bool accepting) {
    bool ok = false;
    run(accepting ? QStringLiteral("cupsaccept") : QStringLiteral("cupsreject"), {queue}, &ok);
    return ok;
}

// Takes the first blank-separated word of each nonempty line of lpstat -W all -o, which includes
// completed jobs. Failure is not reported: whatever lpstat printed is parsed the same way.
QStringList PrivateCups::jobs() const {
    const QString output = run(QStringLiteral("lpstat"),
                               {QStringLiteral("-W"), QStringLiteral("all"), QStringLiteral("-o")});
    QStringList ids;
    for (const QString& line : output.split('\n', Qt::SkipEmptyParts))
        ids << line.section(' ', 0, 0, QString::SectionSkipEmpty);
    return ids;
}

// The do-while scans at least once, even for a timeout of 0. The folder is re-read each round
// because the backend creates files while a job runs. A file counts only once pdfinfo reports a
// Pages value, so a half-written PDF is skipped until it parses. The first complete match in
// listing order wins.
QString PrivateCups::waitForPdf(const QString& title, int timeoutMs) const {
    const QDeadlineTimer deadline(timeoutMs);
    do {
        const QDir dir(pdfDirectory());
        for (const QString& name : dir.entryList(QDir::Files)) {
            if (!isPdfOfTitle(name, title))
                continue;
            const QString path = dir.filePath(name);
            if (!pdfInfo(path).value(QStringLiteral("Pages")).isEmpty())
                return path;
        }
        QThread::msleep(50);
    } while (!deadline.hasExpired());
    return {};
}

// The home comes from the password entry of the effective user, which under root is root's home,
// and not from the HOME variable; QDir::homePath() is used only when no entry exists.
QString PrivateCups::pdfDirectory() {
    const passwd* user = ::getpwuid(::geteuid());
    const QString home = user ? QFile::decodeName(user->pw_dir) : QDir::homePath();
    return home + QStringLiteral("/PDF");
}

// Each output line is split at its first colon into a key and a trimmed value, and lines with no
// colon or a leading colon are skipped: "Pages:          3" yields Pages -> 3. A timeout, crash or
// nonzero exit gives an empty map.
QMap<QString, QString> PrivateCups::pdfInfo(const QString& pdf) {
    QProcess process;
    process.start(QStringLiteral("pdfinfo"), {pdf});
    QMap<QString, QString> info;
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return info;
    for (const QString& line : QString::fromUtf8(process.readAllStandardOutput()).split('\n')) {
        const int colon = line.indexOf(':');
        if (colon > 0)
            info.insert(line.left(colon), line.mid(colon + 1).trimmed());
    }
    return info;
}

// Standard error is merged into the returned text, so failure messages reach callers such as
// addPdfQueue. ok is true only for a normal exit with code 0 within ten seconds; the output is
// returned even when ok is false.
QString PrivateCups::run(const QString& program, const QStringList& arguments, bool* ok) const {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    const bool finished = process.waitForFinished(10000);
    if (ok)
        *ok = finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    return QString::fromUtf8(process.readAll());
}
