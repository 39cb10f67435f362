/*
 * Exercises the bell-entry store KmBell.inf through Main: raw key reads and writes, packing slots,
 * title search, template recognition, the editor's save and load, and whether each command
 * replaces the file whole or not at all. Helpers write the file as hand-edited CP932 text with
 * CRLF lines, pull one section's raw "key=value" lines back out in file order, and gather title
 * lists through StringItemList. Each test first creates a TestEnvironment, whose program directory
 * is where Main is expected to find the file. FileReplacements counts how often the file is
 * replaced.
 */
#include "Cp932.h"
#include "FileReplacements.h"
#include "GTestQtText.h"
#include "IniFile.h"
#include "ItemList.h"
#include "Main.h"
#include "TestEnvironment.h"

#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

namespace {

// Writes KmBell.inf as a person would by hand: CP932 text, CRLF lines.
void writeBellFile(const TestEnvironment& env, const QString& text) {
    // The fixture text is written with plain LF breaks; turning them into CRLF before encoding
    // makes it match what Main writes and lets keysIn split on CRLF.
    QString crlf = text;
    crlf.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    env.writeFile(env.programDirectory() + "/KmBell.inf", Cp932::encode(crlf));
}

// Goes through the same section-name mapping Main uses, so a slot number becomes a section name
// without the test spelling it out.
QString readKey(int slot, const QString& key) {
    return Main::strReadBellInf(Main::strBellSection(slot), key);
}

// Every key a slot holds, including stray ones, as "key=value" in file order.
QStringList keysIn(const QByteArray& file, int slot) {
    // Decoded text is split on CRLF with empty lines dropped. Any line opening with '[' switches
    // sections, and every other line inside the wanted section is kept as written, so stray keys
    // and empty values show up. The header must match whole, ignoring case: for slot 1, "[Bell10]"
    // does not match but "[bell1]" does. Example:
    // "[Bell1]\r\nBellTitle=二\r\n[Bell2]\r\nBellData4=x\r\n" with slot 1 gives {"BellTitle=二"}.
    const QString text = Cp932::decode(file);
    QStringList keys;
    bool inside = false;
    for (QString line : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        if (line.startsWith(QLatin1Char('[')))
            inside = line.compare(QStringLiteral("[Bell%1]").arg(slot), Qt::CaseInsensitive) == 0;
        else if (inside)
            keys << line;
    }
    return keys;
}

// Reads the file fresh on each call, so results reflect the bytes on disk.
QStringList keysOf(const TestEnvironment& env, int slot) {
    return keysIn(env.readFile(env.programDirectory() + "/KmBell.inf"), slot);
}

// The list starts with an item that no expected result contains, so every check also proves the
// Set functions clear the list before filling it.
QStringList titles(bool withTemplates) {
    StringItemList list;
    list.addItem(QStringLiteral("left over"));
    if (withTemplates)
        Main::SetBellTitleList(list);
    else
        Main::SetBellTitleListNoTemplate(list);
    return list.items;
}

// Only the title is set; rows keep BellRow's default values.
BellInf entry(const QString& title) {
    BellInf inf;
    inf.strTitle = title;
    return inf;
}

} // namespace

// In a fresh environment the written bytes must be exactly one header and one key, CP932-encoded
// with CRLF endings.
TEST(BellFile, FileLivesInTheProgramDirectory) {
    TestEnvironment env;
    EXPECT_EQ(Main::strBellInfPath(), env.programDirectory() + "/KmBell.inf");
    EXPECT_TRUE(Main::bWriteBellInf("Bell0", "BellTitle", QStringLiteral("会社")));
    EXPECT_EQ(env.readFile(env.programDirectory() + "/KmBell.inf"),
              Cp932::encode(QStringLiteral("[Bell0]\r\nBellTitle=会社\r\n")));
}

// The program directory is pointed at a folder that does not exist yet. A delete of an absent key
// must still succeed without creating it, while a save creates it, as the entry loading back
// shows.
TEST(BellFile, AFolderForTheFileThatIsNotThereYetIsMade) {
    TestEnvironment env;
    const QString folder = env.root() + QStringLiteral("/var/lib/tovalde");
    env.setVariable("TOVALDE_PROGRAM_DIR", folder.toUtf8());
    EXPECT_TRUE(Main::bDeleteBellKey("Bell0", "BellTitle"));
    EXPECT_FALSE(QFileInfo::exists(folder)) << "nothing to delete makes nothing";
    Main::SaveBellEdit(0, entry(QStringLiteral("会社")));
    EXPECT_EQ(Main::LoadBellEdit(0).strTitle, QStringLiteral("会社"));
}

