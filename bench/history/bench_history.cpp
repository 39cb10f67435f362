// Times opening the forwarding history over a large log: reading and parsing the lines, building
// the rows, and the window shown and drawn, as the user waits for it after choosing the menu item;
// then one line appended while the window follows the log. The log is written by the program's
// own ForwardingLog (without its rotation, so one file holds every line): mostly rules that went
// through, some retried, some given up, receptions logged while not waiting, and caught-up ones.
#include "ForwardingHistory.h"
#include "ForwardingLog.h"
#include "ForwardingLogReader.h"
#include "HistoryWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTableView>
#include <QTemporaryDir>

#include <cstdio>

namespace {

using Outcome = ForwardingLog::Outcome;
using Note = ForwardingLog::Note;

class NoCommands : public HistoryCommands {
public:
    void resend(const ForwardingLog::Entry&) override {}
    void forward(const ForwardingLog::Entry&) override {}
};

// Lines of receptions in turn, each reception one line or more, until `lines` are written.
void writeLog(const QString& path, int lines) {
    QDateTime time(QDate(2026, 1, 5), QTime(8, 0, 0));
    ForwardingLog log(path, qint64(1) << 40, [&time] { return time; });
    int written = 0;
    for (int reception = 0; written < lines; ++reception) {
        time = time.addSecs(37);
        ForwardingLog::Entry entry;
        entry.faxId = QStringLiteral("03%1").arg(reception % 40 + 11110000);
        entry.document = QStringLiteral("/var/spool/korimba/Recv/%1.tif")
                             .arg(reception, 6, 10, QLatin1Char('0'));
        entry.receptionKey = QStringLiteral("recv.log:%1").arg(reception);
        entry.receptionTime = time.toString(QStringLiteral("yyyy/MM/dd hh:mm:ss"));
        entry.folder = QStringLiteral("営業部%1").arg(reception % 40);
        entry.type = QStringLiteral("FAXまたはメールに転送");
        entry.destination = QStringLiteral("0312345678＞ローカルモデム");
        switch (reception % 20) {
        case 0: // logged while the program was stopped
            entry.type.clear();
            entry.destination.clear();
            entry.outcome = Outcome::Skipped;
            entry.note = Note::NotWaiting;
            entry.reason = QStringLiteral("logged while the program was not waiting");
            break;
        case 1: // failed twice, then went through
            entry.outcome = Outcome::Error;
            entry.reason = QStringLiteral("the fax engine did not take the send (result -5)");
            log.append(entry);
            entry.tryNumber = 2;
            log.append(entry);
            entry.tryNumber = 3;
            entry.outcome = Outcome::Ok;
            entry.reason.clear();
            written += 2;
            break;
        case 2: // given up at once
            entry.type = QStringLiteral("ポケベル呼出し");
            entry.destination = QStringLiteral("夜間当番");
            entry.outcome = Outcome::GivenUp;
            entry.reason = QStringLiteral("no pager entry has this title");
            break;
        case 3:
            entry.note = Note::CaughtUp;
            break;
        default:
            break;
        }
        log.append(entry);
        ++written;
    }
}

double msSince(const QElapsedTimer& timer) {
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM") && !qEnvironmentVariableIsSet("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // bench_history [LINES [LOG]]: a LOG that exists is read as it is, one that does not is
    // written and kept (for profiling the reading alone).
    const int lines = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    QTemporaryDir dir;
    const QString path =
        argc > 2 ? QString::fromLocal8Bit(argv[2]) : dir.filePath(QStringLiteral("forwarding.log"));
    if (!QFileInfo::exists(path))
        writeLog(path, lines);
    std::printf("forwarding log: %d lines, %.1f MB\n", lines,
                double(QFileInfo(path).size()) / (1024.0 * 1024.0));

    QElapsedTimer timer;
    timer.start();
    ForwardingLogReader reader(path);
    const QVector<ForwardingLog::Line> read = reader.readNew();
    const double readMs = msSince(timer);
    timer.restart();
    ForwardingHistory history;
    history.append(read);
    const double rowsMs = msSince(timer);
    std::printf("read and parse      %8.1f ms  (%lld lines)\n", readMs,
                static_cast<long long>(read.size()));
    std::printf("rows                %8.1f ms  (%d rows)\n", rowsMs, history.rowCount());

    NoCommands commands;
    timer.restart();
    HistoryWindow window(path, commands);
    window.show();
    window.GridHistory->viewport()->repaint();
    QCoreApplication::processEvents();
    const double openMs = msSince(timer);
    std::printf("window open, drawn  %8.1f ms  (%d rows shown)\n", openMs,
                window.history().rowCount());

    // Following: one line appended by the forwarding, read while the window is open.
    {
        ForwardingLog log(path, qint64(1) << 40);
        ForwardingLog::Entry entry;
        entry.faxId = QStringLiteral("0399999999");
        entry.type = QStringLiteral("プリンタで印刷");
        entry.destination = QStringLiteral("PDF");
        entry.receptionKey = QStringLiteral("recv.log:new");
        log.append(entry);
    }
    timer.restart();
    window.readNewLines();
    std::printf("one new line        %8.3f ms  (%d rows shown)\n", msSince(timer),
                window.history().rowCount());
    return 0;
}
