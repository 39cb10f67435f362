/*
 * Tests ForwardingLog, which turns each entry into one tab-separated line: fields that decode back
 * to the same text, outcomes and notes written as words, seven-field lines of the first format
 * still parsed, written times read back in the local zone, an observer called for every entry, the
 * default path, rotation at the size limit and failure reported by a false return. Each test puts
 * its log in a TestEnvironment directory and gives it a clock that returns kNow, so the time field
 * is predictable. Lines are read back through contents, linesOf and fieldsOf.
 */
#include "ForwardingLog.h"
#include "GTestQtText.h"
#include "TabRecord.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <ctime>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>

namespace {

// Every log's clock returns this moment, so the first field of each written line is "2026/12/11
// 14:05:09".
const QDateTime kNow(QDate(2026, 12, 11), QTime(14, 5, 9));

// A printer entry whose document, type and destination are fixed. The default Outcome{} is written
// as "ok" and read back as Outcome::Ok, as the second test shows for fax ID 101.
ForwardingLog::Entry entry(const QString& faxId, ForwardingLog::Outcome outcome = {},
                           const QString& reason = QString()) {
    ForwardingLog::Entry e;
    e.faxId = faxId;
    e.document = QStringLiteral("/recv/RX1.tif");
    e.type = QStringLiteral("プリンタで印刷");
    e.destination = QStringLiteral("PrnA");
    e.outcome = outcome;
    e.reason = reason;
    return e;
}

// Gives empty bytes when the file cannot be opened, so a rotated file that does not exist yet
// reads as no lines.
QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A log line split into its fields with the escapes undone, as a reader of the log would.
QStringList fieldsOf(const QString& line) {
    return TabRecord::decodeRecord(line.toUtf8())
        .value_or(QStringList{QStringLiteral("<undecodable>")});
}

// Splitting "a\nb\n" gives "a", "b" and a trailing empty string, which is dropped so the list
// counts real lines. Empty bytes give a single empty string, which is dropped too, leaving no
// lines.
QStringList linesOf(const QByteArray& bytes) {
    QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

TEST(ForwardingLog, LineHoldsItsFieldsAndEveryTextComesBackAsItWas) {
    // Each text must survive escaping: a tab or line break inside a field must not split the line,
    // a trailing backslash must not swallow the separator, a literal backslash-t must not come
    // back as a tab, and a null string must come back empty.
    const QString awkward[] = {
        QStringLiteral("転送:ＡＢＣ（本社）"),
        QStringLiteral("tab\there"),
        QStringLiteral("two\nlines\r\nend"),
        QStringLiteral("C:\\KORIMBA\\Recv\\RX1.tif"),
        QStringLiteral("trailing backslash\\"),
        QStringLiteral("\\t is not a tab"),
        QString(),
    };
    for (const QString& text : awkward) {
        SCOPED_TRACE(text.toStdString());
        // A fresh directory for each text, so each log holds exactly the one line appended below.
        TestEnvironment environment;
        ForwardingLog log(environment.root() + QStringLiteral("/f.log"), 1 << 20,
                          [] { return kNow; });
        ForwardingLog::Entry e;
        // Every text field gets the same value, so the expected list checks column positions: 0
        // time, 1 fax ID, 2 document, 3 type, 4 destination, 5 outcome, 6 reason, 7 try, 8 note,
        // then reception key, reception time and folder in 9 to 11.
        e.faxId = e.document = e.type = e.destination = e.reason = text;
        e.receptionKey = e.receptionTime = e.folder = text;
        e.outcome = ForwardingLog::Outcome::Error;
        e.tryNumber = 3;
        e.note = ForwardingLog::Note::CaughtUp;
        ASSERT_TRUE(log.append(e));

        const QStringList lines = linesOf(contents(log.path()));
        ASSERT_EQ(lines.size(), 1);
        EXPECT_EQ(fieldsOf(lines.at(0)),
                  (QStringList{"2026/12/11 14:05:09", text, text, text, text, "error", text, "3",
                               "caught-up", text, text, text}));
        // parse works on the raw line bytes and rebuilds the written time from field 0 as well as
        // the entry.
        const auto read = ForwardingLog::parse(lines.at(0).toUtf8());
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->written, kNow);
        EXPECT_EQ(read->entry.faxId, text);
        EXPECT_EQ(read->entry.receptionKey, text);
        EXPECT_EQ(read->entry.folder, text);
        EXPECT_EQ(read->entry.tryNumber, 3);
        EXPECT_EQ(read->entry.note, ForwardingLog::Note::CaughtUp);
        EXPECT_EQ(read->entry.outcome, ForwardingLog::Outcome::Error);
    }
}

TEST(ForwardingLog, OutcomesAndNotesAreWrittenAsWordsAndReadBack) {
    TestEnvironment environment;
    ForwardingLog log(environment.root() + QStringLiteral("/f.log"), 1 << 20, [] { return kNow; });
    log.append(entry(QStringLiteral("101")));
    log.append(entry(QStringLiteral("102"), ForwardingLog::Outcome::Skipped, "no pages"));
    log.append(entry(QStringLiteral("103"), ForwardingLog::Outcome::Error, "printer gone"));
    log.append(entry(QStringLiteral("104"), ForwardingLog::Outcome::GivenUp, "no such route"));
    ForwardingLog::Entry notWaiting = entry(QStringLiteral("105"), ForwardingLog::Outcome::Skipped);
    notWaiting.note = ForwardingLog::Note::NotWaiting;
    log.append(notWaiting);

    QStringList written;
    QVector<ForwardingLog::Outcome> read;
    for (const QString& line : linesOf(contents(log.path()))) {
        // Outcome, reason and note (fields 5, 6 and 8) are joined with '/'. An unset reason or
        // note is written as an empty field, giving "ok//".
        written << fieldsOf(line).value(5) + '/' + fieldsOf(line).value(6) + '/' +
                       fieldsOf(line).value(8);
        // A line that fails to parse would read as a default Line, whose outcome would spoil the
        // comparison.
        read << ForwardingLog::parse(line.toUtf8()).value_or(ForwardingLog::Line{}).entry.outcome;
    }
    EXPECT_EQ(written, (QStringList{"ok//", "skipped/no pages/", "error/printer gone/",
                                    "given-up/no such route/", "skipped//not-waiting"}));
    EXPECT_EQ(read, (QVector<ForwardingLog::Outcome>{
                        ForwardingLog::Outcome::Ok, ForwardingLog::Outcome::Skipped,
                        ForwardingLog::Outcome::Error, ForwardingLog::Outcome::GivenUp,
                        ForwardingLog::Outcome::Skipped}));
}

// Lines of the first format have seven fields; nothing was retried then, so their errors were
// final.
TEST(ForwardingLog, LinesOfTheFirstFormatStillRead) {
    // Rows with a present outcome must parse to it; an error of the first format reads as GivenUp.
    // The std::nullopt rows must be rejected: an unknown outcome word, an unreadable time, six
    // fields (no trailing tab), twelve fields whose try is "zero", and a single field.
    const struct {
        QByteArray line;
        std::optional<ForwardingLog::Outcome> outcome;
    } cases[] = {
        {"2026/12/11 14:05:09\t101\t/r/a.tif\tプリンタで印刷\tPrnA\tok\t",
         ForwardingLog::Outcome::Ok},
        {"2026/12/11 14:05:09\t101\t/r/a.tif\tプリンタで印刷\tPrnA\terror\tprinter gone",
         ForwardingLog::Outcome::GivenUp},
        {"2026/12/11 14:05:09\t101\t/r/a.tif\tプリンタで印刷\tPrnA\tskipped\tno pages",
         ForwardingLog::Outcome::Skipped},
        {"2026/12/11 14:05:09\t101\t/r/a.tif\tプリンタで印刷\tPrnA\tfine\t", std::nullopt},
        {"yesterday\t101\t/r/a.tif\tプリンタで印刷\tPrnA\tok\t", std::nullopt},
        {"2026/12/11 14:05:09\t101\t/r/a.tif\tプリンタで印刷\tPrnA\tok", std::nullopt},
        {"2026/12/11 14:05:09\t101\t/r/a.tif\tP\tPrnA\tok\t\tzero\t\tk\tt\tf", std::nullopt},
        {"earlier line", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        const auto read = ForwardingLog::parse(c.line);
        ASSERT_EQ(read.has_value(), c.outcome.has_value());
        if (!read)
            continue;
        EXPECT_EQ(read->entry.outcome, *c.outcome);
        // Old lines carry no try or note column, so the parsed entry falls back to try 1 and no
        // note.
        EXPECT_EQ(read->entry.tryNumber, 1);
        EXPECT_EQ(read->entry.note, ForwardingLog::Note::None);
        EXPECT_EQ(read->entry.destination, QStringLiteral("PrnA"));
    }
}

// The time a line was written reads back as the same moment and the same wall-clock text, also
// in a zone whose clocks change, on the days they change.
TEST(ForwardingLog, WrittenTimeReadsBackInAZoneWithSummerTime) {
    // Without zone data, setting TZ to Europe/Berlin would not give summer time, so the test is
    // skipped instead.
    if (!QFile::exists(QStringLiteral("/usr/share/zoneinfo/Europe/Berlin")))
        GTEST_SKIP() << "no zone information for Europe/Berlin";
    TestEnvironment environment;
    environment.setVariable("TZ", QByteArray("Europe/Berlin"));
    // tzset makes the C library reread TZ, so local time conversions inside parse use Berlin
    // rules.
    tzset();
    const QString format = QStringLiteral("yyyy/MM/dd hh:mm:ss");
    // In spring, Berlin clocks jump from 02:00 to 03:00, so 01:59:59 and 03:00:00 are one second
    // apart. In autumn, 03:00 goes back to 02:00.
    const char* times[] = {
        "2027/01/15 09:30:00", "2027/07/01 23:59:59", // winter, summer
        "2027/03/28 01:59:59", "2027/03/28 03:00:00", // the spring change, either side
        "2027/03/28 12:00:00", "2027/10/31 01:30:00", "2027/10/31 04:00:00",
        "2027/10/31 23:00:00", // the autumn change, either side
    };
    for (const char* time : times) {
        SCOPED_TRACE(time);
        const QString text = QString::fromLatin1(time);
        const QByteArray line =
            (text + QStringLiteral("\t101\t/r/a.tif\tプリンタで印刷\tPrnA\tok\t")).toUtf8();
        const auto read = ForwardingLog::parse(line);
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->written.toString(format), text);
        // Comparing against QDateTime::fromString, which reads local time, checks that parse gives
        // the same instant and not just the same text.
        EXPECT_EQ(read->written.toMSecsSinceEpoch(),
                  QDateTime::fromString(text, format).toMSecsSinceEpoch());
    }
    // Unsets TZ and calls tzset again, so later tests see the zone they started with.
    environment.setVariable("TZ", std::nullopt);
    tzset();
}

// The second path lies under a plain file and cannot be written, yet the observer must still hear
// of both entries. It is told whether or not the line reached disk.
TEST(ForwardingLog, ObserverIsToldOfEveryEntryWrittenOrNot) {
    TestEnvironment environment;
    environment.writeFile(QStringLiteral("blocked"), "not a folder");
    for (const QString& path : {environment.root() + QStringLiteral("/f.log"),
                                environment.root() + QStringLiteral("/blocked/f.log")}) {
        SCOPED_TRACE(path.toStdString());
        ForwardingLog log(path, 1 << 20, [] { return kNow; });
        QStringList told;
        log.setObserver([&told](const ForwardingLog::Entry& e) { told << e.faxId; });
        log.append(entry(QStringLiteral("101")));
        log.append(entry(QStringLiteral("102"), ForwardingLog::Outcome::GivenUp, "gone"));
        EXPECT_EQ(told, (QStringList{"101", "102"}));
    }
}

// The default constructor uses defaultPath(). Appending keeps the unparsable "earlier line" rather
// than rewriting the file.
TEST(ForwardingLog, LivesInThePerUserDataDirectoryAndKeepsWhatWasThere) {
    TestEnvironment environment;
    const QString expected = environment.root() + QStringLiteral("/data/KmbRxTrans/forwarding.log");
    EXPECT_EQ(ForwardingLog::defaultPath(), expected);
    environment.writeFile(expected, "earlier line\n");

    ForwardingLog log;
    ASSERT_TRUE(log.append(entry(QStringLiteral("101"))));

    const QStringList lines = linesOf(contents(expected));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines.at(0), QStringLiteral("earlier line"));
    EXPECT_EQ(fieldsOf(lines.at(1)).value(1), QStringLiteral("101"));
}

