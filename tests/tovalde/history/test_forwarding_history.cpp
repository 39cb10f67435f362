// The forwarding history without a window: the log read as it grows (across its rotation), the
// rows it makes, the choice of outcome, and the notices forwarding gives.
#include "ForwardingHistory.h"
#include "ForwardingLog.h"
#include "ForwardingLogReader.h"
#include "ForwardingNotices.h"
#include "GTestQtText.h"
#include "HistoryFilter.h"
#include "TestEnvironment.h"

#include <QAbstractItemModelTester>
#include <QBrush>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using Outcome = ForwardingLog::Outcome;
using Note = ForwardingLog::Note;

const QString kFax = QStringLiteral("FAXまたはメールに転送");
const QString kPager = QStringLiteral("ポケベル呼出し");

// A try of a rule for reception `key` (document /recv/<key>.tif, FAX ID 03-<key>).
ForwardingLog::Entry tryOf(const QString& key, Outcome outcome, int tryNumber = 1,
                           const QString& reason = QString(), const QString& type = kFax,
                           const QString& destination = QStringLiteral("0312345678"),
                           Note note = Note::None) {
    ForwardingLog::Entry e;
    e.receptionKey = key;
    e.document = QStringLiteral("/recv/%1.tif").arg(key);
    e.faxId = QStringLiteral("03-%1").arg(key);
    e.receptionTime = QStringLiteral("2026/12/11 09:00:00");
    e.folder = QStringLiteral("営業部");
    e.type = type;
    e.destination = destination;
    e.outcome = outcome;
    e.tryNumber = tryNumber;
    e.reason = reason;
    e.note = note;
    return e;
}

// A reception logged while the program was stopped: no rule, only its line.
ForwardingLog::Entry notWaiting(const QString& key) {
    ForwardingLog::Entry e =
        tryOf(key, Outcome::Skipped, 1, QStringLiteral("受信待機中ではない間に受信しました。"),
              QString(), QString(), Note::NotWaiting);
    e.folder.clear();
    return e;
}

// The program's own log writer in a private folder, one second a line from 09:00:00.
struct LogWriter {
    explicit LogWriter(qint64 limit = ForwardingLog::kDefaultLimitBytes)
        : log(environment.root() + QStringLiteral("/forwarding.log"), limit,
              [this] { return now; }) {}

    void write(const ForwardingLog::Entry& entry) {
        now = now.addSecs(1);
        log.append(entry);
    }
    void write(const QVector<ForwardingLog::Entry>& entries) {
        for (const ForwardingLog::Entry& entry : entries)
            write(entry);
    }

    TestEnvironment environment;
    QDateTime now{QDate(2026, 12, 11), QTime(9, 0, 0)};
    ForwardingLog log;
};

QStringList faxIdsOf(const QVector<ForwardingLog::Line>& lines) {
    QStringList ids;
    for (const ForwardingLog::Line& line : lines)
        ids << line.entry.faxId;
    return ids;
}

