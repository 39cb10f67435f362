/*
 * Keeps forwarding's durable state in memory and moves it to and from a RecordStore as one block
 * of TabRecord lines. FileRecordStore keeps that block in a file it replaces under a folder lock.
 * ForwardingRecord holds the reception marks, the waiting flag, the rules done per unfinished
 * reception and the pending retries sorted by due time. load parses what the store holds, and save
 * serializes everything and hands it over in one call. serialize reuses cached "known" lines while
 * the marks' revision matches them, and finishReception extends that cache by one line rather than
 * dropping it.
 */
#include "ForwardingRecord.h"

#include "FileReplacement.h"
#include "ForwardingDiagnostics.h"
#include "TabRecord.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

namespace {

const QString kFormat = QStringLiteral("KmbRxTrans forwarding record");
const QString kVersion = QStringLiteral("1");

std::optional<qint64> number(const QString& text) {
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

QStringList ruleFields(const AppliedRule& rule) {
    return {QString::number(rule.row), rule.rule.strPort, rule.rule.strAdr};
}

std::optional<AppliedRule> ruleOf(const QStringList& fields, int at, bool withFolder) {
    // A retry line's rule starts at field 7 with a folder, so it needs fields 7 to 10 and a line
    // of 11 fields. A done line's rule starts at field 2 without a folder and needs 5 fields.
    const int needed = at + (withFolder ? 4 : 3);
    if (fields.size() < needed)
        return std::nullopt;
    const auto row = number(fields.at(at));
    // A row that is not a number, or lies outside kAllFolders to kMaxFolders minus one, drops the
    // rule.
    if (!row || *row < AppliedRule::kAllFolders || *row >= ForwardingRuleStore::kMaxFolders)
        return std::nullopt;
    AppliedRule rule;
    rule.row = int(*row);
    int next = at + 1;
    if (withFolder)
        rule.folder = fields.at(next++);
    rule.rule = {fields.at(next), fields.at(next + 1)};
    return rule;
}

} // namespace

QString FileRecordStore::defaultPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/KmbRxTrans/forwarding.state");
}

FileRecordStore::FileRecordStore(QString path) : path_(std::move(path)) {}

QByteArray FileRecordStore::load() {
    QFile file(path_);
    // A missing or unreadable file reads as empty, which load takes as no record at all.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

bool FileRecordStore::save(const QByteArray& bytes, QString* error) {
    const QString folder = QFileInfo(path_).absolutePath();
    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("cannot make %1").arg(folder);
        return false;
    }
    // The folder lock is held only for the replacement and is released when lock goes out of
    // scope.
    const FileReplacement::FolderLock lock(folder);
    return FileReplacement::replace(path_, bytes, error);
}

ForwardingRecord::ForwardingRecord(RecordStore& store) : store_(store) {}

void ForwardingRecord::load() {
    const QByteArray bytes = store_.load();
    // Empty bytes mean nothing was stored, and the defaults stay as they are.
    if (bytes.isEmpty() || parse(bytes))
        return;
    qCWarning(lcForwarding) << "the forwarding record cannot be read; forwarding starts afresh";
    // parse may already have set waiting_ and added done rules and retries before it met a bad
    // line, so everything it could have touched is reset.
    marks_.restore(std::nullopt, {}, {});
    waiting_ = false;
    done_.clear();
    retries_.clear();
}

bool ForwardingRecord::save() {
    QString error;
    if (store_.save(serialize(), &error))
        return true;
    qCWarning(lcForwarding) << "cannot store the forwarding record:" << error;
    return false;
}

void ForwardingRecord::startAfresh(qint64 horizon) {
    // Pending retries are kept; only the marks and the rules done are cleared.
    marks_.restart(horizon);
    done_.clear();
}

bool ForwardingRecord::isRuleDone(const QString& receptionKey, const AppliedRule& rule) const {
    const auto it = done_.constFind(receptionKey);
    return it != done_.constEnd() &&
           std::any_of(it->begin(), it->end(),
                       [&](const AppliedRule& doneRule) { return doneRule.isSameRuleAs(rule); });
}

void ForwardingRecord::markRuleDone(const QString& receptionKey, const AppliedRule& rule) {
    // A rule that isSameRuleAs one already done for this key is not added again, so each rule
    // appears once per reception.
    if (!isRuleDone(receptionKey, rule))
        done_[receptionKey].append(rule);
}

void ForwardingRecord::finishReception(const QString& key, std::optional<qint64> time) {
    // The done rules are dropped even without a time; only a reception with a time becomes known.
    done_.remove(key);
    if (!time)
        return;
    // One line can be appended only if the cache matched the marks before this change and the key
    // was not known yet; the cache then takes the marks' new revision. Otherwise it is left for
    // serialize to judge.
    const bool linesCurrent =
        knownLinesRevision_ == marks_.knownRevision() && !marks_.known().contains(key);
    marks_.addKnown(key, *time);
    if (linesCurrent) {
        knownLines_ += knownLine(key, *time);
        knownLinesRevision_ = marks_.knownRevision();
    }
}

