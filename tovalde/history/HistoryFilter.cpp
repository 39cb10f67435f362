/*
 * Narrows the history model to rows with one chosen outcome, keeping the source order.
 */
#include "HistoryFilter.h"

#include "ForwardingHistory.h"

HistoryFilter::HistoryFilter(QObject* parent) : QSortFilterProxyModel(parent) {}

void HistoryFilter::setOutcome(std::optional<ForwardingLog::Outcome> outcome) {
    outcome_ = outcome;
    // Re-runs filterAcceptsRow on every row; without it the view keeps the old choice.
    invalidateFilter();
}

bool HistoryFilter::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    // With no outcome chosen, every row passes. Otherwise column 0's OutcomeRole is compared as an
    // int with the enum's value.
    if (!outcome_)
        return true;
    const QModelIndex index = sourceModel()->index(sourceRow, 0, sourceParent);
    return index.data(ForwardingHistory::OutcomeRole).toInt() == int(*outcome_);
}
