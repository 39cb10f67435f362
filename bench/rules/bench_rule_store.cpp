// Times storing the rule set with all 129 receive folders, every folder rule changed: what the
// program does each time reception waiting starts and when it ends. The baseline in the same
// run writes the same keys one by one, each in a replacement of its own (one flush to disk per
// key), as the store once did. Files live in a temporary folder on disk, as they do for users.
#include "Cp932.h"
#include "ForwardingRuleStore.h"
#include "IniFile.h"
#include "PortEncoding.h"
#include "SettingsStore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kFolders = ForwardingRuleStore::kMaxFolders;

void prepareSuite(const QString& windows) {
    QDir().mkpath(windows);
    QString text = QStringLiteral("[KMBLOG95-Recv]\r\nNumOfRecvFolder=%1\r\n\r\n[AGENT-Recv]\r\n")
                       .arg(kFolders);
    for (int i = 1; i <= kFolders; ++i)
        text += QStringLiteral("%1=%2,受信フォルダ%1\r\n").arg(i).arg(100 + i);
    text += QStringLiteral("\r\n[Monitor]\r\nAutoReceive=0\r\nRingCount=3\r\n");
    QFile file(windows + QStringLiteral("/KMB32.INI"));
    if (!file.open(QIODevice::WriteOnly) || file.write(Cp932::encode(text)) < 0)
        qFatal("cannot write the suite profile");
}

// Every row forwards to a number that differs from the last store's, so each key changes.
void changeRules(ForwardingRuleStore& store, const PortEncoding::PortTable& table, int round) {
    for (int i = 0; i < store.rows.size(); ++i) {
        store.rows[i].rule.strPort = table.g_astrPortName[PortEncoding::PortFax];
        store.rows[i].rule.strAdr = QStringLiteral("03%1%2＞ローカルモデム").arg(round).arg(i);
    }
    store.allRule.strAdr = QStringLiteral("04%1").arg(round);
}

// The store as it was written before: every settings key and every folder entry alone.
void storeKeyByKey(const ForwardingRuleStore& store, const PortEncoding::PortTable& table) {
    const QString app = RuleStore::kSettingsApplication;
    const QString section = RuleStore::kSettingsSection;
    const QStringList keys = {"AutoRun",     "AllTrans",   "FolderTRans", "AllTransPort",
                              "AllTransAdr", "FormLeft",   "FormTop",     "Form2Left",
                              "Form2Top",    "COL1Width",  "COL2Width",   "COL3Width",
                              "COL4Width",   "FaxManClose"};
    for (const QString& key : keys)
        SettingsStore::saveSetting(app, section, key,
                                   key == "AllTransAdr" ? store.allRule.strAdr : QString("0"));
    for (int i = 0; i < store.rows.size(); ++i)
        IniFile::bWriteIni(RuleStore::kSuiteProfile, QStringLiteral("AGENT-Recv"),
                           QString::number(i + 1), RuleStore::composeEntry(store.rows[i], table));
}

template <typename Store>
double medianMs(int rounds, ForwardingRuleStore& store, const PortEncoding::PortTable& table,
                Store storeIt) {
    static int round = 0;
    std::vector<double> times;
    for (int r = 0; r < rounds; ++r) {
        changeRules(store, table, ++round);
        QElapsedTimer timer;
        timer.start();
        storeIt(store, table);
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main() {
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/bench_rule_store-XXXXXX"));
    qputenv("WINEPREFIX", QFile::encodeName(dir.path() + QStringLiteral("/wine")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path() + QStringLiteral("/config")));
    QDir().mkpath(dir.path() + QStringLiteral("/config"));
    prepareSuite(dir.path() + QStringLiteral("/wine/drive_c/windows"));

    PortEncoding::PortTable table;
    PortEncoding::INS_InitPortList(table);
    ForwardingRuleStore store = RuleStore::read(table);
    if (store.rows.size() != kFolders)
        qFatal("expected %d folders, read %d", kFolders, int(store.rows.size()));

    constexpr int kRounds = 15;
    std::printf("storing the rule set with %d folder rules, all changed (median of %d):\n",
                kFolders, kRounds);
    for (int pass = 0; pass < 2; ++pass) {
        const double baseline = medianMs(kRounds, store, table, storeKeyByKey);
        const double now = medianMs(kRounds, store, table, RuleStore::write);
        std::printf("  key by key (baseline) %8.1f ms    RuleStore::write %8.1f ms    %.1fx\n",
                    baseline, now, baseline / now);
    }
    return 0;
}
