/*
 * Implements the FaxEngine calls on top of a ReceptionLog, a send record file, the suite's INI
 * profile and a local control channel to the monitor process. A QFileSystemWatcher and a repeating
 * timer both call checkForReceptions, which re-arms the watch, refreshes the log and emits
 * EngineNotify only when the entries changed. The Entry getters read a copy that SelectEntry
 * stores, so SelectEntry must come first, and after a failed select they return zero or empty.
 * StartMonitor refuses when a monitor already answers on the channel, launches kmbmon detached,
 * then polls the channel until it answers, the process ends or the deadline passes.
 */
#include "KorimbaEngine.h"

#include "IniFile.h"
#include "InstalledLayout.h"
#include "LocalMonitorLink.h"
#include "RecordFile.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <csignal>

Q_LOGGING_CATEGORY(lcEngine, "kmbsuite.engine")

namespace {

constexpr int defaultEngineLevel = 2;
constexpr int defaultCheckIntervalMs = 2000;

// The routes over which the engine dials a fax number, under the engine's own names.
const QString kLocalModemRoute = QStringLiteral("ローカルモデム");
const QString kSharedModemRoute = QStringLiteral("ＮＰサーバー");

// A variable that is unset or not an integer gives defaultEngineLevel, so the level is 2 unless
// the variable holds a number such as 1.
int levelFromEnvironment() {
    bool ok = false;
    const int level = qEnvironmentVariableIntValue("KMBSUITE_ENGINE_LEVEL", &ok);
    return ok ? level : defaultEngineLevel;
}

// Signal 0 sends nothing and only tests whether the pid can be signalled; pids of 0 or below are
// refused first because kill would then address a process group rather than one process.
bool processAlive(qint64 pid) {
    return pid > 0 && ::kill(pid_t(pid), 0) == 0;
}

} // namespace

KorimbaEngine::KorimbaEngine(QObject* parent) : KorimbaEngine(SuiteLayout::fromProfile(), parent) {}

KorimbaEngine::KorimbaEngine(const SuiteLayout& layout, QObject* parent)
    : FaxEngine(parent), layout_(layout), log_(layout.receptionLog(), layout.directory()),
      level_(levelFromEnvironment()) {
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, &KorimbaEngine::checkForReceptions);
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this,
            &KorimbaEngine::checkForReceptions);
    connect(&check_, &QTimer::timeout, this, &KorimbaEngine::checkForReceptions);
    check_.setInterval(defaultCheckIntervalMs);
    check_.start();
    // The watch is armed before the first refresh, so an append landing between the two still
    // raises a change signal instead of waiting for the timed check.
    watchLog();
    // A read failure here is only logged, so construction still succeeds and each later check
    // tries the log again.
    try {
        log_.refresh(); // what is logged now is not news
    } catch (const SuiteError& e) {
        qCWarning(lcEngine, "%s", e.what());
    }
}

void KorimbaEngine::watchLog() {
    // A log replaced by rename drops out of the watch, and a log that does not exist yet cannot
    // be watched: watch its folder too (or, until that exists, the suite directory), and add
    // the file again whenever it is there.
    const QString folder = QFileInfo(log_.path()).absolutePath();
    // Only the first of the two folders that exists is watched; with the log folder missing, the
    // suite directory is watched until the folder appears, and from then on the folder is added as
    // well.
    for (const QString& directory : {folder, layout_.directory()}) {
        if (QFileInfo(directory).isDir()) {
            if (!watcher_.directories().contains(directory))
                watcher_.addPath(directory);
            break;
        }
    }
    // The contains checks keep the calls from every check from adding the same path again.
    if (QFileInfo::exists(log_.path()) && !watcher_.files().contains(log_.path()))
        watcher_.addPath(log_.path());
}

void KorimbaEngine::checkForReceptions() {
    // Re-arming on each call restores a watch that a renamed log dropped, or adds a log that was
    // created since the last check.
    watchLog();
    bool changed = false;
    try {
        changed = log_.refresh();
    } catch (const SuiteError& e) {
        qCWarning(lcEngine, "%s", e.what());
        // No signal on failure; the next timer tick or file event tries again.
        return;
    }
    // refresh also reports true when the log restarted, so a removed or replaced log notifies too.
    if (changed)
        Q_EMIT EngineNotify();
}

QString KorimbaEngine::monitorProgram() {
    const QString name = QStringLiteral("kmbmon");
    QStringList folders = {qEnvironmentVariable("KMBSUITE_BIN_DIR"),
                           QCoreApplication::applicationDirPath()};
    if (const auto installed = InstalledLayout::ofRunningProgram())
        folders.append(installed->helperDirectory());
    for (const QString& folder : folders) {
        if (folder.isEmpty())
            continue;
        // Unset folders were skipped above; a candidate counts only if it is a regular executable
        // file, so a directory named kmbmon is passed over.
        const QFileInfo candidate(QDir(folder).filePath(name));
        if (candidate.isFile() && candidate.isExecutable())
            return candidate.absoluteFilePath();
    }
    // findExecutable searches the PATH and returns an empty string when nothing matches, which
    // StartMonitor reports as monitorProgramNotFound.
    return QStandardPaths::findExecutable(name);
}

int KorimbaEngine::EngineLevel() {
    return level_;
}

int KorimbaEngine::EntryCount() {
    // The count includes lines appended since the last check; unlike in checkForReceptions, a read
    // failure here propagates to the caller as SuiteError.
    log_.refresh();
    return int(log_.entries().size());
}

