#pragma once

#include "ForwardingRuleStore.h"

#include <QString>

// A reception as forwarding keeps it: enough to carry out a rule for it long after the engine's
// selection has moved on, for a retry or for a rule run again by hand.
struct Reception {
    QString key;  // FaxEngine::EntryKey
    QString time; // as the engine gave it
    QString faxId;
    QString document;
};

// One rule of the rule set as it applies to a reception.
struct AppliedRule {
    static constexpr int kAllFolders = -1;

    int row = kAllFolders; // the folder row in profile order, or the all-folders rule
    QString folder;        // the receive folder's name; empty when no folder has the FAX ID
    ForwardingRule rule;

    // The rules of one reception told apart: the same rule in two rows is carried out twice.
    bool isSameRuleAs(const AppliedRule& other) const {
        return row == other.row && rule.strPort == other.rule.strPort &&
               rule.strAdr == other.rule.strAdr;
    }
};
