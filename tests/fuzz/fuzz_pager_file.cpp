// The pager registration file "KmBell.inf". Input: operation, 0x1F, slot (decimal), 0x1F, an
// entry (title and six rows of check state, data and wait, separated by 0x1E), 0x1F, the file's
// bytes. Operations: "s" saves the entry into the slot, "d" deletes the slot, "p" packs the
// entries, anything else saves the slot's own entry back into it.
//
// What must hold: a file that cannot be written stays byte-identical; otherwise the slot edited
// reads as it was saved (a saved entry as the editor would show it again) or, when the file cannot
// hold one of its values, wholly as before; every other slot reads as before, and packing keeps
// every entry and the order of the titles. Slots 0-7 only, so a run looks at every key it may
// change.
#include "Cp932.h"
#include "FuzzSupport.h"
#include "ItemList.h"
#include "Main.h"
#include "PrivateProfile.h"
#include "VbValue.h"

#include <algorithm>
#include <array>

namespace {

constexpr int kSlots = 8;

using Slots = std::array<BellInf, kSlots>;

bool sameEntry(const BellInf& a, const BellInf& b) {
    if (a.strTitle != b.strTitle)
        return false;
    for (int r = 0; r < BellInf::kRows; ++r) {
        if (a.rows[r].iChecked != b.rows[r].iChecked || a.rows[r].strData != b.rows[r].strData ||
            a.rows[r].strWait != b.rows[r].strWait)
            return false;
    }
    return true;
}

QString show(const BellInf& e) {
    QString out = QStringLiteral("title[%1]").arg(e.strTitle);
    for (const BellRow& r : e.rows)
        out += QStringLiteral(" [%1|%2|%3]").arg(r.iChecked).arg(r.strData, r.strWait);
    return out;
}

Slots readSlots() {
    Slots slots;
    for (int s = 0; s < kSlots; ++s)
        slots[size_t(s)] = Main::LoadBellEdit(s);
    return slots;
}

BellInf entryFrom(const QByteArray& bytes) {
    const QList<QByteArray> parts = bytes.split('\x1E');
    auto part = [&](qsizetype i) { return QString::fromUtf8(parts.value(i)); };
    BellInf entry;
    entry.strTitle = part(0);
    for (int r = 0; r < BellInf::kRows; ++r) {
        entry.rows[size_t(r)].iChecked = part(1 + 3 * r).toInt() % 3;
        entry.rows[size_t(r)].strData = part(2 + 3 * r);
        entry.rows[size_t(r)].strWait = part(3 + 3 * r);
    }
    return entry;
}

// Whether any edit of the file can be written: tried on a copy of it.
bool isWritable(const QByteArray& content) {
    const QString copy = Fuzz::ScratchWorld::instance().root() + QStringLiteral("/probe.inf");
    Fuzz::ScratchWorld::put(copy, content);
    return PrivateProfile::writeString(copy, QStringLiteral("Probe"), QStringLiteral("k"),
                                       QStringLiteral("v"));
}

// Every value of the entry can reach the file: no line break, NUL or text its encoding cannot
// hold.
bool isStorable(const BellInf& entry, const QByteArray& content) {
    const QString copy = Fuzz::ScratchWorld::instance().root() + QStringLiteral("/probe.inf");
    Fuzz::ScratchWorld::put(copy, content);
    auto fits = [&](const QString& value) {
        return value.isEmpty() || PrivateProfile::writeString(copy, QStringLiteral("Probe"),
                                                              QStringLiteral("k"), value);
    };
    bool storable = fits(entry.strTitle);
    for (const BellRow& r : entry.rows)
        storable = storable && fits(r.strData);
    return storable;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QList<QByteArray> parts = Fuzz::fields(data, size, 4);
    const QByteArray& operation = parts[0];
    const int slot = int(qBound<qint64>(0, parts[1].toLongLong(), qint64(kSlots - 1)));
    const QByteArray& original = parts[3];

    const QString file =
        Fuzz::ScratchWorld::instance().programDirectory() + QStringLiteral("/KmBell.inf");
    const bool writable = isWritable(original);
    const BellInf given = entryFrom(parts[2]);
    const bool storable = operation == "s" && isStorable(given, original);
    Fuzz::ScratchWorld::put(file, original);
    const Slots before = readSlots();
    StringItemList titlesBefore; // a hundred reads: only when packing
    if (operation == "p")
        Main::SetBellTitleList(titlesBefore);

    Slots expected = before;
    if (operation == "s") {
        Main::SaveBellEdit(slot, given);
        // What the editor shows for what it saved: the wait as a number, text in the forms the
        // code page holds (a WAVE DASH comes back as a FULLWIDTH TILDE).
        BellInf shown = given;
        shown.strTitle = Cp932::decode(Cp932::encode(given.strTitle));
        for (BellRow& r : shown.rows) {
            r.strData = Cp932::decode(Cp932::encode(r.strData));
            r.strWait = VbValue::decimalText(VbValue::numericValue(r.strWait));
        }
        if (storable)
            expected[size_t(slot)] = shown;
    } else if (operation == "d") {
        Main::DeleteBellInf(slot);
        BellInf empty; // as a free slot reads: nothing but the waits shown as 0
        for (BellRow& r : empty.rows)
            r.strWait = QStringLiteral("0");
        expected[size_t(slot)] = empty;
    } else if (operation == "p") {
        Main::PackBellInf();
    } else {
        Main::SaveBellEdit(slot, before[size_t(slot)]);
    }

    const QByteArray after = Fuzz::ScratchWorld::content(file);
    if (!writable) {
        FUZZ_CHECK(after == original, QStringLiteral("a file that cannot be written changed"));
        return 0;
    }
    const Slots now = readSlots();
    if (operation == "p") {
        // An entry the file cannot hold again (bytes that are no CP932) is not moved: packing
        // stops there on purpose.
        if (!std::all_of(before.begin(), before.end(),
                         [&](const BellInf& e) { return isStorable(e, original); }))
            return 0;
        StringItemList titlesAfter;
        Main::SetBellTitleList(titlesAfter);
        FUZZ_CHECK(titlesAfter.items == titlesBefore.items, titlesBefore.items.join('|') +
                                                                QStringLiteral(" -> ") +
                                                                titlesAfter.items.join('|'));
        int next = 0;
        for (int s = 0; s < kSlots; ++s) {
            if (before[size_t(s)].strTitle.isEmpty())
                continue;
            FUZZ_CHECK(sameEntry(now[size_t(next)], before[size_t(s)]),
                       QStringLiteral("slot %1 packed into %2: %3 -> %4")
                           .arg(s)
                           .arg(next)
                           .arg(show(before[size_t(s)]), show(now[size_t(next)])));
            ++next;
        }
        return 0;
    }
    for (int s = 0; s < kSlots; ++s)
        FUZZ_CHECK(sameEntry(now[size_t(s)], expected[size_t(s)]),
                   QStringLiteral("slot %1: expected %2, reads %3")
                       .arg(s)
                       .arg(show(expected[size_t(s)]), show(now[size_t(s)])));
    return 0;
}
