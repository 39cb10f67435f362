/*
 * Drives the built programs for one test. The constructor initialises the suite with three
 * folders. Settings and profile entries are written directly through SettingsStore and
 * PrivateProfile, while listings and receptions go through kmbsuite child processes. The
 * forwarding program runs as a QProcess with stdout and stderr merged, and its output collects in
 * output_ across the start, kill and programOutput calls. Settings must be written before start or
 * startWaiting, because the program reads them when it starts. The destructor kills the program
 * and asks the monitor to close.
 */
#include "TovaldeRun.h"

#include "ForwardingRecord.h"
#include "LocalMonitorLink.h"
#include "PrivateProfile.h"
#include "ReceptionLog.h"
#include "RecordFile.h"
#include "SettingsStore.h"
#include "SuiteLayout.h"
#include "VbValue.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <csignal>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <tuple>

namespace {

// The settings store and the profile calls address only this application, this section and this
// profile file, so setting() and profile() read exactly what the setters wrote.
const QString kApplication = QStringLiteral("KmbRxTrans");
const QString kSection = QStringLiteral("Setting");
const QString kProfile = QStringLiteral("KMB32.INI");

} // namespace

TovaldePrograms TovaldePrograms::built() {
    return {builtProgram(QStringLiteral("tovalde/monitor/tovalde")),
            builtProgram(QStringLiteral("suite/kmbsuite"))};
}

TovaldePrograms TovaldePrograms::installedUnder(const QString& prefix) {
    return {prefix + QStringLiteral("/bin/tovalde"), prefix + QStringLiteral("/bin/kmbsuite")};
}

TovaldeRun::TovaldeRun(TovaldePrograms programs) : programs_(std::move(programs)) {
    // A test program that dies never reaches the destructor: the program is then closed as the
    // system closes it, instead of waiting for receptions for good.
    tovalde_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    // Runs before any test writes settings, so init cannot overwrite them. Folders 1 to 3 exist
    // afterwards; the forwarding test relies on AGENT-Recv "3" for its expected third folder.
    suite({QStringLiteral("init"), QStringLiteral("--folders"), QStringLiteral("3")});
}

TovaldeRun::~TovaldeRun() {
    if (tovalde_.state() != QProcess::NotRunning) {
        // The process is killed rather than terminated, with up to 5 s for it to end.
        tovalde_.kill();
        tovalde_.waitForFinished(5000);
    }
    // The program starts the monitor as a process of its own; it must not outlive the test.
    LocalMonitorLink(SuiteLayout::fromProfile().monitorServerName(), 2000).requestClose();
}

QString TovaldeRun::suite(const QStringList& arguments) {
    QProcess kmbsuite;
    kmbsuite.start(programs_.kmbsuite, arguments);
    // The wait is capped at 30 s. The check is EXPECT, not ASSERT, so whatever stdout holds,
    // possibly nothing, is still returned and the test goes on. Stderr only goes into the failure
    // message.
    const bool finished = kmbsuite.waitForFinished(30000);
    const QByteArray errors = kmbsuite.readAllStandardError();
    EXPECT_TRUE(finished && kmbsuite.exitStatus() == QProcess::NormalExit &&
                kmbsuite.exitCode() == 0)
        << "kmbsuite " << arguments.join(' ').toStdString() << ": " << errors.toStdString();
    return QString::fromUtf8(kmbsuite.readAllStandardOutput());
}

QVector<QStringList> TovaldeRun::records(const QString& listing) {
    QVector<QStringList> result;
    // SkipEmptyParts drops the empty piece after the final newline. A line that does not decode is
    // a test failure and is left out of the result.
    for (const QString& line : suite({listing}).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const auto fields = TabRecord::decodeRecord(line.toUtf8());
        EXPECT_TRUE(fields.has_value()) << line.toStdString();
        if (fields)
            result.append(*fields);
    }
    return result;
}

