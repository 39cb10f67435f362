#include "Main.h"

#include "IniFile.h"
#include "ItemList.h"
#include "PrivateProfile.h"
#include "VbValue.h"
#include "WindowsPaths.h"

#include <QDir>

#include <functional>

namespace Main {
namespace {

const QString kTitle = QStringLiteral("BellTitle");

QString checkedKey(int row) {
    return QStringLiteral("BellChecked%1").arg(row);
}
QString dataKey(int row) {
    return QStringLiteral("BellData%1").arg(row);
}
QString waitKey(int row) {
    return QStringLiteral("BellWait%1").arg(row);
}

bool isSlot(int slot) {
    return slot >= 0 && slot < kBellSlots;
}

QString titleOf(int slot) {
    return strReadBellInf(strBellSection(slot), kTitle);
}

// A check state stored by hand may be anything; one that no integer holds reads as unchecked.
int checkStateOf(const QString& text) {
    return VbValue::toInteger16(VbValue::numericValue(text)).value_or(0);
}

using EntryValues = std::array<QString, 1 + 3 * BellInf::kRows>; // in the order of bellKeys()

// The values of an entry as the editor saves it: empty ones delete their keys.
EntryValues storedValues(const BellInf& entry) {
    EntryValues values;
    values[0] = entry.strTitle;
    for (int row = 0; row < BellInf::kRows; ++row) {
        const BellRow& line = entry.rows[row];
        const double wait = VbValue::numericValue(line.strWait);
        values[1 + 3 * row] = line.iChecked != 0 ? QString::number(line.iChecked) : QString();
        values[2 + 3 * row] = line.strData;
        values[3 + 3 * row] = wait != 0 ? VbValue::decimalText(wait) : QString();
    }
    return values;
}

// "KmBell.inf" as one user action's change of it sees it: every read sees the change's own
// writes, and the whole change reaches the file in one replacement (PrivateProfile::update), so
// neither a program killed halfway nor a second user saving at the same moment leaves an entry
// half old and half new.
class BellFile {
public:
    explicit BellFile(PrivateProfile::Update& file) : file_(file) {}

    QString read(const QString& section, const QString& key) const {
        return file_.getString(section, key);
    }

    // The write rule: an empty value deletes the key, so the file never keeps "Key=".
    bool write(const QString& section, const QString& key, const QString& value) {
        return value.isEmpty() ? file_.deleteKey(section, key)
                               : file_.writeString(section, key, value);
    }

    bool remove(const QString& section, const QString& key) {
        return file_.deleteKey(section, key);
    }

    EntryValues valuesOf(int slot) const {
        EntryValues values;
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = read(strBellSection(slot), bellKeys()[i]);
        return values;
    }

    // Every key of the slot, in key order; a refused value stops nothing but makes it false.
    bool setValues(int slot, const EntryValues& values) {
        bool written = true;
        for (size_t i = 0; i < values.size(); ++i)
            written = write(strBellSection(slot), bellKeys()[i], values[i]) && written;
        return written;
    }

    bool erase(int slot) { return setValues(slot, EntryValues{}); }

    // The slot where a new entry meant for `slot` goes: that one, or the first free one after it
    // when another user's entry took it since the list was read; -1 when all are taken.
    int freeSlotFrom(int slot) const {
        while (slot < kBellSlots && !read(strBellSection(slot), kTitle).isEmpty())
            ++slot;
        return slot < kBellSlots ? slot : -1;
    }