// Every row as shown: time, FAX ID, folder, type, destination, outcome, reason, try.
QStringList shown(const QAbstractItemModel& model) {
    QStringList rows;
    for (int row = 0; row < model.rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < model.columnCount(); ++column)
            cells << model.index(row, column).data().toString();
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

TEST(ForwardingLogReader, ReadsTheSetAsideLogFirstThenOnlyWhatIsNew) {
    LogWriter writer;
    writer.environment.writeFile(writer.log.rotatedPath(), {});
    {
        ForwardingLog older(writer.log.rotatedPath(), 1 << 20,
                            [] { return QDateTime::currentDateTime(); });
        older.append(tryOf(QStringLiteral("1"), Outcome::Ok));
    }
    writer.write(
        {tryOf(QStringLiteral("2"), Outcome::Ok), tryOf(QStringLiteral("3"), Outcome::Ok)});
    ForwardingLogReader reader(writer.log.path());

    EXPECT_EQ(faxIdsOf(reader.readNew()), (QStringList{"03-1", "03-2", "03-3"}));
    EXPECT_TRUE(reader.readNew().isEmpty());
    writer.write(tryOf(QStringLiteral("4"), Outcome::Ok));
    EXPECT_EQ(faxIdsOf(reader.readNew()), QStringList{"03-4"});
}

// A line caught while it is being written is read once it is whole; a line that is no log line
// is passed over.
TEST(ForwardingLogReader, WaitsForALineToEndAndPassesOverWhatIsNoLine) {
    LogWriter writer;
    writer.write(tryOf(QStringLiteral("1"), Outcome::Ok));
    ForwardingLogReader reader(writer.log.path());
    ASSERT_EQ(reader.readNew().size(), 1);

    LogWriter other;
    other.write(tryOf(QStringLiteral("2"), Outcome::Ok));
    QFile source(other.log.path());
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray line = source.readAll();
    QFile log(writer.log.path());
    ASSERT_TRUE(log.open(QIODevice::Append));
    log.write(line.left(20));
    log.flush();
    EXPECT_TRUE(reader.readNew().isEmpty());
    log.write(line.mid(20) + "not a line of the log\n");
    log.flush();
    EXPECT_EQ(faxIdsOf(reader.readNew()), QStringList{"03-2"});
}

// The log is set aside when it is full. What was written to it after the last reading still
// comes, before the lines of the fresh log, and none twice.
TEST(ForwardingLogReader, FollowsTheLogAcrossItsRotation) {
    const qint64 lineBytes = [] {
        LogWriter probe;
        probe.write(tryOf(QStringLiteral("11"), Outcome::Ok));
        return QFile(probe.log.path()).size();
    }();
    // The reader last read up to this line of the five the full log holds.
    for (const int readUpTo : {11, 13, 15}) {
        SCOPED_TRACE(readUpTo);
        LogWriter writer(5 * lineBytes);
        ForwardingLogReader reader(writer.log.path());
        QStringList expected;
        for (int key = 11; key <= 15; ++key) {
            writer.write(tryOf(QString::number(key), Outcome::Ok));
            if (key <= readUpTo)
                reader.readNew();
            else
                expected << QStringLiteral("03-%1").arg(key);
        }
        for (int key = 21; key <= 22; ++key) {
            writer.write(tryOf(QString::number(key), Outcome::Ok));
            expected << QStringLiteral("03-%1").arg(key);
        }
        ASSERT_TRUE(QFile::exists(writer.log.rotatedPath()));
        EXPECT_EQ(faxIdsOf(reader.readNew()), expected);
        EXPECT_TRUE(reader.readNew().isEmpty());
    }
}

TEST(ForwardingLogReader, LogEmptiedInPlaceIsReadFromItsStart) {
    LogWriter writer;
    writer.write(
        {tryOf(QStringLiteral("1"), Outcome::Ok), tryOf(QStringLiteral("2"), Outcome::Ok)});
    ForwardingLogReader reader(writer.log.path());
    ASSERT_EQ(reader.readNew().size(), 2);
    QFile::resize(writer.log.path(), 0);
    writer.write(tryOf(QStringLiteral("3"), Outcome::Ok));
    EXPECT_EQ(faxIdsOf(reader.readNew()), QStringList{"03-3"});
}

// One row per rule carried out, newest first: a rule's later tries are its row.
TEST(ForwardingHistory, RowsOfEveryKindOfLine) {
    const QString noEngine = QStringLiteral("FAXエンジンが送信を受け付けませんでした（結果 -5）。");
    const QString noEntry = QStringLiteral("このタイトルのポケベル登録がありません。");
    LogWriter writer;
    writer.write({
        tryOf("ok", Outcome::Ok),                      // 09:00:01
        tryOf("retried", Outcome::Error, 1, noEngine), // 09:00:02
        tryOf("pending", Outcome::Error, 1, noEngine), // 09:00:03
        tryOf("failed", Outcome::GivenUp, 1, noEntry, kPager, QStringLiteral("夜間")),
        notWaiting("stopped"),            // 09:00:05
        tryOf("retried", Outcome::Ok, 2), // 09:00:06
        tryOf("late", Outcome::Ok, 1, QString(), kFax, QStringLiteral("0312345678"),
              Note::CaughtUp), // 09:00:07
    });
    ForwardingHistory history;
    QAbstractItemModelTester tester(&history,
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    history.append(ForwardingLogReader(writer.log.path()).readNew());

    const QString fax = kFax + QStringLiteral("|0312345678|");
    EXPECT_EQ(shown(history),
              (QStringList{
                  "2026/12/11 09:00:07|03-late|営業部|" + fax +
                      "成功|前回の終了後に受信し、受信待機の再開時に転送|1",
                  "2026/12/11 09:00:06|03-retried|営業部|" + fax + "成功||2",
                  "2026/12/11 09:00:05|03-stopped||||対象外|"
                  "受信待機中ではなかったため転送していません|1",
                  "2026/12/11 09:00:04|03-failed|営業部|ポケベル呼出し|夜間|失敗|" + noEntry + "|1",
                  "2026/12/11 09:00:03|03-pending|営業部|" + fax + "再試行待ち|" + noEngine + "|1",
                  "2026/12/11 09:00:01|03-ok|営業部|" + fax + "成功||1",
              }));
    // The tries before the last are the try number's tooltip.
    EXPECT_EQ(history.index(1, ForwardingHistory::Try).data(Qt::ToolTipRole).toString(),
              "1回目 2026/12/11 09:00:02 再試行待ち：" + noEngine);
    EXPECT_FALSE(history.index(0, ForwardingHistory::Try).data(Qt::ToolTipRole).isValid());

    // Failed rows stand out, pending ones less so, the others not at all.
    const auto background = [&history](int row) {
        return history.index(row, ForwardingHistory::Reason).data(Qt::BackgroundRole);
    };
    EXPECT_FALSE(background(0).isValid());
    EXPECT_TRUE(background(3).isValid());
    EXPECT_TRUE(background(4).isValid());
    EXPECT_NE(background(3).value<QBrush>().color(), background(4).value<QBrush>().color());

    const QVector<bool> resend{false, false, false, true, false, false};
    const QVector<bool> forward{false, false, true, false, false, false};
    for (int row = 0; row < history.rowCount(); ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(ForwardingHistory::canResend(history.rowAt(row)), resend[row]);
        EXPECT_EQ(ForwardingHistory::canForward(history.rowAt(row)), forward[row]);
    }
}

// A rule carried out anew from its first try (repeated after a kill, or two alike rules of one
// reception) is a row of its own; lines of the first format are rows as well.
TEST(ForwardingHistory, RepeatedRulesAndOldLinesAreRowsOfTheirOwn) {
    LogWriter writer;
    writer.write({tryOf("a", Outcome::Ok), tryOf("a", Outcome::Ok)});
    QFile log(writer.log.path());
    ASSERT_TRUE(log.open(QIODevice::Append));
    log.write("2026/12/10 18:00:00\t101\t/r/old.tif\tプリンタで印刷\tPrnA\terror\tprinter gone\n");
    log.close();
    ForwardingHistory history;
    history.append(ForwardingLogReader(writer.log.path()).readNew());

    ASSERT_EQ(history.rowCount(), 3);
    EXPECT_EQ(history.index(0, ForwardingHistory::Outcome).data().toString(), "失敗");
    EXPECT_TRUE(ForwardingHistory::canResend(history.rowAt(0)));
    EXPECT_EQ(history.index(1, ForwardingHistory::Try).data().toInt(), 1);
    EXPECT_EQ(history.index(2, ForwardingHistory::Try).data().toInt(), 1);
}

// Lines that come while the history is shown: a new rule's row goes on top, a rule tried again
// moves its row there (a view keeps its selection on it), and a reception forwarded by hand is
// no longer offered for forwarding.
TEST(ForwardingHistory, FollowingMovesARuleTriedAgainToTheTop) {
    LogWriter writer;
    writer.write({tryOf("failed", Outcome::GivenUp, 1, "gone"), notWaiting("stopped"),
                  tryOf("ok", Outcome::Ok)});
    ForwardingLogReader reader(writer.log.path());
    ForwardingHistory history;
    QAbstractItemModelTester tester(&history,
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    history.append(reader.readNew());
    const QPersistentModelIndex failedRow = history.index(2, 0);
    QSignalSpy moved(&history, &QAbstractItemModel::rowsMoved);
    QSignalSpy inserted(&history, &QAbstractItemModel::rowsInserted);

    writer.write(tryOf("failed", Outcome::Ok, 2)); // sent again by hand
    history.append(reader.readNew());
    EXPECT_EQ(moved.count(), 1);
    EXPECT_EQ(failedRow.row(), 0);
    EXPECT_EQ(history.index(0, ForwardingHistory::Outcome).data().toString(), "成功");
    EXPECT_FALSE(ForwardingHistory::canResend(history.rowAt(0)));

    ASSERT_TRUE(ForwardingHistory::canForward(history.rowAt(2)));
    writer.write(tryOf("stopped", Outcome::Ok)); // forwarded by hand
    history.append(reader.readNew());
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(history.rowCount(), 4);
    EXPECT_FALSE(ForwardingHistory::canForward(history.rowAt(3)));
    EXPECT_EQ(history.index(3, ForwardingHistory::Reason).data().toString(),
              "受信待機中ではなかったため転送していません（後から転送しました）");
}

TEST(HistoryFilter, ShowsTheRowsOfOneOutcomeOrAll) {
    LogWriter writer;
    writer.write({tryOf("1", Outcome::Ok), tryOf("2", Outcome::GivenUp, 1, "gone"),
                  tryOf("3", Outcome::Error, 1, "busy"), notWaiting("4"),
                  tryOf("5", Outcome::GivenUp, 1, "gone")});
    ForwardingHistory history;
    history.append(ForwardingLogReader(writer.log.path()).readNew());
    HistoryFilter filter;
    filter.setSourceModel(&history);
    const auto faxIds = [&filter] {
        QStringList ids;
        for (int row = 0; row < filter.rowCount(); ++row)
            ids << filter.index(row, ForwardingHistory::FaxId).data().toString();
        return ids;
    };
    const struct {
        std::optional<Outcome> outcome;
        QStringList faxIds;
    } cases[] = {
        {std::nullopt, {"03-5", "03-4", "03-3", "03-2", "03-1"}},
        {Outcome::Ok, {"03-1"}},
        {Outcome::Error, {"03-3"}},
        {Outcome::GivenUp, {"03-5", "03-2"}},
        {Outcome::Skipped, {"03-4"}},
    };
    for (const auto& c : cases) {
        filter.setOutcome(c.outcome);
        EXPECT_EQ(faxIds(), c.faxIds);
    }
    // New lines show under the filter as they come.
    filter.setOutcome(Outcome::GivenUp);
    ForwardingLogReader reader(writer.log.path());
    reader.readNew();
    writer.write(tryOf("6", Outcome::GivenUp, 1, "gone"));
    history.append(reader.readNew());
    EXPECT_EQ(faxIds(), (QStringList{"03-6", "03-5", "03-2"}));
}

TEST(ForwardingNotices, FailuresAndCatchingUpMakeOneNoticeEach) {
    const QString seeHistory = QStringLiteral("[設定]メニューの「転送履歴」で確認してください。");
    const struct {
        const char* name;
        QVector<ForwardingLog::Entry> logged;
        QStringList notices; // title: text
    } cases[] = {
        {"nothing to tell", {tryOf("1", Outcome::Ok), tryOf("2", Outcome::Error, 1, "busy")}, {}},
        {"one failure",
         {tryOf("1", Outcome::GivenUp, 1, "gone", kPager, QStringLiteral("夜間"))},
         {"転送に失敗しました: FAX ID 03-1 の転送に失敗しました。\nポケベル呼出し：夜間\n" +
          seeHistory}},
        {"two failures",
         {tryOf("1", Outcome::GivenUp, 1, "gone"), tryOf("2", Outcome::GivenUp, 5, "busy")},
         {"転送に失敗しました: 2 件の転送に失敗しました。\n" + seeHistory}},
        {"receptions caught up, each counted once",
         {tryOf("1", Outcome::Ok, 1, {}, kFax, "0312345678", Note::CaughtUp),
          tryOf("1", Outcome::Ok, 1, {}, kPager, "夜間", Note::CaughtUp),
          tryOf("2", Outcome::Error, 1, "busy", kFax, "0312345678", Note::CaughtUp)},
         {"受信待機を再開しました: 前回、受信待機中に終了した後に受信した 2 "
          "件のFAXを転送しました。"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ForwardingNotices notices;
        for (const ForwardingLog::Entry& entry : c.logged)
            notices.noteLogged(entry);
        QStringList told;
        for (const ForwardingNotices::Notice& notice : notices.takeNotices())
            told << notice.title + QStringLiteral(": ") + notice.text;
        EXPECT_EQ(told, c.notices);
        EXPECT_TRUE(notices.takeNotices().isEmpty());
    }
}

// A failure counts as unseen until the user opens the history; one logged before the program
// started counts when it was written after the user last looked.
TEST(ForwardingNotices, FailureIsUnseenUntilTheHistoryIsLookedAt) {
    LogWriter writer;
    writer.write({tryOf("1", Outcome::Ok), tryOf("2", Outcome::GivenUp, 1, "gone"),
                  tryOf("3", Outcome::Ok)});
    const QVector<ForwardingLog::Line> lines = ForwardingLogReader(writer.log.path()).readNew();
    const QDateTime failedAt(QDate(2026, 12, 11), QTime(9, 0, 2));
    const struct {
        const char* name;
        QDateTime seen;
        bool unseen;
    } cases[] = {
        {"never looked", QDateTime(), true},
        {"looked before it failed", failedAt.addSecs(-1), true},
        {"looked when it failed", failedAt, false},
        {"looked after", failedAt.addSecs(60), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ForwardingNotices notices;
        notices.noteEarlierLog(lines, c.seen);
        EXPECT_EQ(notices.hasUnseenFailure(), c.unseen);
    }
    ForwardingNotices notices;
    notices.noteLogged(tryOf("4", Outcome::Error, 1, "busy"));
    EXPECT_FALSE(notices.hasUnseenFailure());
    notices.noteLogged(tryOf("4", Outcome::GivenUp, 2, "busy"));
    EXPECT_TRUE(notices.hasUnseenFailure());
    notices.markSeen();
    EXPECT_FALSE(notices.hasUnseenFailure());
}

} // namespace
