#include "ForwardingLog.h"

#include "ForwardingDiagnostics.h"
#include "TabRecord.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <iterator>

ForwardingLog::ForwardingLog(QString path, qint64 limitBytes, Now now)
    : path_(std::move(path)), limitBytes_(limitBytes), now_(std::move(now)) {}

QString ForwardingLog::defaultPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/KmbRxTrans/forwarding.log");
}

namespace {

const QString kTimeFormat = QStringLiteral("yyyy/MM/dd hh:mm:ss");
constexpr int kFirstFormatFields = 7;
constexpr int kFields = 12;

const ForwardingLog::Outcome kOutcomes[] = {
    ForwardingLog::Outcome::Ok, ForwardingLog::Outcome::Skipped, ForwardingLog::Outcome::Error,
    ForwardingLog::Outcome::GivenUp};
const ForwardingLog::Note kNotes[] = {ForwardingLog::Note::None, ForwardingLog::Note::CaughtUp,
                                      ForwardingLog::Note::NotWaiting};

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
    result.written = QDateTime::fromString(fields->at(0), kTimeFormat);
    Entry& entry = result.entry;
    entry.faxId = fields->at(1);
    entry.document = fields->at(2);
    entry.type = fields->at(3);
    entry.destination = fields->at(4);
    const auto outcome = std::find_if(std::begin(kOutcomes), std::end(kOutcomes),
                                      [&](Outcome o) { return outcomeText(o) == fields->at(5); });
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
    if (!ok || entry.tryNumber < 1 || note == std::end(kNotes))
        return std::nullopt;
    entry.note = *note;
    entry.receptionKey = fields->at(9);
    entry.receptionTime = fields->at(10);
    entry.folder = fields->at(11);
    return result;
}

bool ForwardingLog::append(const Entry& entry) {
    const QStringList fields{now_().toString(kTimeFormat),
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

    if (!QDir().mkpath(QFileInfo(path_).absolutePath())) {
        qCWarning(lcForwarding) << "cannot make the folder of the forwarding log" << path_;
        return false;
    }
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
    if (!log.isFile() || size == 0 || size + lineBytes <= limitBytes_)
        return;
    QFile::remove(rotatedPath());
    if (!QFile::rename(path_, rotatedPath()))
        qCWarning(lcForwarding) << "cannot set the full forwarding log aside as" << rotatedPath();
}
