#pragma once

#include "ForwardingLog.h"

#include <QAbstractTableModel>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <QVector>

// The forwarding log as the history window shows it: one row per rule carried out for a
// reception, newest first. A rule's later tries (its retries, or sending it again by hand) are
// the same row, which shows the last try and moves to the top; the tries before it are the try
// number's tooltip. Lines that are no rule (a reception logged while the program was not
// waiting, a log entry that could not be read) are rows of their own.
class ForwardingHistory : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Time, FaxId, Folder, Type, Destination, Outcome, Reason, Try, ColumnCount };
    // The outcome of the row's last try, as ForwardingLog::Outcome.
    static constexpr int OutcomeRole = Qt::UserRole + 1;

    struct Row {
        QDateTime written; // of the last try
        ForwardingLog::Entry entry;
        QStringList earlierTries;
        bool forwardedLater = false; // logged while not waiting, forwarded by hand since
    };

    explicit ForwardingHistory(QObject* parent = nullptr);

    // Lines read from the log, oldest first, in the order the log holds them.
    void append(QVector<ForwardingLog::Line> lines);

    // Row `row` as shown, 0 being the newest.
    const Row& rowAt(int row) const;

    // A rule that failed for good can be carried out again.
    static bool canResend(const Row& row);
    // A reception that no rule forwarded because it was logged while the program was not
    // waiting can be forwarded by today's rules, once.
    static bool canForward(const Row& row);

    // The outcomes as the window names them.
    static QString outcomeName(ForwardingLog::Outcome outcome);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    // Where a line went: the id of its row, whether the row is new, and the id of a not-waiting
    // row it changed (-1 for none).
    struct Taken {
        int id = -1;
        bool isNew = false;
        int forwardedRow = -1;
    };

    // The rule a line is a try of; empty for a line that is no rule.
    static QString ruleOf(const ForwardingLog::Entry& entry);
    // Applies a line to the rows without telling any view.
    Taken take(ForwardingLog::Line&& line);
    void rowChanged(int id);
    QString reasonText(const Row& row) const;

    QVector<Row> rows_;        // by id, which never changes
    QVector<qint64> lastLine_; // by id: the place of the row's last line in the log
    QVector<int> order_;       // ids, oldest last line first; the view shows them the other way
    qint64 lines_ = 0;
    QHash<QString, int> rowOfRule_;          // rule -> id of the row its last try is in
    QHash<QString, int> notWaitingRowOfKey_; // reception key -> id of its not-waiting row
    QSet<QString> forwardedKeys_;            // receptions some rule was carried out for
};