QByteArray ForwardingRecord::knownLine(const QString& key, qint64 time) const {
    return TabRecord::encodeRecord({QStringLiteral("known"), QString::number(time), key});
}

void ForwardingRecord::addRetry(const PendingRetry& retry) {
    // Kept in due order, a retry due at the same moment behind the ones before it.
    const auto at =
        std::upper_bound(retries_.begin(), retries_.end(), retry.due,
                         [](qint64 due, const PendingRetry& pending) { return due < pending.due; });
    retries_.insert(at, retry);
}

std::optional<PendingRetry> ForwardingRecord::takeDueRetry(qint64 now) {
    // Only the first retry is looked at, as the list is in due order; a retry due exactly at now
    // is taken.
    if (retries_.isEmpty() || retries_.first().due > now)
        return std::nullopt;
    return retries_.takeFirst();
}

QByteArray ForwardingRecord::serialize() const {
    QByteArray out = TabRecord::encodeRecord({kFormat, kVersion});
    out += TabRecord::encodeRecord(
        {QStringLiteral("waiting"), waiting_ ? QStringLiteral("1") : QStringLiteral("0")});
    if (const auto horizon = marks_.horizon())
        out += TabRecord::encodeRecord({QStringLiteral("horizon"), QString::number(*horizon)});
    out +=
        TabRecord::encodeRecord({QStringLiteral("position"), QString::number(marks_.position.count),
                                 marks_.position.firstKey, marks_.position.lastKey});
    // The cache is rebuilt from the marks whenever its revision differs, which includes the first
    // serialize, when no revision is cached yet.
    if (knownLinesRevision_ != marks_.knownRevision()) {
        knownLines_.clear();
        for (auto it = marks_.known().begin(); it != marks_.known().end(); ++it)
            knownLines_ += knownLine(it.key(), it.value());
        knownLinesRevision_ = marks_.knownRevision();
    }
    out += knownLines_;
    // QHash iteration order is unspecified, so the done lines may come out in a different order
    // from one save to the next.
    for (auto it = done_.begin(); it != done_.end(); ++it) {
        for (const AppliedRule& rule : it.value())
            out += TabRecord::encodeRecord(QStringList{QStringLiteral("done"), it.key()} +
                                           ruleFields(rule));
    }
    for (const PendingRetry& retry : retries_) {
        const Reception& r = retry.reception;
        out += TabRecord::encodeRecord(
            {QStringLiteral("retry"), QString::number(retry.due), QString::number(retry.tryNumber),
             r.key, r.time, r.faxId, r.document, QString::number(retry.rule.row), retry.rule.folder,
             retry.rule.rule.strPort, retry.rule.rule.strAdr});
    }
    return out;
}

bool ForwardingRecord::parse(const QByteArray& bytes) {
    const QList<QByteArray> lines = bytes.split('\n');
    // split returns at least one element, so first() exists even for empty bytes, and that line
    // then has to pass the format check.
    const auto header = TabRecord::decodeRecord(lines.first());
    if (!header || header->value(0) != kFormat || header->value(1) != kVersion)
        return false;
    std::optional<qint64> horizon;
    QHash<QString, qint64> known;
    ReceptionMarks::Position position;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // Empty lines, including the one after the final line break, are skipped.
        if (lines.at(i).isEmpty())
            continue;
        const auto fields = TabRecord::decodeRecord(lines.at(i));
        // A line that does not decode fails the whole record, unlike a line of an unknown kind.
        if (!fields)
            return false;
        // A kind of line this version does not know is passed over, so a record stays readable
        // by the version before the one that wrote it.
        const QString kind = fields->value(0);
        if (kind == QLatin1String("waiting")) {
            waiting_ = fields->value(1) == QLatin1String("1");
        } else if (kind == QLatin1String("horizon")) {
            horizon = number(fields->value(1));
        } else if (kind == QLatin1String("position") && fields->size() >= 4) {
            // A count that is not a number is read as 0.
            position = {int(number(fields->at(1)).value_or(0)), fields->at(2), fields->at(3)};
        } else if (kind == QLatin1String("known") && fields->size() >= 3) {
            // A known or done line whose numbers do not parse is dropped on its own without
            // failing the record.
            if (const auto time = number(fields->at(1)))
                known.insert(fields->at(2), *time);
        } else if (kind == QLatin1String("done")) {
            if (const auto rule = ruleOf(*fields, 2, false))
                done_[fields->at(1)].append(*rule);
        } else if (kind == QLatin1String("retry") && fields->size() >= 11) {
            const auto due = number(fields->at(1));
            const auto tryNumber = number(fields->at(2));
            const auto rule = ruleOf(*fields, 7, true);
            // Going through addRetry puts the retries back in due order, whatever order the file
            // holds them in.
            if (due && tryNumber && rule)
                addRetry({*due,
                          int(*tryNumber),
                          {fields->at(3), fields->at(4), fields->at(5), fields->at(6)},
                          *rule});
        }
    }
    // The marks are restored only after every line has been read, while waiting_, done_ and
    // retries_ were filled line by line.
    marks_.restore(horizon, std::move(known), std::move(position));
    return true;
}
