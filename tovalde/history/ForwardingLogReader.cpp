#include "ForwardingLogReader.h"

#include <QFile>

namespace {

// A file is told apart from the one before it by how it begins: its first line carries the
// time, the FAX ID and the document of the first try it logged.
constexpr qint64 kHeadBytes = 256;

QByteArray headOf(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.read(kHeadBytes) : QByteArray();
}

} // namespace

ForwardingLogReader::ForwardingLogReader(QString path) : path_(std::move(path)) {}

void ForwardingLogReader::startFresh() {
    offset_ = 0;
    head_.clear();
    partial_.clear();
}

bool ForwardingLogReader::isFileBeingRead(const QString& file) const {
    const QByteArray head = headOf(file);
    return !head_.isEmpty() && head.startsWith(head_);
}

QVector<ForwardingLog::Line> ForwardingLogReader::readNew() {
    QVector<ForwardingLog::Line> lines;
    const QString rotated = ForwardingLog::rotatedPathOf(path_);
    if (!started_) {
        started_ = true;
        readRest(rotated, lines);
        startFresh();
    } else if (!isFileBeingRead(path_) && !head_.isEmpty()) {
        // The log was set aside since the last call: its rest comes first.
        if (isFileBeingRead(rotated))
            readRest(rotated, lines);
        startFresh();
    } else if (QFile(path_).size() < offset_) {
        startFresh(); // emptied in place: whatever it holds now is new
    }
    readRest(path_, lines);
    return lines;
}

void ForwardingLogReader::readRest(const QString& file, QVector<ForwardingLog::Line>& lines) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly) || !f.seek(offset_))
        return;
    QByteArray data = partial_ + f.readAll();
    offset_ = f.pos();
    if (head_.size() < kHeadBytes && offset_ > head_.size()) {
        f.seek(0);
        head_ = f.read(kHeadBytes);
    }
    const qsizetype end = data.lastIndexOf('\n');
    partial_ = data.mid(end + 1);
    data.truncate(end + 1);
    lines.reserve(lines.size() + data.count('\n'));
    qsizetype from = 0;
    while (from < data.size()) {
        const qsizetype to = data.indexOf('\n', from);
        if (auto line = ForwardingLog::parse(data.mid(from, to - from)))
            lines.append(std::move(*line));
        from = to + 1;
    }
}