TEST(ForwardingLog, FullLogIsSetAsideAndTheOlderOneReplaced) {
    TestEnvironment environment;
    const QString path = environment.root() + QStringLiteral("/f.log");
    // Measures one line's size with the same clock and fields. Fax IDs 100 to 107 all have three
    // digits, so every line here has this size.
    const qint64 lineBytes = [&] {
        ForwardingLog probe(environment.root() + QStringLiteral("/probe.log"), 1 << 20,
                            [] { return kNow; });
        probe.append(entry(QStringLiteral("100")));
        return qint64(contents(probe.path()).size());
    }();
    // Room for exactly three lines.
    ForwardingLog log(path, 3 * lineBytes, [] { return kNow; });
    auto faxIds = [](const QString& file) {
        QStringList ids;
        for (const QString& line : linesOf(contents(file)))
            ids << fieldsOf(line).value(1);
        return ids;
    };

    for (int id = 101; id <= 103; ++id)
        log.append(entry(QString::number(id)));
    EXPECT_EQ(faxIds(path), (QStringList{"101", "102", "103"}));
    EXPECT_FALSE(QFile::exists(log.rotatedPath()));

    log.append(entry(QStringLiteral("104")));
    EXPECT_EQ(faxIds(path), QStringList{"104"});
    EXPECT_EQ(faxIds(log.rotatedPath()), (QStringList{"101", "102", "103"}));

    for (int id = 105; id <= 107; ++id)
        log.append(entry(QString::number(id)));
    EXPECT_EQ(faxIds(path), QStringList{"107"});
    EXPECT_EQ(faxIds(log.rotatedPath()), (QStringList{"104", "105", "106"}));
}

