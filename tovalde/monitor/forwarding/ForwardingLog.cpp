/*
 * Writes one tab-separated line per rule try to a size-limited log file, and reads such lines back
 * into entries. append goes through write, which stamps the time from the injected clock, makes
 * the folder, lets rotateBefore set a full file aside and then appends the whole line; the
 * observer is told afterwards. parse is the reverse: it accepts both the seven-field and the
 * twelve-field layouts and maps outcome and note texts back through outcomeText and noteText.
 */
#include "ForwardingLog.h"

#include "ForwardingDiagnostics.h"
#include "TabRecord.h"
#include "VbValue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <iterator>
#include <optional>

ForwardingLog::ForwardingLog(QString path, qint64 limitBytes, Now now)
    : path_(std::move(path)), limitBytes_(limitBytes), now_(std::move(now)) {}

QString ForwardingLog::defaultPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/KmbRxTrans/forwarding.log");
}

namespace {

// parse takes exactly 7 fields or at least 12, so a line with 8 to 11 fields is rejected.
constexpr int kFirstFormatFields = 7;
constexpr int kFields = 12;

// Every enumerator is listed so that parse can find the one whose text equals a field; their order
// does not matter.
const ForwardingLog::Outcome kOutcomes[] = {
    ForwardingLog::Outcome::Ok, ForwardingLog::Outcome::Skipped, ForwardingLog::Outcome::Error,
    ForwardingLog::Outcome::GivenUp};
const ForwardingLog::Note kNotes[] = {ForwardingLog::Note::None, ForwardingLog::Note::CaughtUp,
                                      ForwardingLog::Note::NotWaiting};

// "yyyy/MM/dd hh:mm:ss" as local time, or an invalid time. QDateTime::fromString would do, but
// it has the C library look up the zone for every line, reading the zone file each time, and
// the history reads a hundred thousand lines at once. The zone's offset is looked up once a day
// instead and the time kept with that offset: the same moment, shown the same. On a day the
// clocks change, every line is looked up.
QDateTime parseWrittenTime(const QString& text) {
    if (text.size() != 19)
        return QDateTime();
    // The separators sit at fixed positions: slashes at 4 and 7, a space at 10, colons at 13 and
    // 16, with digits between them.
    bool ok = text.at(4) == u'/' && text.at(7) == u'/' && text.at(10) == u' ' &&
              text.at(13) == u':' && text.at(16) == u':';
    const auto number = [&text, &ok](int from, int length) {
        int value = 0;
        for (int i = from; i < from + length; ++i) {
            const char16_t c = text.at(i).unicode();
            // Any non-digit clears ok; the value is still computed, but the check below throws it
            // away.
            ok = ok && c >= u'0' && c <= u'9';
            value = value * 10 + (c - u'0');
        }
        return value;
    };
    const QDate date(number(0, 4), number(5, 2), number(8, 2));
    const QTime time(number(11, 2), number(14, 2), number(17, 2));
    // QDate and QTime reject parts out of range, such as month 13 or minute 60, so a well-formed
    // but impossible time is invalid too.
    if (!ok || !date.isValid() || !time.isValid())
        return QDateTime();

    thread_local QDate offsetDate;
    thread_local std::optional<int> offsetSeconds;
    // The cache is per thread, so threads parsing at once do not share it. A clock change is
    // detected by comparing the offsets at 00:00 and 23:59:59 of the line's date.
    if (date != offsetDate) {
        offsetDate = date;
        const int morning = QDateTime(date, QTime(0, 0)).offsetFromUtc();
        const int evening = QDateTime(date, QTime(23, 59, 59)).offsetFromUtc();
        offsetSeconds = morning == evening ? std::optional<int>(morning) : std::nullopt;
    }
    if (!offsetSeconds)
        return QDateTime(date, time);
    return QDateTime(date, time, Qt::OffsetFromUTC, *offsetSeconds);
}

} // namespace

QString ForwardingLog::outcomeText(Outcome outcome) {
    switch (outcome) {
    case Outcome::Ok:
        return QStringLiteral("ok");
    case Outcome::Skipped:
        return QStringLiteral("skipped");
    case Outcome::Error:
        return QStringLiteral("error");
    case Outcome::GivenUp:
        return QStringLiteral("given-up");
    }
    return QString();
}

