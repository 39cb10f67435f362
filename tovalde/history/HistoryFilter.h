#pragma once

#include "ForwardingLog.h"

#include <QSortFilterProxyModel>

#include <optional>

// The history's rows with one outcome, or all of them, in the history's order.
class HistoryFilter : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit HistoryFilter(QObject* parent = nullptr);

    // Nullopt shows every row.
    void setOutcome(std::optional<ForwardingLog::Outcome> outcome);
    std::optional<ForwardingLog::Outcome> outcome() const { return outcome_; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    std::optional<ForwardingLog::Outcome> outcome_;
};
