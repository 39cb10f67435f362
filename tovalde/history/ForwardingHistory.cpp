/*
 * Turns forwarding-log lines into a table model in which each rule carried out for a reception is
 * one row. take() folds a line into the row of its rule, or into a new row. append() reports the
 * change to views as a model reset on the first reading, and as inserts, moves and data changes
 * afterwards. Rows keep fixed ids in rows_, while order_ holds the ids by their last log line,
 * oldest first, and view row n is the entry n places from the end of order_. Not-waiting
 * receptions are linked by reception key to rules run for them later, so they can show as
 * forwarded afterwards.
 */
#include "ForwardingHistory.h"

#include "VbValue.h"

#include <QBrush>
#include <QColor>

#include <algorithm>
#include <numeric>

namespace {

using LogOutcome = ForwardingLog::Outcome;
using Note = ForwardingLog::Note;

// A rule that failed for good stands out; one that waits for its next try less so.
const QColor kFailedBackground(255, 214, 214);
const QColor kFailedText(160, 0, 0);
const QColor kPendingBackground(255, 243, 196);

// Note::None gives an empty string, which reasonText treats as no note.
QString noteText(Note note) {
    switch (note) {
    case Note::CaughtUp:
        return QStringLiteral("前回の終了後に受信し、受信待機の再開時に転送");
    case Note::NotWaiting:
        return QStringLiteral("受信待機中ではなかったため転送していません");
    case Note::None:
        break;
    }
    return QString();
}

} // namespace

ForwardingHistory::ForwardingHistory(QObject* parent) : QAbstractTableModel(parent) {}

QString ForwardingHistory::outcomeName(LogOutcome outcome) {
    switch (outcome) {
    case LogOutcome::Ok:
        return QStringLiteral("成功");
    case LogOutcome::Error:
        return QStringLiteral("再試行待ち");
    case LogOutcome::GivenUp:
        return QStringLiteral("失敗");
    case LogOutcome::Skipped:
        return QStringLiteral("対象外");
    }
    return QString();
}

// The fields are joined with U+001F, so folder "a" with type "bc" and folder "ab" with type "c"
// give different keys.
QString ForwardingHistory::ruleOf(const ForwardingLog::Entry& entry) {
    // A line without a type is no rule, so it always gets a row of its own.
    if (entry.type.isEmpty())
        return QString();
    // Lines of the first format name no reception key; the document tells receptions apart.
    const QString& reception = entry.receptionKey.isEmpty() ? entry.document : entry.receptionKey;
    const QChar separator(0x1f);
    return reception + separator + entry.folder + separator + entry.type + separator +
           entry.destination;
}

// Finds the rule's row or opens a new one, records the replaced try, stores this line, then
// updates the not-waiting links by reception key.
ForwardingHistory::Taken ForwardingHistory::take(ForwardingLog::Line&& line) {
    const ForwardingLog::Entry& entry = line.entry;
    Taken taken;
    const QString rule = ruleOf(entry);
    if (!rule.isEmpty()) {
        // A try numbered no higher than the row's last is the same rule carried out anew (the
        // rule repeated after a kill, or two rules alike): a row of its own.
        const auto found = rowOfRule_.constFind(rule);
        // For example, a row last at try 2 takes a line with try 3, while a line with try 1 or 2
        // opens a new row, and rowOfRule_ then points to that new row.
        if (found != rowOfRule_.cend() && rows_.at(*found).entry.tryNumber < entry.tryNumber)
            taken.id = *found;
    }
    if (taken.id < 0) {
        taken.id = int(rows_.size());
        taken.isNew = true;
        rows_.append(Row{});
        // lastLine_ grows together with rows_, so both stay indexed by the same id.
        lastLine_.append(0);
        if (!rule.isEmpty())
            rowOfRule_.insert(rule, taken.id);
    }
    Row& row = rows_[taken.id];
    if (!taken.isNew) {
        // The try being replaced is kept as text, for example "2回目 <time> 再試行待ち：<reason>".
        row.earlierTries.append(
            QStringLiteral("%1回目 %2 %3")
                .arg(row.entry.tryNumber)
                .arg(VbValue::formatDateTime(row.written), outcomeName(row.entry.outcome)) +
            (row.entry.reason.isEmpty() ? QString() : QStringLiteral("：") + row.entry.reason));
    }
    row.written = line.written;
    row.entry = std::move(line.entry);
    // lines_ counts every line taken, so each later line gets a higher place, and that place
    // decides the order.
    lastLine_[taken.id] = lines_++;

    const QString& key = row.entry.receptionKey;
    if (key.isEmpty())
        return taken;
    // A not-waiting line without a type is the reception itself, and it is marked at once if a
    // rule already ran for its key.
    if (row.entry.note == Note::NotWaiting && row.entry.type.isEmpty()) {
        notWaitingRowOfKey_.insert(key, taken.id);
        row.forwardedLater = forwardedKeys_.contains(key);
    } else if (!row.entry.type.isEmpty() && !forwardedKeys_.contains(key)) {
        forwardedKeys_.insert(key);
        const auto notWaiting = notWaitingRowOfKey_.constFind(key);
        if (notWaiting != notWaitingRowOfKey_.cend()) {
            rows_[*notWaiting].forwardedLater = true;
            taken.forwardedRow = *notWaiting;
        }
    }
    return taken;
}

