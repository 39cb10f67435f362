/*
 * Builds the texts the destination dialog works with from the forwarding rules, and turns the
 * dialog's boxes back into a destination. Fax addresses are split and joined through PortEncoding.
 * The all-folders rule is visited before the folder rows, so lists and names come out in that
 * order.
 */
#include "RuleEditing.h"

#include "ItemList.h"
#include "PortEncoding.h"

namespace RuleEditing {

namespace {

const QString& kPortFax = PortEncoding::kPortNames[PortEncoding::PortFax];
const QString& kPortPager = PortEncoding::kPortNames[PortEncoding::PortPager];

// A pager rule matches only when its address equals the title exactly; the rule's switch is not
// looked at.
bool callsPager(const ForwardingRule& rule, const QString& title) {
    return rule.strPort == kPortPager && rule.strAdr == title;
}

void appendFaxNumber(ItemList& list, const ForwardingRule& rule) {
    // Rules of any other port, and fax addresses without a number part, add nothing to the list.
    if (rule.strPort != kPortFax)
        return;
    const QString number = PortEncoding::INS_strGetFaxNumber(rule.strAdr);
    if (!number.isEmpty())
        list.addItem(number);
}

} // namespace

QString dialogCaption(const QString& folder) {
    return QStringLiteral("｢") + folder + QStringLiteral("｣の転送先の設定");
}

void INS_SetFaxList(ItemList& LstObj, const ForwardingRuleStore& rules) {
    LstObj.clear();
    appendFaxNumber(LstObj, rules.allRule);
    for (const ReceiveFolderRow& row : rules.rows)
        appendFaxNumber(LstObj, row.rule);
}

QStringList rulesCallingPager(const ForwardingRuleStore& rules, const QString& title) {
    QStringList names;
    if (callsPager(rules.allRule, title))
        names.append(QStringLiteral("すべて"));
    for (const ReceiveFolderRow& row : rules.rows) {
        if (callsPager(row.rule, title))
            names.append(row.strFolder);
    }
    return names;
}

FaxBoxes faxBoxesFor(const QString& adr, int engineLevel) {
    const QString current = PortEncoding::INS_strConvOldAdr(adr);
    FaxBoxes boxes;
    boxes.number = PortEncoding::INS_strGetFaxNumber(current);
    if (engineLevel >= 2)
        boxes.route = PortEncoding::INS_strGetFaxRoute(current);
    return boxes;
}

QString registeredDestination(int type, const QString& address, const QString& route,
                              int engineLevel) {
    // A route is joined only for a fax type with a non-empty route at level 2 or above; otherwise
    // the address box's text is the destination unchanged.
    if (type == PortEncoding::PortFax && !route.isEmpty() && engineLevel >= 2)
        return address + PortEncoding::kRouteSeparator + route;
    return address;
}

} // namespace RuleEditing