int KorimbaEngine::SelectEntry(int index) {
    // Clearing first means every failing return leaves nothing selected, so the Entry getters then
    // give 0 or an empty string.
    selected_.reset();
    if (index < 0)
        return -1;
    // The file is read again only when the index lies past what is loaded, so selecting a loaded
    // entry never touches the log.
    if (size_t(index) >= log_.entries().size())
        log_.refresh();
    if (size_t(index) >= log_.entries().size())
        return -1;
    // A copy is kept, so the getters keep returning this entry even if a later refresh reorders or
    // clears the log.
    selected_ = log_.entries()[size_t(index)];
    return 0;
}

int KorimbaEngine::EntryFlags() {
    return selected_ ? selected_->flags : 0;
}

int KorimbaEngine::EntryResult() {
    return selected_ ? selected_->result : 0;
}

QString KorimbaEngine::EntryTime() {
    return selected_ ? selected_->time : QString();
}

QString KorimbaEngine::EntryFaxId() {
    return selected_ ? selected_->faxId : QString();
}

QString KorimbaEngine::EntryDocument() {
    return selected_ ? selected_->document : QString();
}

QString KorimbaEngine::EntryKey() {
    return selected_ ? selected_->key : QString();
}

void KorimbaEngine::SetRoute(const QString& route) {
    if (level_ < 2)
        throw SuiteError(
            QStringLiteral("エンジンのレベルが 2 より低いため、経路を指定できません。"));
    route_ = route;
}

int KorimbaEngine::SendDocument(const QString& subject, const QString& document,
                                const QString& numberOrAddress, const QString& extra) {
    // A fax goes out over a modem to a number; without one there is nobody to dial, and the
    // send would pass for done while nothing reached anyone. Mail routes carry their address in
    // the route and may go without.
    const bool dialled =
        route_.isEmpty() || route_ == kLocalModemRoute || route_ == kSharedModemRoute;
    if (dialled && numberOrAddress.trimmed().isEmpty())
        throw SuiteError(QStringLiteral("%1でダイヤルするFAX番号がありません。")
                             .arg(route_.isEmpty() ? QStringLiteral("標準の経路")
                                                   : QStringLiteral("経路「%1」").arg(route_)),
                         SuiteError::Permanence::Permanent);
    // The record is appended under an exclusive lock with its fields in the order subject,
    // document, number or address, route, extra; failures throw, so a return is always 0.
    RecordFile::appendRecord(layout_.sendRecord(),
                             {subject, document, numberOrAddress, route_, extra});
    return 0;
}

int KorimbaEngine::SetAutoReceive(int rings) {
    // Fewer than one ring is refused without touching the profile.
    if (rings < 1)
        return -1;
    const QString profile = QString::fromLatin1(SuiteLayout::profileName);
    const QString section = QStringLiteral("Monitor");
    // AutoReceive is written before RingCount, so when only the second write fails the first one
    // has already been stored.
    if (!IniFile::bWriteIni(profile, section, QStringLiteral("AutoReceive"), QStringLiteral("1")) ||
        !IniFile::bWriteIni(profile, section, QStringLiteral("RingCount"), QString::number(rings)))
        throw SuiteError("cannot write the automatic reception settings to KMB32.INI");
    return 0;
}

int KorimbaEngine::StartMonitor(int timeoutSeconds) {
    QString problem;
    const QString channel = layout_.monitorServerName(&problem);
    if (channel.isEmpty()) {
        qCWarning(lcEngine).noquote() << "no control channel for the monitor:" << problem;
        return monitorChannelRefused;
    }
    LocalMonitorLink link(channel, monitorTimeoutMs_);
    // Any answer on the channel, whatever its state value, counts as a monitor already running.
    if (link.state())
        return -3;
    const QString program = monitorProgram();
    if (program.isEmpty()) {
        qCWarning(lcEngine, "kmbmon was found neither in $KMBSUITE_BIN_DIR, beside this program, "
                            "among the installed helper programs nor on the PATH");
        return monitorProgramNotFound;
    }
    QProcess process;
    process.setProgram(program);
    process.setArguments({QStringLiteral("--suite-dir"), layout_.directory()});
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    qint64 pid = 0;
    if (!process.startDetached(&pid))
        return monitorProgramNotStarted;
    // Timeouts under one second are raised to one, so 0 still waits 1000 ms and 5 gives 5000 ms.
    const QDeadlineTimer deadline(qMax(1, timeoutSeconds) * 1000);
    // Each poll uses its own 200 ms exchange rather than monitorTimeoutMs_, so one poll cannot
    // overrun the deadline by much.
    LocalMonitorLink quickLink(channel, 200);
    while (!deadline.hasExpired()) {
        if (quickLink.state())
            return 0;
        // Once the process has ended, a last query decides between success and
        // monitorEndedWithoutAnswer.
        if (!processAlive(pid))
            return quickLink.state() ? 0 : monitorEndedWithoutAnswer;
        QThread::msleep(20);
    }
    return monitorDidNotAnswer;
}

void KorimbaEngine::CloseManager() {
    // The result of requestClose is dropped; when the monitor acknowledges, the call returns only
    // once the channel stops accepting connections or the timeout runs out.
    LocalMonitorLink(layout_.monitorServerName(), monitorTimeoutMs_).requestClose();
}

int KorimbaEngine::MonitorState() {
    // A monitor that does not answer, or a channel without a name, reports state 0.
    return LocalMonitorLink(layout_.monitorServerName(), monitorTimeoutMs_).state().value_or(0);
}
