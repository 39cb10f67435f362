// Profile files: any file content, any section, key and value. Input: operation ("d" deletes,
// anything else writes), 0x1F, section, 0x1F, key, 0x1F, value, 0x1F, the file's bytes.
//
// What must hold: a refused edit leaves the file byte-identical; an accepted one reads back as
// written, changes the read of no other key, keeps every other line and the file's encoding, and
// repeating it changes nothing.
#include "FuzzSupport.h"
#include "PrivateProfile.h"
#include "ProfileFuzzText.h"

#include <limits>

namespace {

// A default no value read from the file is expected to equal, so an absent key can be told apart
// from an empty value.
const QString kAbsent = QStringLiteral("\x01absent\x01");

QString read(const QString& file, const QString& section, const QString& key) {
    // The largest size keeps long values from being cut short.
    return PrivateProfile::getString(file, section, key, kAbsent, std::numeric_limits<int>::max());
}

QString describe(const QString& what, const QByteArray& before, const QByteArray& after) {
    return what + QStringLiteral("\n  before: ") + QString::fromLatin1(before.toHex(' ')) +
           QStringLiteral("\n  after:  ") + QString::fromLatin1(after.toHex(' '));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QList<QByteArray> parts = Fuzz::fields(data, size, 5);
    const bool deleting = parts[0] == "d";
    const QString section = QString::fromUtf8(parts[1]);
    const QString key = QString::fromUtf8(parts[2]);
    const QString value = QString::fromUtf8(parts[3]);
    const QByteArray& original = parts[4];

    const QString file = Fuzz::ScratchWorld::instance().windowsDirectory() + "/KMB32.INI";
    // Each input starts from its own bytes, so nothing from the previous input's file carries
    // over.
    Fuzz::ScratchWorld::put(file, original);

    // Names and their reads are taken before the edit, as the baseline for the later checks.
    const auto names = ProfileFuzzText::namesIn(original);
    QList<QString> readsBefore;
    for (const auto& name : names)
        readsBefore.append(read(file, name.section, name.key));

    // Kept as a lambda so the same edit can be repeated at the end.
    auto edit = [&] {
        return deleting ? PrivateProfile::deleteKey(file, section, key)
                        : PrivateProfile::writeString(file, section, key, value);
    };
    const bool accepted = edit();
    const QByteArray after = Fuzz::ScratchWorld::content(file);
    if (!accepted) {
        FUZZ_CHECK(after == original,
                   describe(QStringLiteral("a refused edit changed the file"), original, after));
        return 0;
    }

    if (deleting)
        FUZZ_CHECK(read(file, section, key) == kAbsent,
                   describe(QStringLiteral("a deleted key still reads"), original, after));
    else
        FUZZ_CHECK(
            read(file, section, key) == value,
            describe(QStringLiteral("the value written does not read back"), original, after));

    // Names that may denote the edited section and key are skipped, since those reads may change.
    for (qsizetype i = 0; i < names.size(); ++i) {
        const auto& name = names[i];
        if (ProfileFuzzText::sameName(name.section, section) &&
            ProfileFuzzText::sameName(name.key, key))
            continue;
        FUZZ_CHECK(read(file, name.section, name.key) == readsBefore[i],
                   describe(QStringLiteral("the edit changed [%1] %2").arg(name.section, name.key),
                            original, after));
    }

    // An empty original is exempt: writing into it may add a mark.
    FUZZ_CHECK(ProfileFuzzText::encodingMark(after) == ProfileFuzzText::encodingMark(original) ||
                   original.isEmpty(),
               describe(QStringLiteral("the edit changed the file's encoding"), original, after));
    // Lines mentioning the key are not required to survive, in any section, because
    // keepsLinesExcept skips them all.
    FUZZ_CHECK(ProfileFuzzText::keepsLinesExcept(original, after, key),
               describe(QStringLiteral("the edit lost a line of another key"), original, after));

    // The repeat must be accepted and must leave the bytes exactly as the first edit left them.
    FUZZ_CHECK(edit(), describe(QStringLiteral("the same edit was refused the second time"),
                                original, after));
    FUZZ_CHECK(Fuzz::ScratchWorld::content(file) == after,
               describe(QStringLiteral("repeating the edit changed the file"), original, after));
    return 0;
}