// Writing empty text removes BellData1 entirely, and deleting BellWait1, whose value is already
// empty, removes its line, so only the title line is left.
TEST(BellFile, WritingEmptyTextDeletesTheKeyInsteadOfLeavingItEmpty) {
    TestEnvironment env;
    writeBellFile(env, "[Bell0]\nBellTitle=A\nBellData1=123\nBellWait1=\n");
    EXPECT_TRUE(Main::bWriteBellInf("Bell0", "BellData1", QString()));
    EXPECT_TRUE(Main::bDeleteBellKey("Bell0", "BellWait1"));
    EXPECT_EQ(keysOf(env, 0), QStringList{"BellTitle=A"});
    EXPECT_EQ(Main::strReadBellInf("Bell0", "BellData1"), QString());
}

// Slot 2 holds a stray key but no title, so it counts as free; the entries in slots 3 and 7 must
// shift down to 2 and 3 with every key, in their original order.
TEST(BellFile, PackClosesGapsMovingEveryKeyAndLeavingTheOldSectionEmpty) {
    TestEnvironment env;
    writeBellFile(env, "[Bell0]\nBellTitle=一\n"
                       "[Bell1]\nBellTitle=二\n"
                       "[Bell2]\nBellData4=stray\n"
                       "[Bell3]\nBellTitle=三\nBellChecked0=1\nBellData0=0312345678\nBellWait0=3\n"
                       "BellChecked5=2\nBellData5=*2#\n"
                       "[Bell7]\nBellTitle=四\nBellData1=99\n");
    // The title list already skips untitled slots before packing, so packing leaves it unchanged.
    EXPECT_EQ(titles(true), (QStringList{"一", "二", "三", "四"}));

    Main::PackBellInf();

    EXPECT_EQ(titles(true), (QStringList{"一", "二", "三", "四"}));
    // Slot 2's stray BellData4 is gone: the moved section replaces what the free slot held.
    EXPECT_EQ(keysOf(env, 2), (QStringList{"BellTitle=三", "BellChecked0=1", "BellData0=0312345678",
                                           "BellWait0=3", "BellChecked5=2", "BellData5=*2#"}));
    EXPECT_EQ(keysOf(env, 3), (QStringList{"BellTitle=四", "BellData1=99"}));
    // Slot 7 ends with no keys; keysOf returns empty whether or not the header remains.
    EXPECT_TRUE(keysOf(env, 7).isEmpty());
    // No slot past the packed entries, up to kBellSlots, may still carry a title.
    for (int slot = 4; slot < Main::kBellSlots; ++slot)
        EXPECT_EQ(readKey(slot, "BellTitle"), QString()) << slot;
}

// An empty BellTitle still makes slot 1 free. As no later entry exists to move into it, its lines
// are left exactly as they were.
TEST(BellFile, StrayKeysOfAFreeSlotStayWhenNothingMovesIn) {
    TestEnvironment env;
    writeBellFile(env, "[Bell0]\nBellTitle=A\n[Bell1]\nBellTitle=\nBellData2=5\n");
    Main::PackBellInf();
    EXPECT_EQ(keysOf(env, 1), (QStringList{"BellTitle=", "BellData2=5"}));
    EXPECT_EQ(titles(true), QStringList{"A"});
}

