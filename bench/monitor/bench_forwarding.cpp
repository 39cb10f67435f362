// Figures of forwarding a burst:
//   1. the built `tovalde` waiting with the all-folders rule faxing every reception to a number;
//      10 and then 1,000 receptions are logged at once: time from the log write to the last
//      send in the suite's send record, and the program's peak memory (VmHWM) before and after;
//   2. what the durable forwarding record costs per forwarded rule: the rule and its reception
//      put on record, and the record file replaced (written, flushed to disk, renamed), with 10
//      and with 1,000 known receptions in it, beside building its text alone.
// Each run has its own temporary prefix; needs the built tovalde, kmbsuite and kmbmon.

#include "BenchWorld.h"
#include "ForwardingRecord.h"
#include "LocalMonitorLink.h"
#include "ReceptionLog.h"
#include "RecordFile.h"
#include "SettingsStore.h"
#include "SuiteLayout.h"
#include "VbValue.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <cstdio>

namespace {

using BenchWorld::buildDir;
using BenchWorld::kmbsuite;

// The process's peak resident memory in KiB, from /proc.
long peakKiB(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

int linesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? int(file.readAll().count('\n')) : 0;
}

bool waitUntil(const std::function<bool()>& condition, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QThread::msleep(1);
    }
    return true;
}

struct BurstFigures {
    double seconds = -1;
    long peakBeforeKiB = -1;
    long peakAfterKiB = -1;
};

BurstFigures forwardBurst(int receptions) {
    BurstFigures figures;
    QTemporaryDir dir;
    BenchWorld::usePrivateWorld(dir);
    const QString sample = dir.filePath(QStringLiteral("sample.tif"));
    if (!kmbsuite({QStringLiteral("init")}) || !kmbsuite({QStringLiteral("sample-fax"), sample}))
        return figures;
    for (const auto& [key, value] : {std::pair{"AutoRun", "True"},
                                     {"AllTrans", "1"},
                                     {"AllTransPort", "FAXまたはメールに転送"},
                                     {"AllTransAdr", "0312345678＞ローカルモデム"},
                                     {"FaxManClose", "True"}})
        SettingsStore::saveSetting(QStringLiteral("KmbRxTrans"), QStringLiteral("Setting"),
                                   QString::fromUtf8(key), QString::fromUtf8(value));

    QProcess tovalde;
    tovalde.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    tovalde.start(buildDir() + QStringLiteral("/tovalde/monitor/tovalde"), {});
    const QString record = FileRecordStore::defaultPath();
    if (!tovalde.waitForStarted(10000) ||
        !waitUntil([&] { return QFile::exists(record); }, 30000)) {
        std::printf("tovalde did not start waiting\n");
        return figures;
    }
    figures.peakBeforeKiB = peakKiB(tovalde.processId());

    // Every reception has a document of its own, stored before the clock starts.
    const SuiteLayout layout = SuiteLayout::fromProfile();
    const QDateTime time = QDateTime::currentDateTime();
    QVector<QStringList> records;
    for (int i = 0; i < receptions; ++i) {
        const QString document =
            QStringLiteral("%1/burst-%2.tif").arg(layout.receivedDocuments()).arg(i);
        QFile::copy(sample, document);
        records << ReceptionRecord::fields(time, 1, 0, QStringLiteral("101"), document,
                                           layout.directory());
    }
    QElapsedTimer timer;
    timer.start();
    {
        RecordFile::LockedRecordFile log(layout.receptionLog());
        for (const QStringList& fields : records)
            log.append(fields);
    }
    if (waitUntil([&] { return linesOf(layout.sendRecord()) >= receptions; }, 600000))
        figures.seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    figures.peakAfterKiB = peakKiB(tovalde.processId());

    ::kill(pid_t(tovalde.processId()), SIGTERM);
    if (!tovalde.waitForFinished(30000))
        tovalde.kill();
    LocalMonitorLink(layout.monitorServerName(), 2000).requestClose();
    return figures;
}

// Microseconds the record adds to a forwarded rule, in a burst that starts with `known`
// receptions in the record: the rule marked done and stored, the reception finished.
double recordMicrosecondsPerRule(int known, bool toDisk) {
    QTemporaryDir dir;
    FileRecordStore file(dir.filePath(QStringLiteral("forwarding.state")));
    struct TextOnly : RecordStore {
        QByteArray load() override { return {}; }
        bool save(const QByteArray& bytes, QString*) override { return !bytes.isEmpty(); }
    } textOnly;
    ForwardingRecord record(toDisk ? static_cast<RecordStore&>(file) : textOnly);
    const QDateTime now = QDateTime::currentDateTime();
    const qint64 seconds = ReceptionMarks::secondsOf(now);
    record.startAfresh(seconds - ReceptionMarks::kReachSeconds);
    const auto key = [&now](int i) {
        return QStringLiteral("%1 Recv/RX20261211093005_%2.tif")
            .arg(VbValue::formatDateTime(now))
            .arg(i);
    };
    for (int i = 0; i < known; ++i)
        record.marks().addKnown(key(i), seconds);
    record.save();
    constexpr int kRules = 200;
    const AppliedRule rule;
    QElapsedTimer timer;
    timer.start();
    for (int i = known; i < known + kRules; ++i) {
        record.markRuleDone(key(i), rule);
        record.finishReception(key(i), seconds);
        record.save();
    }
    return static_cast<double>(timer.nsecsElapsed()) / 1e3 / kRules;
}

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);

    for (const int receptions : {10, 1000}) {
        const BurstFigures f = forwardBurst(receptions);
        if (f.seconds < 0) {
            std::printf("%d receptions: not all forwarded\n", receptions);
            continue;
        }
        std::printf("%5d receptions logged at once: last send after %.2f s (%.2f ms a "
                    "reception); peak memory %ld KiB before, %ld KiB after\n",
                    receptions, f.seconds, f.seconds * 1000 / receptions, f.peakBeforeKiB,
                    f.peakAfterKiB);
    }
    for (const int known : {10, 1000}) {
        std::printf("durable record with %4d known receptions: %.0f us a forwarded rule "
                    "(building its text alone %.0f us)\n",
                    known, recordMicrosecondsPerRule(known, true),
                    recordMicrosecondsPerRule(known, false));
    }
    return 0;
}