    // Moves the entries down into slots 0..n-1, keeping their order. An entry the file cannot
    // hold again (bytes its encoding does not know) stays where it is, not half copied, and the
    // packing stops there: a duplicate can be deleted by hand, a lost entry cannot be brought
    // back.
    bool pack() {
        int dest = 0;
        for (int src = 0; src < kBellSlots; ++src) {
            if (read(strBellSection(src), kTitle).isEmpty())
                continue;
            if (src != dest) {
                const PrivateProfile::Update::Mark before = file_.mark();
                if (!setValues(dest, valuesOf(src))) {
                    file_.undo(before);
                    return false;
                }
                erase(src);
            }
            ++dest;
        }
        return true;
    }

private:
    PrivateProfile::Update& file_;
};

// Runs one user action's change of the file; a change that returns false writes nothing.
bool changeBellFile(const std::function<bool(BellFile&)>& change) {
    return PrivateProfile::update(strBellInfPath(), [&](PrivateProfile::Update& file) {
        BellFile bells(file);
        return change(bells);
    });
}

// Profile writes make no folders. The program's own folder is always there, but an
// installation's per-system folder may not have been made yet (an install without the
// package's scripts): make it, where this user may.
void makeProgramDirectory() {
    QDir().mkpath(WindowsPaths::programDirectory());
}

void fillTitles(ItemList& list, bool withTemplates) {
    list.clear();
    for (int slot = 0; slot < kBellSlots; ++slot) {
        const QString title = titleOf(slot);
        if (title.isEmpty() || (!withTemplates && bIsBellTemplate(title)))
            continue;
        list.addItem(title);
    }
}

} // namespace

const std::array<QString, 1 + 3 * BellInf::kRows>& bellKeys() {
    static const std::array<QString, 1 + 3 * BellInf::kRows> keys = [] {
        std::array<QString, 1 + 3 * BellInf::kRows> names;
        names[0] = kTitle;
        for (int row = 0; row < BellInf::kRows; ++row) {
            names[1 + 3 * row] = checkedKey(row);
            names[2 + 3 * row] = dataKey(row);
            names[3 + 3 * row] = waitKey(row);
        }
        return names;
    }();
    return keys;
}

QString strBellInfPath() {
    return WindowsPaths::programDirectory() + QStringLiteral("KmBell.inf");
}

QString strBellSection(int slot) {
    return QStringLiteral("Bell%1").arg(slot);
}

QString strReadBellInf(const QString& section, const QString& key) {
    return IniFile::strReadIni(strBellInfPath(), section, key);
}

bool bWriteBellInf(const QString& section, const QString& key, const QString& value) {
    if (!value.isEmpty())
        makeProgramDirectory();
    return changeBellFile([&](BellFile& file) { return file.write(section, key, value); });
}

bool bDeleteBellKey(const QString& section, const QString& key) {
    return changeBellFile([&](BellFile& file) { return file.remove(section, key); });
}

int iFindBellTitle(const QString& title) {
    for (int slot = 0; slot < kBellSlots; ++slot) {
        if (titleOf(slot) == title)
            return slot;
    }
    return -1;
}

bool bIsBellTemplate(const QString& title) {
    static const QString word = QStringLiteral("テンプレート");
    return title.left(6) == word || title.left(7) == QLatin1Char('(') + word ||
           title.left(7) == QStringLiteral("（") + word;
}

void SetBellTitleList(ItemList& list) {
    fillTitles(list, true);
}

void SetBellTitleListNoTemplate(ItemList& list) {
    fillTitles(list, false);
}

BellInf LoadBellEdit(int slot) {
    BellInf entry;
    if (!isSlot(slot))
        return entry;
    const QString section = strBellSection(slot);
    entry.strTitle = strReadBellInf(section, kTitle);
    for (int row = 0; row < BellInf::kRows; ++row) {
        BellRow& line = entry.rows[row];
        line.iChecked = checkStateOf(strReadBellInf(section, checkedKey(row)));
        line.strData = strReadBellInf(section, dataKey(row));
        line.strWait =
            VbValue::decimalText(VbValue::numericValue(strReadBellInf(section, waitKey(row))));
    }
    return entry;
}

// An entry is saved whole or not at all: a value the file cannot hold keeps every other value of
// the entry as it was too.
bool SaveBellEdit(int slot, const BellInf& entry) {
    // Slots past 99 are outside the store: nothing may ever be written there.
    if (!isSlot(slot))
        return false;
    makeProgramDirectory();
    return changeBellFile(
        [&](BellFile& file) { return file.setValues(slot, storedValues(entry)); });
}

bool SaveNewBellEdit(int slot, const BellInf& entry) {
    if (!isSlot(slot))
        return false;
    makeProgramDirectory();
    return changeBellFile([&](BellFile& file) {
        const int free = file.freeSlotFrom(slot);
        return free >= 0 && file.setValues(free, storedValues(entry));
    });
}

bool DeleteBellInf(int slot) {
    return changeBellFile([&](BellFile& file) { return file.erase(slot); });
}

bool PackBellInf() {
    return changeBellFile([](BellFile& file) {
        file.pack();
        return true; // the entries moved before one that could not be are kept
    });
}

bool DeleteAndPackBellInf(int slot) {
    return changeBellFile([&](BellFile& file) {
        file.erase(slot);
        file.pack();
        return true;
    });
}

bool CopyAndPackBellInf(int from, int to) {
    return changeBellFile([&](BellFile& file) {
        const int free = file.freeSlotFrom(to);
        if (free < 0 || !file.setValues(free, file.valuesOf(from)))
            return false;
        file.pack();
        return true;
    });
}

bool SwapBellInf(int first, int second) {
    return changeBellFile([&](BellFile& file) {
        const EntryValues firstValues = file.valuesOf(first);
        const EntryValues secondValues = file.valuesOf(second);
        const bool written = file.setValues(second, firstValues);
        return file.setValues(first, secondValues) && written;
    });
}

} // namespace Main