void ForwardingHistory::append(QVector<ForwardingLog::Line> lines) {
    if (lines.isEmpty())
        return;
    rows_.reserve(rows_.size() + lines.size());
    lastLine_.reserve(rows_.capacity());
    if (order_.isEmpty()) {
        // The first reading, usually the whole log: the rows are ordered once at the end.
        beginResetModel();
        rowOfRule_.reserve(lines.size());
        forwardedKeys_.reserve(lines.size());
        for (ForwardingLog::Line& line : lines)
            take(std::move(line));
        order_.resize(rows_.size());
        std::iota(order_.begin(), order_.end(), 0);
        // The sort is by last line, so a row retried late sits near the end of order_, which is
        // the top of the view.
        std::sort(order_.begin(), order_.end(),
                  [this](int a, int b) { return lastLine_.at(a) < lastLine_.at(b); });
        endResetModel();
        return;
    }
    for (ForwardingLog::Line& line : lines) {
        const Taken taken = take(std::move(line));
        if (taken.isNew) {
            // An id appended to order_ becomes view row 0, so the row is inserted at 0.
            beginInsertRows(QModelIndex(), 0, 0);
            order_.append(taken.id);
            endInsertRows();
        } else {
            const int at = int(order_.lastIndexOf(taken.id));
            // The view row is the size minus one minus the position. For example, with 5 ids and
            // the id at position 2, the row is 5 - 1 - 2 = 2. Row 0 is already on top and needs no
            // move.
            const int row = int(order_.size()) - 1 - at;
            if (row > 0) {
                beginMoveRows(QModelIndex(), row, row, QModelIndex(), 0);
                order_.remove(at);
                order_.append(taken.id);
                endMoveRows();
            }
            // The row's values changed whether or not it moved, and rowChanged looks up its new
            // position.
            rowChanged(taken.id);
        }
        // The not-waiting row now shows as forwarded later. It is refreshed after any move, so its
        // position is read anew.
        if (taken.forwardedRow >= 0)
            rowChanged(taken.forwardedRow);
    }
}

// Maps an id to its view row with the same reversal rowAt uses.
void ForwardingHistory::rowChanged(int id) {
    const int row = int(order_.size()) - 1 - int(order_.lastIndexOf(id));
    Q_EMIT dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

// View row 0 is the last id in order_.
const ForwardingHistory::Row& ForwardingHistory::rowAt(int row) const {
    return rows_.at(order_.at(order_.size() - 1 - row));
}

bool ForwardingHistory::canResend(const Row& row) {
    const ForwardingLog::Entry& e = row.entry;
    // Only a given-up try that names a type, a destination and a document qualifies.
    return e.outcome == LogOutcome::GivenUp && !e.type.isEmpty() && !e.destination.isEmpty() &&
           !e.document.isEmpty();
}

bool ForwardingHistory::canForward(const Row& row) {
    const ForwardingLog::Entry& e = row.entry;
    // Once forwardedLater is set, the reception is no longer offered.
    return e.note == Note::NotWaiting && e.type.isEmpty() && !e.receptionKey.isEmpty() &&
           !e.document.isEmpty() && !row.forwardedLater;
}

int ForwardingHistory::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(order_.size());
}

int ForwardingHistory::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

// For example, CaughtUp with reason X gives the note, "：" and X, and no note gives the reason
// alone. A not-waiting row shows only its note, with "（後から転送しました）" added once forwarded.
QString ForwardingHistory::reasonText(const Row& row) const {
    QString note = noteText(row.entry.note);
    if (row.forwardedLater)
        note += QStringLiteral("（後から転送しました）");
    if (note.isEmpty() || row.entry.reason.isEmpty() || row.entry.note == Note::NotWaiting)
        return note.isEmpty() ? row.entry.reason : note;
    return note + QStringLiteral("：") + row.entry.reason;
}

QVariant ForwardingHistory::data(const QModelIndex& index, int role) const {
    // Rows past the end give nothing.
    if (!index.isValid() || index.row() >= rowCount())
        return QVariant();
    const Row& row = rowAt(index.row());
    const ForwardingLog::Entry& e = row.entry;
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case Time:
            return VbValue::formatDateTime(row.written);
        case FaxId:
            return e.faxId;
        case Folder:
            return e.folder;
        case Type:
            return e.type;
        case Destination:
            return e.destination;
        case Outcome:
            return outcomeName(e.outcome);
        case Reason:
            return reasonText(row);
        case Try:
            return e.tryNumber;
        default:
            return QVariant();
        }
    case Qt::ToolTipRole:
        // Earlier tries show only as the try column's tooltip, one per line, oldest first.
        if (index.column() == Try && !row.earlierTries.isEmpty())
            return row.earlierTries.join(QLatin1Char('\n'));
        return QVariant();
    case Qt::TextAlignmentRole:
        if (index.column() == Try)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant();
    case Qt::BackgroundRole:
        // The colour follows the last try's outcome in every column of the row.
        if (e.outcome == LogOutcome::GivenUp)
            return QBrush(kFailedBackground);
        if (e.outcome == LogOutcome::Error)
            return QBrush(kPendingBackground);
        return QVariant();
    case Qt::ForegroundRole:
        if (e.outcome == LogOutcome::GivenUp)
            return QBrush(kFailedText);
        return QVariant();
    case OutcomeRole:
        return int(e.outcome);
    default:
        return QVariant();
    }
}

QVariant ForwardingHistory::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    // The captions are indexed by Column.
    static const QString kCaptions[ColumnCount] = {
        QStringLiteral("日時"), QStringLiteral("FAX ID"), QStringLiteral("受信フォルダ"),
        QStringLiteral("種別"), QStringLiteral("転送先"), QStringLiteral("結果"),
        QStringLiteral("理由"), QStringLiteral("回数")};
    return section >= 0 && section < ColumnCount ? kCaptions[section] : QVariant();
}
