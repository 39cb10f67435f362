// Folder rule entries and fax destinations. Input: an "AGENT-Recv" entry, 0x1F, a destination
// (both UTF-8).
//
// What must hold: an entry is written back as it was read unless its rule part is unusable (then
// only that part goes); what is written reads back as the same row; splitting a destination at
// its route separator loses nothing, and renaming old routes changes neither the number nor the
// route the engine is given.
#include "ForwardingRuleStore.h"
#include "FuzzSupport.h"
#include "PortEncoding.h"

namespace {

const QString kRuleSeparator = QStringLiteral("⇒");

QString show(const ReceiveFolderRow& row) {
    return QStringLiteral("id[%1] folder[%2] type[%3] destination[%4]")
        .arg(row.strFaxId, row.strFolder, row.rule.strPort, row.rule.strAdr);
}

// A row without forwarding may hold the rest of an unusable rule part as its destination; it is
// never stored, so only a forwarding row's destination must come back.
bool sameRow(const ReceiveFolderRow& a, const ReceiveFolderRow& b) {
    const bool forwards = a.rule.strPort != PortEncoding::kPortNames[PortEncoding::PortNone];
    return a.strFaxId == b.strFaxId && a.strFolder == b.strFolder &&
           a.rule.strPort == b.rule.strPort && (!forwards || a.rule.strAdr == b.rule.strAdr);
}

void checkEntry(const QString& entry, const PortEncoding::PortTable& table) {
    const ReceiveFolderRow row = RuleStore::parseEntry(entry, table);
    const QString written = RuleStore::composeEntry(row, table);
    const int comma = entry.indexOf(QLatin1Char(','));
    if (comma < 0) {
        FUZZ_CHECK(written == entry, QStringLiteral("an unusable entry changed: ") + entry);
        return;
    }
    FUZZ_CHECK(!row.strFaxId.contains(QLatin1Char(',')) && !row.strFolder.contains(kRuleSeparator),
               show(row));
    const int arrow = entry.indexOf(kRuleSeparator, comma);
    const bool usableRule = row.rule.strPort != PortEncoding::kPortNames[PortEncoding::PortNone];
    const QString expected = arrow < 0 || usableRule ? entry : entry.left(arrow);
    FUZZ_CHECK(written == expected, entry + QStringLiteral(" -> ") + written);
    const ReceiveFolderRow again = RuleStore::parseEntry(written, table);
    FUZZ_CHECK(sameRow(again, row), show(row) + QStringLiteral(" / ") + show(again));
}

void checkDestination(const QString& adr) {
    const QString number = PortEncoding::INS_strGetFaxNumber(adr);
    const QString route = PortEncoding::INS_strGetFaxRoute(adr);
    if (number.size() != adr.size())
        FUZZ_CHECK(number.size() + 1 + route.size() == adr.size() && adr.startsWith(number) &&
                       adr.endsWith(route),
                   adr + QStringLiteral(" -> ") + number + QStringLiteral(" | ") + route);
    else
        FUZZ_CHECK(number == adr && route.isEmpty(), adr);

    const QString converted = PortEncoding::INS_strConvOldAdr(adr);
    FUZZ_CHECK(PortEncoding::INS_strConvOldAdr(converted) == converted, adr);
    FUZZ_CHECK(PortEncoding::INS_strGetFaxNumber(converted) == number,
               adr + QStringLiteral(" -> ") + converted);
    FUZZ_CHECK(PortEncoding::INS_strGetFaxRoute_Exec(converted) ==
                   PortEncoding::INS_strGetFaxRoute_Exec(adr),
               adr + QStringLiteral(" -> ") + converted);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const PortEncoding::PortTable table = [] {
        PortEncoding::PortTable t;
        PortEncoding::INS_InitPortList(t);
        return t;
    }();
    const QList<QByteArray> parts = Fuzz::fields(data, size, 2);
    checkEntry(QString::fromUtf8(parts[0]), table);
    checkDestination(QString::fromUtf8(parts[1]));
    return 0;
}