void TovaldeRun::setSetting(const QString& key, const QString& value) {
    // ASSERT inside a void function returns only from this function; the calling test keeps
    // running with a fatal failure recorded.
    ASSERT_TRUE(SettingsStore::saveSetting(kApplication, kSection, key, value));
}

QString TovaldeRun::setting(const QString& key) const {
    // The "<missing>" default tells an absent key apart from one whose value is empty.
    return SettingsStore::getSetting(kApplication, kSection, key, QStringLiteral("<missing>"));
}

void TovaldeRun::setProfile(const QString& section, const QString& key, const QString& value) {
    ASSERT_TRUE(PrivateProfile::writeString(kProfile, section, key, value));
}

QString TovaldeRun::profile(const QString& section, const QString& key) const {
    return PrivateProfile::getString(kProfile, section, key, QStringLiteral("<missing>"));
}

bool TovaldeRun::start() {
    // With the channels merged, every readAll collects stderr as well as stdout into output_.
    tovalde_.setProcessChannelMode(QProcess::MergedChannels);
    tovalde_.start(programs_.tovalde, {});
    // This waits only until the process has started, up to 10 s, and not until it is ready.
    return tovalde_.waitForStarted(10000);
}

bool TovaldeRun::startWaiting() {
    return startUntilWaiting([this] {
        // Both conditions must hold at once: `kmbsuite state` must print exactly "501", and the
        // Monitor profile must hold AutoReceive "1".
        return suite({QStringLiteral("state")}).trimmed() == QStringLiteral("501") &&
               profile(QStringLiteral("Monitor"), QStringLiteral("AutoReceive")) ==
                   QStringLiteral("1");
    });
}

bool TovaldeRun::startUntilWaiting(const std::function<bool()>& alsoReady) {
    // The record is replaced (never rewritten in place) when a waiting period begins; what the
    // log holds before that is not new to the program. A replacement may reuse the inode number
    // of a file removed earlier, so the change time tells the files apart as well.
    const QString record = FileRecordStore::defaultPath();
    // Returns the inode number plus the change time in seconds and nanoseconds. A missing file
    // gives the all-zero tuple, so a record that appears later also counts as a change.
    const auto recordFile = [&record] {
        struct stat st {};
        if (::stat(QFile::encodeName(record).constData(), &st) != 0)
            return std::tuple<ino_t, time_t, long>{};
        return std::tuple<ino_t, time_t, long>{st.st_ino, st.st_ctim.tv_sec, st.st_ctim.tv_nsec};
    };
    // The snapshot is taken before start, so only a record replaced by this start can differ from
    // it.
    const auto before = recordFile();
    if (!start())
        return false;
    return waitFor([&] {
        // Output is collected on every poll. Because && short-circuits, alsoReady is called only
        // after the record has changed; the HylaFAX test's FIFO reader depends on this.
        output_ += tovalde_.readAll();
        return tovalde_.state() == QProcess::Running && recordFile() != before &&
               (!alsoReady || alsoReady());
    });
}

QString TovaldeRun::receive(const QString& faxId, int pages, int secondsAhead, int flags) {
    // Example: faxId "101" gives root/incoming-101.tif. A second receive for the same ID writes
    // over that file.
    const QString fax = environment_.root() + QStringLiteral("/incoming-%1.tif").arg(faxId);
    suite({QStringLiteral("sample-fax"), fax, QStringLiteral("--pages"), QString::number(pages)});
    return receiveFile(faxId, fax, secondsAhead, flags);
}

QString TovaldeRun::receiveFile(const QString& faxId, const QString& file, int secondsAhead,
                                int flags) {
    const QString time = QDateTime::currentDateTime()
                             .addSecs(secondsAhead)
                             .toString(QStringLiteral("yyyy/MM/dd hh:mm:ss"));
    // `kmbsuite receive` prints the new record's index. toInt returns 0 when the text is not a
    // number.
    const int index = suite({QStringLiteral("receive"), QStringLiteral("--fax-id"), faxId,
                             QStringLiteral("--time"), time, QStringLiteral("--flags"),
                             QString::number(flags), file})
                          .trimmed()
                          .toInt();
    // Field 5 of the indexed log record is the stored document. value() returns empty text when
    // either the index or the field is out of range.
    return records(QStringLiteral("log")).value(index).value(5);
}

