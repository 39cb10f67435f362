/*
 * Reads and writes the forwarding settings. The program's switches, form positions and column
 * widths go through SettingsStore, and the receive-folder rules are numbered keys of the suite's
 * private profile. read() turns each numbered entry into a ReceiveFolderRow through parseEntry and
 * marks absent keys and comma-less entries so that write() can give them back as they were.
 * write() rebuilds the entries with composeEntry under the same numbers. Both functions take a
 * PortTable, whose names and prefixes translate between a rule's port name and the prefix stored
 * in its entry.
 */
#include "ForwardingRuleStore.h"

#include "IniFile.h"
#include "PrivateProfile.h"
#include "SettingsStore.h"
#include "VbValue.h"

#include <limits>

namespace RuleStore {

namespace {

using PortEncoding::PortTable;

const QString& kNone = PortEncoding::kPortNames[PortEncoding::PortNone];
const QString kRuleSeparator = QStringLiteral("⇒");
const QString kFolderSection = QStringLiteral("AGENT-Recv");
// A value no profile line can hold, so a missing key can be told from an empty one.
const QString kMissing = QStringLiteral("\n");

QString setting(const QString& key, const QString& defaultValue = QString()) {
    return SettingsStore::getSetting(kSettingsApplication, kSettingsSection, key, defaultValue);
}

QString booleanText(bool on) {
    return on ? QStringLiteral("True") : QStringLiteral("False");
}

// Check states outside 0..2 (and numbers that do not fit 16 bits) read as off.
short checkState(const QString& text) {
    const auto value = VbValue::toInteger16(VbValue::numericValue(text));
    if (!value || *value < 0 || *value > 2)
        return 0;
    return *value;
}

float single(const QString& text) {
    return static_cast<float>(VbValue::numericValue(text));
}

// A single-precision value with the seven significant digits it holds ("1441.701", "900").
QString singleText(float value) {
    return QString::number(static_cast<double>(value), 'g', 7);
}

} // namespace

bool isStorablePosition(float twips) {
    // Only positions from 0 up to but not including 10000 twips are saved; a NaN fails both
    // comparisons.
    return twips >= 0 && twips < 10000;
}

ReceiveFolderRow parseEntry(const QString& entry, const PortTable& table) {
    ReceiveFolderRow row;
    // The fax ID is everything before the first comma, so the folder may itself contain commas.
    const int c = entry.indexOf(QLatin1Char(','));
    if (c < 0) {
        row.origin = ReceiveFolderRow::Origin::UnusableEntry;
        row.unusableText = entry;
        return row;
    }
    // The separator is searched for only after the comma, and it is one character long, so a + 1
    // starts the destination just past it.
    const int a = entry.indexOf(kRuleSeparator, c);
    QString rest;
    if (a >= 0) {
        row.strFolder = entry.mid(c + 1, a - c - 1);
        rest = entry.mid(a + 1);
    } else {
        row.strFolder = entry.mid(c + 1);
    }
    row.rule.strPort = kNone;
    row.rule.strAdr = rest;
    // When the destination's second character is '/', its first kPortPrefixLen characters are
    // taken as a port prefix. They are stripped even when no table prefix matches, and the port
    // then stays none. With the table from INS_InitPortList, 'P/...' gives the name in slot 2.
    if (rest.size() >= 2 && rest.at(1) == QLatin1Char('/')) {
        row.rule.strAdr = rest.mid(PortEncoding::kPortPrefixLen);
        const QString prefix = rest.left(PortEncoding::kPortPrefixLen);
        for (int j = 1; j <= 3; ++j) {
            if (prefix == table.g_astrPortPrefix[j]) {
                row.rule.strPort = table.g_astrPortName[j];
                break;
            }
        }
    }
    row.strFaxId = entry.left(c);
    return row;
}

QString composeEntry(const ReceiveFolderRow& row, const PortTable& table) {
    if (row.keepsEntryAsRead())
        return row.unusableText;
    QString s = row.strFaxId + QLatin1Char(',') + row.strFolder;
    const int index = PortEncoding::INS_varGetPortIndex(table, row.rule.strPort);
    // A row whose port is not one of the table's three named ports gets no separator, so its
    // address is not written.
    if (index != PortEncoding::PortNone)
        s += kRuleSeparator + table.g_astrPortPrefix[index] + row.rule.strAdr;
    return s;
}

ForwardingRuleStore read(const PortTable& table) {
    ForwardingRuleStore store;
    // Only the exact text 'True' turns these on, which is the form booleanText writes.
    store.autoWait = setting(QStringLiteral("AutoRun")) == QStringLiteral("True");
    store.allSwitch = checkState(setting(QStringLiteral("AllTrans")));
    store.folderSwitch = checkState(setting(QStringLiteral("FolderTRans")));
    store.allRule.strPort =
        PortEncoding::convertShortPortName(setting(QStringLiteral("AllTransPort"), kNone));
    // Route engine names in the address are turned into the names shown to the user.
    store.allRule.strAdr = PortEncoding::INS_strConvOldAdr(setting(QStringLiteral("AllTransAdr")));
    // The main form's position is rounded half-even to whole twips; the second form's position
    // keeps the fraction as read.
    store.formLeft = static_cast<float>(
        VbValue::roundHalfEven(VbValue::numericValue(setting(QStringLiteral("FormLeft")))));
    store.formTop = static_cast<float>(
        VbValue::roundHalfEven(VbValue::numericValue(setting(QStringLiteral("FormTop")))));
    store.form2Left = single(setting(QStringLiteral("Form2Left")));
    store.form2Top = single(setting(QStringLiteral("Form2Top")));
    store.closeManager = setting(QStringLiteral("FaxManClose")) == QStringLiteral("True");
    for (int i = 0; i < 4; ++i) {
        const float width = single(setting(QStringLiteral("COL%1Width").arg(i + 1)));
        // A width below 1 falls back to the default.
        store.columnWidths[i] = width < 1 ? ForwardingRuleStore::kDefaultColumnWidth : width;
    }

    const double count = VbValue::numericValue(
        QStringLiteral("0") + IniFile::strReadIni(kSuiteProfile, QStringLiteral("KMBLOG95-Recv"),
                                                  QStringLiteral("NumOfRecvFolder")));
    // The count is capped in double before the cast, so a huge value cannot overflow int. Anything
    // below 1 means no folders, and anything above kMaxFolders reads as kMaxFolders.
    const int n = count < 1 ? 0
                            : static_cast<int>(std::min<double>(VbValue::roundHalfEven(count),
                                                                ForwardingRuleStore::kMaxFolders));
    store.rows.reserve(n);
    for (int i = 0; i < n; ++i) {
        // Read whole: an entry cut at a read buffer's end would be written back cut, and a
        // destination cut short forwards to a wrong number or address.
        const QString entry =
            PrivateProfile::getString(kSuiteProfile, kFolderSection, QString::number(i + 1),
                                      kMissing, std::numeric_limits<int>::max());
        // An absent key becomes a placeholder row, so each row keeps the key number i + 1 it was
        // read from.
        if (entry == kMissing) {
            ReceiveFolderRow row;
            row.origin = ReceiveFolderRow::Origin::MissingEntry;
            store.rows.append(row);
        } else {
            store.rows.append(parseEntry(entry, table));
        }
    }
    return store;
}

// All keys of one file are stored together, in one replacement of the file: a store of 129
// folder rules is one flush to disk instead of one per key, and no reader ever sees half of it.
void write(const ForwardingRuleStore& store, const PortTable& table) {
    QList<std::pair<QString, QString>> settings{
        {QStringLiteral("AutoRun"), booleanText(store.autoWait)},
        {QStringLiteral("AllTrans"), QString::number(store.allSwitch)},
        {QStringLiteral("FolderTRans"), QString::number(store.folderSwitch)},
        {QStringLiteral("AllTransPort"), store.allRule.strPort},
        {QStringLiteral("AllTransAdr"), store.allRule.strAdr}};
    // A position outside isStorablePosition's range is left out of the saved keys, while the
    // second form's position is saved whatever its value.
    if (isStorablePosition(store.formLeft))
        settings.append({QStringLiteral("FormLeft"), singleText(store.formLeft)});
    if (isStorablePosition(store.formTop))
        settings.append({QStringLiteral("FormTop"), singleText(store.formTop)});
    settings.append({QStringLiteral("Form2Left"), singleText(store.form2Left)});
    settings.append({QStringLiteral("Form2Top"), singleText(store.form2Top)});
    for (int i = 0; i < 4; ++i)
        settings.append(
            {QStringLiteral("COL%1Width").arg(i + 1), singleText(store.columnWidths[i])});
    settings.append({QStringLiteral("FaxManClose"), booleanText(store.closeManager)});
    SettingsStore::saveSettings(kSettingsApplication, kSettingsSection, settings);

    QList<PrivateProfile::KeyEdit> entries;
    for (int i = 0; i < store.rows.size(); ++i) {
        const ReceiveFolderRow& row = store.rows.at(i);
        if (row.origin == ReceiveFolderRow::Origin::MissingEntry && row.keepsEntryAsRead())
            continue; // a key the suite never wrote stays absent
        entries.append({QString::number(i + 1), composeEntry(row, table)});
    }
    // An entry the file cannot hold is left as it was; the others are still stored.
    PrivateProfile::editKeys(kSuiteProfile, kFolderSection, entries);
}

bool INS_bCheckPortAvailable(const ForwardingRuleStore& store) {
    bool available = false;
    // allRule counts only with both an address and a real port, whereas a folder rule counts with
    // a real port alone, whatever its address.
    if (store.allRuleOn()) {
        available = !store.allRule.strAdr.isEmpty() && !store.allRule.strPort.isEmpty() &&
                    store.allRule.strPort != kNone;
    }
    // A usable folder rule makes the result true even when allRule is on but incomplete.
    if (store.folderRulesOn()) {
        for (const ReceiveFolderRow& row : store.rows) {
            if (!row.rule.strPort.isEmpty() && row.rule.strPort != kNone)
                available = true;
        }
    }
    return available;
}

} // namespace RuleStore