// Slot 100 is never found while slot 99 is. An empty title matches slot 0 because slot 0 has no
// title key, which reads as empty. Duplicates resolve to the lowest slot, and the compare is
// sensitive to case and spaces.
TEST(BellFile, FindByTitleIsExactAndReturnsTheLowestSlot) {
    TestEnvironment env;
    writeBellFile(env, "[Bell2]\nBellTitle=営業\n[Bell5]\nBellTitle=営業\n[Bell9]\nBellTitle=Abc\n"
                       "[Bell99]\nBellTitle=最後\n[Bell100]\nBellTitle=外\n");
    const struct {
        QString title;
        int slot;
    } cases[] = {
        {"営業", 2}, {"Abc", 9}, {"abc", -1}, {"Abc ", -1}, {"最後", 99}, {"外", -1}, {"", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Main::iFindBellTitle(c.title), c.slot) << c.title.toStdString();
}

// Needs no file, since the check is on the text alone. Only a title beginning with the full word,
// bare or inside ASCII or full-width round brackets, counts; a leading space, square brackets, a
// shortened word, half-width kana or the word later in the title do not.
TEST(BellFile, TemplatesAreRecognisedByTheirFirstCharactersOnly) {
    const struct {
        QString title;
        bool isTemplate;
    } cases[] = {
        {"テンプレート", true},
        {"テンプレート携帯", true},
        {"(テンプレート)ポケベル", true},
        {"（テンプレート）", true},
        {"テンプ", false},
        {" テンプレート", false},
        {"（ テンプレート", false},
        {"［テンプレート］", false},
        {"ﾃﾝﾌﾟﾚｰﾄ", false},
        {"携帯テンプレート", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Main::bIsBellTemplate(c.title), c.isTemplate) << c.title.toStdString();
}

// Slot 3 is absent, and slot 5 holds only the shortened word, which is not a template, so the
// template-free list keeps it and drops slots 0 and 2.
TEST(BellFile, DestinationListLeavesTemplatesOutButKeepsSlotOrder) {
    TestEnvironment env;
    writeBellFile(env, "[Bell0]\nBellTitle=テンプレート\n[Bell1]\nBellTitle=携帯\n"
                       "[Bell2]\nBellTitle=(テンプレート)例\n[Bell4]\nBellTitle=ポケベル\n"
                       "[Bell5]\nBellTitle=テンプ\n");
    EXPECT_EQ(titles(true),
              (QStringList{"テンプレート", "携帯", "(テンプレート)例", "ポケベル", "テンプ"}));
    EXPECT_EQ(titles(false), (QStringList{"携帯", "ポケベル", "テンプ"}));
}

// A save writes a check key only for a non-zero state, a data key only for non-empty data, and a
// wait key only when the wait reads as a non-zero number. An unchecked row still keeps its data
// and wait.
TEST(BellFile, SaveWritesOnlyWhatCarriesAValue) {
    TestEnvironment env;
    BellInf inf = entry(QStringLiteral("携帯"));
    inf.rows[0] = {1, "0,0312345678", "3"};
    inf.rows[1] = {0, "123", "5"};  // unchecked: data and wait stay as entered
    inf.rows[2] = {1, "", ""};      // empty wait: no key
    inf.rows[3] = {1, "4", "0"};    // zero wait: no key
    inf.rows[4] = {2, "*#", "2.5"}; // grey state kept as it is
    inf.rows[5] = {0, "", "abc"};   // no number at all: no key
    Main::SaveBellEdit(0, inf);
    EXPECT_EQ(
        keysOf(env, 0),
        (QStringList{"BellTitle=携帯", "BellChecked0=1", "BellData0=0,0312345678", "BellWait0=3",
                     "BellData1=123", "BellWait1=5", "BellChecked2=1", "BellChecked3=1",
                     "BellData3=4", "BellChecked4=2", "BellData4=*#", "BellWait4=2.5"}));

    // On load a missing check reads as 0, missing data as empty and a missing wait as "0", so rows
    // 2 and 5 come back with wait "0".
    const BellInf back = Main::LoadBellEdit(0);
    EXPECT_EQ(back.strTitle, QStringLiteral("携帯"));
    const BellRow expected[] = {
        {1, "0,0312345678", "3"}, {0, "123", "5"}, {1, "", "0"}, {1, "4", "0"},
        {2, "*#", "2.5"},         {0, "", "0"}};
    for (int row = 0; row < BellInf::kRows; ++row) {
        EXPECT_EQ(back.rows[row].iChecked, expected[row].iChecked) << row;
        EXPECT_EQ(back.rows[row].strData, expected[row].strData) << row;
        EXPECT_EQ(back.rows[row].strWait, expected[row].strWait) << row;
    }
}

// The data and wait lines keep their places; only the check line goes.
TEST(BellFile, UncheckingARowDeletesOnlyItsCheckKey) {
    TestEnvironment env;
    writeBellFile(env, "[Bell0]\nBellTitle=A\nBellChecked1=1\nBellData1=55\nBellWait1=4\n");
    BellInf inf = Main::LoadBellEdit(0);
    inf.rows[1].iChecked = 0;
    Main::SaveBellEdit(0, inf);
    EXPECT_EQ(keysOf(env, 0), (QStringList{"BellTitle=A", "BellData1=55", "BellWait1=4"}));
}

// Values are parsed leniently: " 1" gives 1, "1.5" and "2.5" both give 2, "yes" and 99999999 give
// 0. A wait of " 7 秒" gives "7", "1e1" gives "10", "-2" stays, and "x" or empty gives "0". Row 5
// has no keys and reads as 0 and "0".
TEST(BellFile, HandWrittenValuesReadAsTheirNumericValue) {
    TestEnvironment env;
    writeBellFile(env, "[Bell0]\nBellTitle=A\n"
                       "BellChecked0= 1\nBellWait0= 7 秒\n"
                       "BellChecked1=1.5\nBellWait1=x\n"
                       "BellChecked2=2.5\nBellWait2=-2\n"
                       "BellChecked3=yes\nBellWait3=1e1\n"
                       "BellChecked4=99999999\nBellWait4=\n");
    const BellInf inf = Main::LoadBellEdit(0);
    const BellRow expected[] = {{1, "", "7"},  {2, "", "0"}, {2, "", "-2"},
                                {0, "", "10"}, {0, "", "0"}, {0, "", "0"}};
    for (int row = 0; row < BellInf::kRows; ++row) {
        EXPECT_EQ(inf.rows[row].iChecked, expected[row].iChecked) << row;
        EXPECT_EQ(inf.rows[row].strWait, expected[row].strWait) << row;
    }
}

// Sections for slots -1 and 100 exist in the file but must not be read. Loads come back fully
// empty, the wait included, unlike an in-range slot, where a missing wait reads "0".
TEST(BellFile, SlotsOutsideTheStoreAreNeitherReadNorWritten) {
    TestEnvironment env;
    writeBellFile(env,
                  "[Bell-1]\nBellTitle=負\nBellData0=1\n[Bell100]\nBellTitle=外\nBellChecked0=1\n");
    for (int slot : {-1, 100}) {
        const BellInf inf = Main::LoadBellEdit(slot);
        EXPECT_TRUE(inf.strTitle.isEmpty()) << slot;
        for (const BellRow& row : inf.rows) {
            EXPECT_EQ(row.iChecked, 0);
            EXPECT_TRUE(row.strData.isEmpty());
            EXPECT_TRUE(row.strWait.isEmpty());
        }
    }
    // The bytes are taken before the saves so that both out-of-range saves can be shown to write
    // nothing.
    const QByteArray before = env.readFile(env.programDirectory() + "/KmBell.inf");
    BellInf inf = entry("新");
    inf.rows[0] = {1, "1", "1"};
    Main::SaveBellEdit(-1, inf);
    Main::SaveBellEdit(100, inf);
    EXPECT_EQ(env.readFile(env.programDirectory() + "/KmBell.inf"), before);
}

// Every Bell key of the slot goes, even BellWait5 for a row with no other keys, but the unrelated
// Other key stays.
TEST(BellFile, DeleteFreesTheSlotAndKeepsOtherSections) {
    TestEnvironment env;
    writeBellFile(env, "[Bell0]\nBellTitle=A\nBellChecked0=1\nBellData0=1\nBellWait5=3\nOther=x\n"
                       "[Bell1]\nBellTitle=B\n");
    Main::DeleteBellInf(0);
    EXPECT_EQ(keysOf(env, 0), QStringList{"Other=x"});
    EXPECT_EQ(titles(true), QStringList{"B"});
}

// With no file, listing and finding yield nothing, and packing must not create the file.
TEST(BellFile, NoFileMeansNoEntries) {
    TestEnvironment env;
    EXPECT_TRUE(titles(true).isEmpty());
    EXPECT_EQ(Main::iFindBellTitle("A"), -1);
    Main::PackBellInf();
    EXPECT_FALSE(QFile::exists(env.programDirectory() + "/KmBell.inf"));
}

namespace {

// Three entries, a comment and a section of someone else's, as the shared file holds them.
const char* const kThreeEntries = "; shared by the office\n"
                                  "[Bell0]\nBellTitle=一\nBellChecked0=1\nBellData0=0311112222\n"
                                  "BellWait0=3\n"
                                  "[Bell1]\nBellTitle=二\nBellData1=12\n"
                                  "[Bell2]\nBellTitle=三\nBellChecked0=1\nBellData0=0333334444\n"
                                  "[Other]\nx=1\n";

// Every row is checked, with data as the number plus the row index and wait as row+1; for "045",
// row 2 becomes {1, "0452", "3"}.
BellInf fullEntry(const QString& title, const QString& number) {
    BellInf inf = entry(title);
    for (int row = 0; row < BellInf::kRows; ++row)
        inf.rows[row] = {1, number + QString::number(row), QString::number(row + 1)};
    return inf;
}

// The keys a save of fullEntry() leaves in its slot, in the order a fresh section holds them.
QStringList fullEntryKeys(const QString& title, const QString& number) {
    // The title comes first, then check, data and wait for each row in row order, 1 + 3*kRows keys
    // in all. In the data pattern %1 takes the row and %2 the number, so row 2 of "045" is
    // "BellData2=0452".
    QStringList keys{"BellTitle=" + title};
    for (int row = 0; row < BellInf::kRows; ++row)
        keys << QStringLiteral("BellChecked%1=1").arg(row)
             << QStringLiteral("BellData%1=%2%1").arg(QString::number(row), number)
             << QStringLiteral("BellWait%1=%2").arg(row).arg(row + 1);
    return keys;
}

} // namespace

// The list dialog's commands and the editor's save each change several keys, sometimes of
// several slots; each reaches the file in one replacement, so no reader and no second user ever
// finds an entry half changed.
TEST(BellFile, EachCommandReplacesTheFileOnce) {
    // Slot 0's keys as kThreeEntries writes them, expected unchanged wherever the entry 一 ends up.
    const QStringList first{"BellTitle=一", "BellChecked0=1", "BellData0=0311112222",
                            "BellWait0=3"};
    // For "save over an entry", slot 1's existing BellTitle and BellData1 lines stay first. The
    // expected keys are therefore those two, then fullEntryKeys from index 1 to 4 (row 0 and
    // BellChecked1), skipping index 5 (BellData1), then the rest from index 6.
    const struct {
        const char* what;
        std::function<bool()> command;
        // How many times the file must be replaced; a pack with nothing to move writes nothing, so
        // it expects 0.
        int replacements;
        QStringList titles;
        int slot;
        QStringList keys; // of `slot` afterwards
    } cases[] = {
        {"save over an entry",
         [] { return Main::SaveBellEdit(1, fullEntry("新", "045")); },
         1,
         {"一", "新", "三"},
         1,
         // the keys the entry had keep their places; the others follow in key order
         QStringList{"BellTitle=新", "BellData1=0451"} + fullEntryKeys("新", "045").mid(1, 4) +
             fullEntryKeys("新", "045").mid(6)},
        {"save a new entry",
         [] { return Main::SaveBellEdit(3, fullEntry("新", "045")); },
         1,
         {"一", "二", "三", "新"},
         3,
         fullEntryKeys("新", "045")},
        {"delete, then pack",
         [] { return Main::DeleteAndPackBellInf(0); },
         1,
         {"二", "三"},
         0,
         {"BellTitle=二", "BellData1=12"}},
        {"copy, then pack",
         [] { return Main::CopyAndPackBellInf(0, 3); },
         1,
         {"一", "二", "三", "一"},
         3,
         first},
        {"exchange", [] { return Main::SwapBellInf(1, 0); }, 1, {"二", "一", "三"}, 1, first},
        {"delete alone", [] { return Main::DeleteBellInf(2); }, 1, {"一", "二"}, 2, {}},
        {"pack with no gap", [] { return Main::PackBellInf(); }, 0, {"一", "二", "三"}, 0, first},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh environment and the same file, so cases cannot affect each
        // other.
        TestEnvironment env;
        writeBellFile(env, kThreeEntries);
        // Created after the file is written, so the fixture write itself is not counted.
        FileReplacements replacements(env.programDirectory());
        EXPECT_TRUE(c.command());
        EXPECT_EQ(replacements.of("KmBell.inf"), c.replacements);
        EXPECT_EQ(titles(true), c.titles);
        EXPECT_EQ(keysOf(env, c.slot), c.keys);
        // The leading comment and the Bell0 header stay at the top of the file after every
        // command.
        EXPECT_TRUE(Cp932::decode(env.readFile(env.programDirectory() + "/KmBell.inf"))
                        .startsWith("; shared by the office\r\n[Bell0]\r\n"));
        // The foreign section survives every command.
        EXPECT_EQ(IniFile::strReadIni(Main::strBellInfPath(), "Other", "x"), "1");
    }
}

// A change the file cannot take, whole, is not written at all: the file stays byte for byte
// what it was, and the command says so.
TEST(BellFile, AChangeThatCannotBeWrittenWholeLeavesTheFileByteIdentical) {
    // The same bytes writeBellFile would produce, kept so each case can compare the file byte for
    // byte.
    const QByteArray threeEntries = [] {
        QString crlf = QString::fromUtf8(kThreeEntries);
        crlf.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
        return Cp932::encode(crlf);
    }();
    const struct {
        const char* what;
        QByteArray file;
        bool readOnly;
        std::function<bool()> command;
    } cases[] = {
        {"save into a read-only file", threeEntries, true,
         [] { return Main::SaveBellEdit(1, fullEntry("新", "045")); }},
        {"delete in a read-only file", threeEntries, true,
         [] { return Main::DeleteAndPackBellInf(0); }},
        {"copy in a read-only file", threeEntries, true,
         [] { return Main::CopyAndPackBellInf(0, 3); }},
        {"exchange in a read-only file", threeEntries, true,
         [] { return Main::SwapBellInf(0, 1); }},
        {"save into a file whose encoding cannot be told",
         QByteArray("[Bell0]\r\nBellTitle=A") + '\0' + "B\r\n", false,
         [] { return Main::SaveBellEdit(0, fullEntry("新", "045")); }},
        {"save of text the code page cannot hold", threeEntries, false,
         [] { return Main::SaveBellEdit(1, fullEntry("新", QStringLiteral("한"))); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestEnvironment env;
        const QString path = env.programDirectory() + "/KmBell.inf";
        env.writeFile(path, c.file);
        // Mode 0444 removes write permission for everyone, the owner included.
        if (c.readOnly)
            ::chmod(QFile::encodeName(path).constData(), 0444);
        // Each command must report failure as well as leave the file alone.
        EXPECT_FALSE(c.command());
        EXPECT_EQ(env.readFile(path), c.file);
    }

    TestEnvironment env;
    // The program directory is placed under a plain file, so the folder cannot be made; the save
    // must fail without touching that file.
    const QString underAFile = env.writeFile("plain.txt", "x") + QStringLiteral("/tovalde");
    env.setVariable("TOVALDE_PROGRAM_DIR", underAFile.toUtf8());
    EXPECT_FALSE(Main::SaveBellEdit(0, fullEntry("新", "045"))) << "a folder that cannot be made";
    EXPECT_EQ(env.readFile("plain.txt"), "x");
}

// Slot 4's BellData1 holds a character CP932 cannot encode again, so the pack stops whole before
// it. B has already moved from 2 to 1 in the single replacement, while C and D stay where they
// are.
TEST(BellFile, PackingStopsWholeBeforeAnEntryTheFileCannotHoldAgain) {
    TestEnvironment env;
    writeBellFile(env, "[Bell0]\nBellTitle=A\n[Bell2]\nBellTitle=B\nBellData0=1\n"
                       "[Bell4]\nBellTitle=C\nBellData0=2\nBellData1=bad\n"
                       "[Bell6]\nBellTitle=D\n");
    QByteArray file = env.readFile(env.programDirectory() + "/KmBell.inf");
    file.replace("bad", "\xFF"); // no CP932 character: it reads back as one the file cannot hold
    env.writeFile(env.programDirectory() + "/KmBell.inf", file);
    FileReplacements replacements(env.programDirectory());

    // The pack reports failure even though the part before C was written.
    EXPECT_FALSE(Main::PackBellInf());

    // The entries that did move are written together in one replacement.
    EXPECT_EQ(replacements.of("KmBell.inf"), 1);
    EXPECT_EQ(titles(true), (QStringList{"A", "B", "C", "D"}));
    EXPECT_EQ(keysOf(env, 1), (QStringList{"BellTitle=B", "BellData0=1"}));
    EXPECT_TRUE(keysOf(env, 2).isEmpty());
    EXPECT_TRUE(keysOf(env, 3).isEmpty()) << "nothing of C is copied";
    EXPECT_EQ(keysOf(env, 4).size(), 3) << "C stays where it is, whole";
    EXPECT_EQ(keysOf(env, 6), QStringList{"BellTitle=D"});
}

// The list knew two entries when its user began a new one or a copy; another user's new entry
// has taken slot 2 since. Neither overwrites it: each goes into the next free slot.
TEST(BellFile, ANewEntryOrACopyNeverTakesTheSlotOfAnotherUsersNewEntry) {
    // Slot 2 now holds another user's entry, and slot 4 holds only a stray key. A new entry aimed
    // at 2 lands in 3, the next free slot, and a copy aimed at 2 lands in 4, whose stray key is
    // dropped.
    TestEnvironment env;
    writeBellFile(env, "[Bell0]\nBellTitle=A\n[Bell1]\nBellTitle=B\n[Bell2]\nBellTitle=theirs\n"
                       "BellData0=1\n[Bell4]\nBellData3=stray\n");
    EXPECT_TRUE(Main::SaveNewBellEdit(2, entry("mine")));
    EXPECT_TRUE(Main::CopyAndPackBellInf(0, 2));
    EXPECT_EQ(titles(true), (QStringList{"A", "B", "theirs", "mine", "A"}));
    EXPECT_EQ(keysOf(env, 2), (QStringList{"BellTitle=theirs", "BellData0=1"}));
    EXPECT_EQ(keysOf(env, 4), QStringList{"BellTitle=A"}) << "a free slot's stray keys go";

    // Empties the file, then fills every slot so that no free slot remains.
    writeBellFile(env, "");
    for (int slot = 0; slot < Main::kBellSlots; ++slot)
        Main::SaveBellEdit(slot, entry(QString::number(slot)));
    const QByteArray full = env.readFile(env.programDirectory() + "/KmBell.inf");
    // With every slot taken, both must fail and leave the file as it was.
    EXPECT_FALSE(Main::SaveNewBellEdit(99, entry("mine")));
    EXPECT_FALSE(Main::CopyAndPackBellInf(0, 99));
    EXPECT_EQ(env.readFile(env.programDirectory() + "/KmBell.inf"), full);
}

// Two users save the same slot at the same moment, each again and again, while a reader opens
// the file as fast as it can. Whichever save lands last, every version of the file anybody can
// open holds one whole entry: never a title with the other entry's numbers.
TEST(BellFile, SavesOfTwoUsersAtOnceNeverLeaveAMixedEntry) {
    TestEnvironment env;
    const BellInf mine = fullEntry("わたし", "031");
    BellInf theirs = fullEntry("あなた", "062");
    // Row 3 of theirs has no values, so each of its saves deletes that row's three keys and each
    // save of mine adds them back. The two versions then differ in key count as well as in values.
    theirs.rows[3] = {0, "", "0"}; // a save deletes these keys, the other one adds them again
    Main::SaveBellEdit(0, mine);
    Main::SaveBellEdit(1, theirs);
    // Keys are compared sorted, since a save over an existing section keeps old keys in place and
    // appends new ones, so the order depends on which save came before.
    auto sorted = [](QStringList keys) {
        keys.sort();
        return keys;
    };
    // Captured from slots 0 and 1. Key names carry no slot number, so they compare directly with
    // slot 0's keys later.
    const QStringList whole[] = {sorted(keysOf(env, 0)), sorted(keysOf(env, 1))};

    constexpr int kSaves = 20;
    // Each saving thread decrements this when done, which ends the reading loop.
    std::atomic<int> running{2};
    auto save = [&](const BellInf& entry) {
        for (int i = 0; i < kSaves; ++i)
            Main::SaveBellEdit(0, entry);
        --running;
    };
    std::thread me(save, std::cref(mine));
    std::thread them(save, std::cref(theirs));
    QFile file(env.programDirectory() + "/KmBell.inf");
    int versions = 0;
    int mixed = 0;
    // Reads at least once, even if both threads finished before the first read.
    while (running > 0 || versions == 0) {
        // An open that fails is simply tried again.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QStringList keys = sorted(keysIn(file.readAll(), 0));
        file.close();
        ++versions;
        // Every mixed version is counted, but only the first is reported.
        if (keys != whole[0] && keys != whole[1] && mixed++ == 0)
            ADD_FAILURE() << "a mixed entry: " << keys.join(' ').toStdString();
    }
    me.join();
    them.join();
    EXPECT_EQ(mixed, 0) << "of " << versions << " versions read";
    // The last save to land must also leave one whole entry.
    const QStringList last = sorted(keysOf(env, 0));
    EXPECT_TRUE(last == whole[0] || last == whole[1]) << last.join(' ').toStdString();
}