QString ForwardingLog::noteText(Note note) {
    switch (note) {
    case Note::None:
        return QString();
    case Note::CaughtUp:
        return QStringLiteral("caught-up");
    case Note::NotWaiting:
        return QStringLiteral("not-waiting");
    }
    return QString();
}

std::optional<ForwardingLog::Line> ForwardingLog::parse(const QByteArray& line) {
    const auto fields = TabRecord::decodeRecord(line);
    if (!fields || (fields->size() != kFirstFormatFields && fields->size() < kFields))
        return std::nullopt;
    Line result;
    result.written = parseWrittenTime(fields->at(0));
    Entry& entry = result.entry;
    entry.faxId = fields->at(1);
    entry.document = fields->at(2);
    entry.type = fields->at(3);
    entry.destination = fields->at(4);
    const auto outcome = std::find_if(std::begin(kOutcomes), std::end(kOutcomes),
                                      [&](Outcome o) { return outcomeText(o) == fields->at(5); });
    // A time that does not parse or an outcome text that matches no enumerator rejects the whole
    // line.
    if (!result.written.isValid() || outcome == std::end(kOutcomes))
        return std::nullopt;
    entry.outcome = *outcome;
    entry.reason = fields->at(6);
    if (fields->size() == kFirstFormatFields) {
        if (entry.outcome == Outcome::Error)
            entry.outcome = Outcome::GivenUp;
        return result;
    }
    bool ok = false;
    entry.tryNumber = fields->at(7).toInt(&ok);
    const auto note = std::find_if(std::begin(kNotes), std::end(kNotes),
                                   [&](Note n) { return noteText(n) == fields->at(8); });
    // The line is rejected when the try is not a number, is below 1, or its note text matches no
    // enumerator. An empty note field matches Note::None, whose text is empty.
    if (!ok || entry.tryNumber < 1 || note == std::end(kNotes))
        return std::nullopt;
    entry.note = *note;
    entry.receptionKey = fields->at(9);
    entry.receptionTime = fields->at(10);
    entry.folder = fields->at(11);
    return result;
}

bool ForwardingLog::append(const Entry& entry) {
    const bool written = write(entry);
    if (observer_)
        observer_(entry);
    return written;
}

bool ForwardingLog::write(const Entry& entry) {
    // The written time comes from now_ at the moment of writing, not from the entry.
    const QStringList fields{VbValue::formatDateTime(now_()),
                             entry.faxId,
                             entry.document,
                             entry.type,
                             entry.destination,
                             outcomeText(entry.outcome),
                             entry.reason,
                             QString::number(entry.tryNumber),
                             noteText(entry.note),
                             entry.receptionKey,
                             entry.receptionTime,
                             entry.folder};
    const QByteArray line = TabRecord::encodeRecord(fields);

    // The folder is made before anything else, so a first run without the data directory can still
    // log.
    if (!QDir().mkpath(QFileInfo(path_).absolutePath())) {
        qCWarning(lcForwarding) << "cannot make the folder of the forwarding log" << path_;
        return false;
    }
    // Rotation is judged on the size the file will have with this line. With the default limit of
    // 1048576 bytes, a 1048500-byte log and a 100-byte line make 1048600, so the log is set aside
    // first.
    rotateBefore(line.size());
    QFile file(path_);
    // One write of the whole line, so a line is never split by another writer.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append) || file.write(line) != line.size() ||
        !file.flush()) {
        qCWarning(lcForwarding) << "cannot write the forwarding log" << path_ << file.errorString();
        return false;
    }
    return true;
}

void ForwardingLog::rotateBefore(qint64 lineBytes) {
    const QFileInfo log(path_);
    const qint64 size = log.size();
    // A missing or empty file is never rotated, so a single line longer than the limit is still
    // written, into the fresh file.
    if (!log.isFile() || size == 0 || size + lineBytes <= limitBytes_)
        return;
    // The older set-aside file is removed first because QFile::rename does not replace an existing
    // file. If the rename still fails, the line goes on being appended to the full log.
    QFile::remove(rotatedPath());
    if (!QFile::rename(path_, rotatedPath()))
        qCWarning(lcForwarding) << "cannot set the full forwarding log aside as" << rotatedPath();
}
