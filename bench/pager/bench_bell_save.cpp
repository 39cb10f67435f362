// Times the pager list's changes of "KmBell.inf" as they are made now, one replacement of the
// file each, against the baseline in the same run that writes the same keys one by one, each in
// a replacement of its own (one flush to disk per key), as the entry editor and the list once
// did: saving a full entry into a file of 100, and deleting the first of N entries, which packs
// the N - 1 after it. Files live in a temporary folder on disk, as they do for users.
#include "Cp932.h"
#include "IniFile.h"
#include "Main.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

void writeBellFile(int entries) {
    QString text;
    for (int slot = 0; slot < entries; ++slot) {
        text += QStringLiteral("[Bell%1]\r\nBellTitle=事務所の呼出し%1\r\n").arg(slot);
        for (int row = 0; row < BellInf::kRows; ++row)
            text += QStringLiteral("BellChecked%1=1\r\nBellData%1=0312345678%1#\r\n"
                                   "BellWait%1=3\r\n")
                        .arg(row);
    }
    QFile file(Main::strBellInfPath());
    if (!file.open(QIODevice::WriteOnly) || file.write(Cp932::encode(text)) < 0)
        qFatal("cannot write the pager file");
}

BellInf entry(int round) {
    BellInf inf;
    inf.strTitle = QStringLiteral("夜間の呼出し%1").arg(round);
    for (int row = 0; row < BellInf::kRows; ++row)
        inf.rows[size_t(row)] = {1, QStringLiteral("09%1%2#").arg(round).arg(row),
                                 QString::number(row + 1)};
    return inf;
}

// The entry's keys written alone, in the order the editor writes them.
void saveKeyByKey(int slot, const BellInf& inf) {
    const QString section = Main::strBellSection(slot);
    const QString file = Main::strBellInfPath();
    IniFile::bWriteIni(file, section, QStringLiteral("BellTitle"), inf.strTitle);
    for (int row = 0; row < BellInf::kRows; ++row) {
        IniFile::bWriteIni(file, section, QStringLiteral("BellChecked%1").arg(row), "1");
        IniFile::bWriteIni(file, section, QStringLiteral("BellData%1").arg(row),
                           inf.rows[size_t(row)].strData);
        IniFile::bWriteIni(file, section, QStringLiteral("BellWait%1").arg(row),
                           inf.rows[size_t(row)].strWait);
    }
}

// Deleting slot 0 and packing, every key read and written alone.
void deleteFirstKeyByKey() {
    const QString file = Main::strBellInfPath();
    for (const QString& key : Main::bellKeys())
        IniFile::bDeleteIniKey(file, Main::strBellSection(0), key);
    for (int src = 1; src < Main::kBellSlots; ++src) {
        const QString from = Main::strBellSection(src);
        if (IniFile::strReadIni(file, from, QStringLiteral("BellTitle")).isEmpty())
            break;
        for (const QString& key : Main::bellKeys()) {
            const QString value = IniFile::strReadIni(file, from, key);
            if (value.isEmpty())
                IniFile::bDeleteIniKey(file, Main::strBellSection(src - 1), key);
            else
                IniFile::bWriteIni(file, Main::strBellSection(src - 1), key, value);
        }
        for (const QString& key : Main::bellKeys())
            IniFile::bDeleteIniKey(file, from, key);
    }
}

double medianMs(int rounds, const std::function<void()>& prepare,
                const std::function<void(int)>& change) {
    std::vector<double> times;
    for (int r = 0; r < rounds; ++r) {
        prepare();
        QElapsedTimer timer;
        timer.start();
        change(r);
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void compare(const char* what, int rounds, const std::function<void()>& prepare,
             const std::function<void(int)>& baseline, const std::function<void(int)>& now) {
    const double before = medianMs(rounds, prepare, baseline);
    const double after = medianMs(rounds, prepare, now);
    std::printf("  %-34s key by key (baseline) %8.1f ms    now %7.1f ms    %5.1fx\n", what, before,
                after, before / after);
}

} // namespace

int main() {
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/bench_bell_save-XXXXXX"));
    qputenv("TOVALDE_PROGRAM_DIR", QFile::encodeName(dir.path()));

    std::printf("pager entries (median of the rounds):\n");
    compare(
        "save a full entry (100 entries)", 15, [] { writeBellFile(100); },
        [](int r) { saveKeyByKey(50, entry(r)); }, [](int r) { Main::SaveBellEdit(50, entry(r)); });
    compare(
        "delete the first of 10", 5, [] { writeBellFile(10); }, [](int) { deleteFirstKeyByKey(); },
        [](int) { Main::DeleteAndPackBellInf(0); });
    const double full = medianMs(
        5, [] { writeBellFile(100); }, [](int) { Main::DeleteAndPackBellInf(0); });
    std::printf("  %-34s now %7.1f ms\n", "delete the first of 100", full);
    return 0;
}