// A 10-byte limit is smaller than any line. The first line still goes whole into the empty file,
// and the second append rotates it, so each file ends with one line.
TEST(ForwardingLog, LineLongerThanTheLimitIsStillWrittenWhole) {
    TestEnvironment environment;
    ForwardingLog log(environment.root() + QStringLiteral("/f.log"), 10, [] { return kNow; });
    ASSERT_TRUE(log.append(entry(QStringLiteral("101"))));
    ASSERT_TRUE(log.append(entry(QStringLiteral("102"))));

    EXPECT_EQ(fieldsOf(linesOf(contents(log.path())).value(0)).value(1), QStringLiteral("102"));
    EXPECT_EQ(fieldsOf(linesOf(contents(log.rotatedPath())).value(0)).value(1),
              QStringLiteral("101"));
}

// Neither path can be opened as a file, and append must return false for both instead of throwing.
TEST(ForwardingLog, LogThatCannotBeWrittenReportsItWithoutThrowing) {
    TestEnvironment environment;
    // A file where the log's folder should be, and a folder where the log file should be.
    environment.writeFile(QStringLiteral("blocked"), "not a folder");
    QDir(environment.root()).mkpath(QStringLiteral("folder.log"));
    const QString paths[] = {environment.root() + QStringLiteral("/blocked/f.log"),
                             environment.root() + QStringLiteral("/folder.log")};
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        ForwardingLog log(path, 1 << 20, [] { return kNow; });
        EXPECT_FALSE(log.append(entry(QStringLiteral("101"))));
    }
}

} // namespace