QStringList TovaldeRun::receiveBurst(const QString& faxId, int count, const QString& time) {
    const QString fax = environment_.root() + QStringLiteral("/burst-%1.tif").arg(faxId);
    suite({QStringLiteral("sample-fax"), fax});
    const SuiteLayout layout = SuiteLayout::fromProfile();
    const auto when = VbValue::parseDateTime(time);
    EXPECT_TRUE(when.has_value()) << time.toStdString();
    QStringList documents;
    QVector<QStringList> records;
    for (int i = 0; i < count; ++i) {
        // Example: burstDocuments_ at 0 and faxId "7" give "burst-7-000.tif". The counter belongs
        // to the run, not to the fax ID, so names never repeat across bursts.
        const QString document = QStringLiteral("%1/burst-%2-%3.tif")
                                     .arg(layout.receivedDocuments(), faxId)
                                     .arg(burstDocuments_++, 3, 10, QLatin1Char('0'));
        EXPECT_TRUE(QFile::copy(fax, document)) << document.toStdString();
        documents << document;
        records << ReceptionRecord::fields(*when, 1, 0, faxId, document, layout.directory());
    }
    // Every document is copied before the log is opened. All records are then appended under one
    // lock, so the program can only see the whole burst together.
    RecordFile::LockedRecordFile log(layout.receptionLog());
    for (const QStringList& record : records)
        log.append(record);
    return documents;
}

void TovaldeRun::kill() {
    if (tovalde_.state() == QProcess::NotRunning)
        return;
    ::kill(pid_t(tovalde_.processId()), SIGKILL);
    tovalde_.waitForFinished(20000);
    output_ += tovalde_.readAll();
}

int TovaldeRun::sendCount() const {
    QFile record(SuiteLayout::fromProfile().sendRecord());
    if (!record.open(QIODevice::ReadOnly))
        return 0;
    // Counts newline characters, so a final line without one is not counted. A missing record
    // gives 0.
    return int(record.readAll().count('\n'));
}

int TovaldeRun::terminate() {
    if (tovalde_.state() == QProcess::NotRunning)
        return -1;
    ::kill(pid_t(tovalde_.processId()), SIGTERM);
    if (!tovalde_.waitForFinished(20000))
        return -1;
    // Returns -1 when the program was not running, did not end within 20 s, or ended by a signal
    // instead of exiting.
    return tovalde_.exitStatus() == QProcess::NormalExit ? tovalde_.exitCode() : -1;
}

QString TovaldeRun::programOutput() {
    // What the program wrote reaches this side only when it is waited for; a program that
    // keeps writing must not keep the test here.
    const QDeadlineTimer deadline(2000);
    // Each wait lasts up to 100 ms. The loop stops at the first quiet 100 ms or after 2 s in all,
    // then one last readAll picks up what is left.
    while (!deadline.hasExpired() && tovalde_.waitForReadyRead(100))
        output_ += tovalde_.readAll();
    output_ += tovalde_.readAll();
    return QString::fromUtf8(output_);
}

QStringList TovaldeRun::forwardingLog() const {
    QFile file(ForwardingLog::defaultPath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A missing forwarding log gives an empty list.
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QVector<ForwardingLog::Line> TovaldeRun::forwardingLogEntries() const {
    QVector<ForwardingLog::Line> entries;
    for (const QString& line : forwardingLog()) {
        const auto read = ForwardingLog::parse(line.toUtf8());
        // A line that does not parse is a test failure and is left out.
        EXPECT_TRUE(read.has_value()) << line.toStdString();
        if (read)
            entries.append(*read);
    }
    return entries;
}

bool TovaldeRun::waitFor(const std::function<bool()>& condition, int timeoutMs) {
    return waitUntil(condition, timeoutMs);
}
