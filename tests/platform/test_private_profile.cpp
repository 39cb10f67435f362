/*
 * Exercises the profile (INI) code against real files in a fresh TestEnvironment: IniFile's read,
 * write and delete calls, PrivateProfile's single, multi-key and transactional update calls, and
 * the Cp932 helpers. Each test writes raw bytes with put(), runs an operation, then compares the
 * exact file bytes through printable(), so a mismatch shows as readable hex escapes. The read
 * cases pin the parsing rules, and the edit cases pin that only the needed line changes and that
 * refused input leaves file and folder untouched. Later tests cover UTF-16 and UTF-8 files, file
 * modes, links, leftover temporaries, two concurrent writers and very large files.
 */
#include "Cp932.h"
#include "FileReplacements.h"
#include "IniFile.h"
#include "PrivateProfile.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Byte strings with NULs in them.
template <size_t N> QByteArray bytes(const char (&text)[N]) {
    // N counts the literal's terminating NUL, so N - 1 keeps every byte, embedded NULs included:
    // bytes("a\0b") has 3 bytes, where a conversion from a plain const char* would stop after 'a'.
    return QByteArray(text, qsizetype(N - 1));
}

// Cp932::encode reports unencodable characters through ok. A failure marks the current test as
// failed, but the bytes are still returned, so the case goes on.
QByteArray sjis(const QString& text) {
    bool ok = false;
    const QByteArray bytes = Cp932::encode(text, &ok);
    EXPECT_TRUE(ok) << text.toStdString();
    return bytes;
}

// Turns bytes into text for failure messages: printable ASCII stays as it is, while every other
// byte and the backslash become \xHH. A NUL shows as \x00, and an escape in the output cannot be
// mistaken for a literal backslash.
std::string printable(const QByteArray& bytes) {
    std::string out;
    for (char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u < 0x7F && u != '\\') {
            out += c;
        } else {
            // Eight bytes hold the four characters of \xHH plus the terminating NUL.
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", u);
            out += hex;
        }
    }
    return out;
}

// The profile file of one test: KMB32.INI in the test's Windows directory.
class ProfileFile : public ::testing::Test {
protected:
    QString path() const { return env.windowsDirectory() + QStringLiteral("/KMB32.INI"); }
    // put writes the given raw bytes to the profile path, and content returns the file's raw
    // bytes, so the tests compare exact bytes, line ends included.
    void put(const QByteArray& bytes) const { env.writeFile(path(), bytes); }
    QByteArray content() const { return env.readFile(path()); }

    // gtest builds a new fixture for every test, so each test gets its own TestEnvironment.
    TestEnvironment env;
};

// An empty expected value covers both a key that is absent and one that is present but empty;
// these read cases do not tell the two apart.
struct ReadCase {
    const char* what;
    QByteArray file;
    QString section;
    QString key;
    QString expected;
};

// A header starts with [ and runs to the last ] of its line, with blanks inside trimmed and text
// after it ignored, so '[a]b]' names section a]b. A [ line without ] is an ordinary line, and a
// key if it has =. The first = splits name from value, and one pair of matching quotes is stripped
// after trimming. There is no comment syntax, and only the first of duplicate sections or keys
// counts. A NUL ends the value but not the line, and CR, LF and CRLF all end lines.
TEST_F(ProfileFile, ReadsByTheRulesTheSuiteRelies) {
    const QByteArray tenSou = sjis(QStringLiteral("転送")); // its first trail byte is "]"
    // Names compare by ASCII case only, so a trail byte is never folded and full-width letters
    // never match ASCII letters. A trail byte equal to ] neither closes nor forms a header. Bytes
    // that are not CP932 decode to U+FFFD, lines of junk bytes do not hide later keys, and a file
    // with a UTF-8 mark is read as UTF-8.
    const ReadCase cases[] = {
        {"plain", "[S]\r\nk=v\r\n", "S", "k", "v"},
        {"names ignore ASCII case", "[MoNiToR]\r\nAutoReceive=1\r\n", "monitor", "AUTORECEIVE",
         "1"},
        {"asked names are trimmed", "[Monitor]\r\nRingCount=2\r\n", " Monitor\t", "\tRingCount ",
         "2"},
        {"header trimmed inside and out", "  [  S  ]  tail\r\nk=v\r\n", "S", "k", "v"},
        {"header runs to the last bracket", "[a]b]\r\nk=v\r\n", "a]b", "k", "v"},
        {"no section 'a' when the header is a]b", "[a]b]\r\nk=v\r\n", "a", "k", ""},
        {"bracket line without ] is no header", "[S]\r\n[broken\r\nk=v\r\n", "S", "k", "v"},
        {"bracket line with = is a key", "[S]\r\n[x=1\r\n", "S", "[x", "1"},
        {"first = splits", "[S]\r\nk=a=b\r\n", "S", "k", "a=b"},
        {"names and values trimmed", "[S]\r\n  k \t=  v v \t\r\n", "S", "k", "v v"},
        {"double quotes removed", "[S]\r\nk=\"v \"\r\n", "S", "k", "v "},
        {"single quotes removed", "[S]\r\nk='v'\r\n", "S", "k", "v"},
        {"quotes removed after trimming", "[S]\r\nk=  \" a \"  \r\n", "S", "k", " a "},
        {"only one pair removed", "[S]\r\nk=\"\"a\"\"\r\n", "S", "k", "\"a\""},
        {"unmatched quotes kept", "[S]\r\nk=\"v'\r\n", "S", "k", "\"v'"},
        {"a lone quote kept", "[S]\r\nk=\"\r\n", "S", "k", "\""},
        {"empty quotes read empty", "[S]\r\nk=\"\"\r\n", "S", "k", ""},
        {"only the first of duplicate sections", "[S]\r\na=1\r\n[s]\r\nb=2\r\n", "S", "b", ""},
        {"first of duplicate sections found", "[S]\r\na=1\r\n[s]\r\nb=2\r\n", "S", "a", "1"},
        {"first of duplicate keys wins", "[S]\r\nk=1\r\nK=2\r\n", "S", "k", "1"},
        {"no comment syntax", "[S]\r\n;x=1\r\n", "S", ";x", "1"},
        {"lines without = are no keys", "[S]\r\njunk\r\nk=v\r\n", "S", "junk", ""},
        {"... and end nothing", "[S]\r\njunk\r\nk=v\r\n", "S", "k", "v"},
        {"NUL ends the value", bytes("[S]\r\nk=ab\0cd\r\nn=1\r\n"), "S", "k", "ab"},
        {"a NUL line does not end the section", bytes("[S]\r\nk=ab\0cd\r\nn=1\r\n"), "S", "n", "1"},
        {"CR line ends", "[S]\rk=v\rn=w", "S", "n", "w"},
        {"LF line ends", "[S]\nk=v\nn=w\n", "S", "n", "w"},
        {"mixed line ends", "[A]\r\na=1\n[S]\rk=v\r\n", "S", "k", "v"},
        {"nothing after =", "[S]\r\nk=\r\n", "S", "k", ""},
        {"missing key", "[S]\r\nk=v\r\n", "S", "x", ""},
        {"missing section", "[S]\r\nk=v\r\n", "T", "k", ""},
        {"keys before any header belong to no section", "k=v\r\n[S]\r\n", "S", "k", ""},
        {"empty key asked", "[S]\r\n=v\r\n", "S", "", ""},
        {"Japanese names", sjis(QStringLiteral("[受信]\r\n転送=⇒\r\n")), QStringLiteral("受信"),
         QStringLiteral("転送"), QStringLiteral("⇒")},
        {"a trail byte equal to ] does not end the header", "[" + tenSou + "]\r\nk=v\r\n",
         QStringLiteral("転送"), "k", "v"},
        {"a trail byte equal to ] makes no header", "[S]\r\n[" + tenSou + "\r\nk=v\r\n", "S", "k",
         "v"},
        {"trail bytes are not case-folded", sjis(QStringLiteral("[S]\r\nヂ=wrong\r\nア=right\r\n")),
         "S", QStringLiteral("ア"), "right"},
        {"full-width letters are not their ASCII forms", sjis(QStringLiteral("[S]\r\nＡＢ=1\r\n")),
         "S", "ab", ""},
        {"UTF-8 file with a byte-order mark",
         "\xEF\xBB\xBF[S]\r\nk=" + QStringLiteral("受信").toUtf8(), "S", "k",
         QStringLiteral("受信")},
        {"bytes that are no CP932 read as replacement characters",
         "[S]\r\nk=a\x80"
         "b\xA0\x82\r\n",
         "S", "k", QStringLiteral("a\uFFFDb\uFFFD\uFFFD")},
        {"junk bytes around", "\x80\xFF\xA0\r\n[S]\r\n\xFD\xFE=\x81\r\nk=v\r\n", "S", "k", "v"},
    };
    // All cases rewrite the same file with put() before reading, and SCOPED_TRACE adds the case's
    // description to any failure.
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.what);
        put(c.file);
        EXPECT_EQ(IniFile::strReadIni(path(), c.section, c.key), c.expected);
    }
}

// Values longer than 255 bytes are cut after the last whole character that fits. 254 'a' followed
// by あ: あ would end at byte 256, so only the 254 'a' remain. 128 double-byte characters need 256
// bytes, so 127 of them (254 bytes) remain. 253 'a' plus half-width characters of one byte each
// keep two of those characters, reaching exactly 255.
TEST_F(ProfileFile, LongValuesAreCutTo255BytesNeverInsideACharacter) {
    const struct {
        const char* what;
        QString stored;
        QString expected;
    } cases[] = {
        {"300 single bytes", QString(300, QLatin1Char('a')), QString(255, QLatin1Char('a'))},
        {"exactly 255", QString(255, QLatin1Char('b')), QString(255, QLatin1Char('b'))},
        {"a double-byte character across the limit",
         QString(254, QLatin1Char('a')) + QStringLiteral("あい"), QString(254, QLatin1Char('a'))},
        {"double-byte characters to the limit", QString(128, QChar(0x3042)),
         QString(127, QChar(0x3042))},
        {"half-width katakana are single bytes", QString(253, QLatin1Char('a')) + "ｷｬﾝｾﾙ",
         QString(253, QLatin1Char('a')) + "ｷｬ"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        put("[S]\r\nk=" + sjis(c.stored) + "\r\n");
        EXPECT_EQ(IniFile::strReadIni(path(), "S", "k"), c.expected);
    }
    // The same cut applies in a file marked UTF-8: the 254 'a' come back, and あ, which would cross
    // byte 255, is dropped whole.
    put("\xEF\xBB\xBF[S]\r\nk=" + (QString(254, QLatin1Char('a')) + QStringLiteral("あ")).toUtf8());
    EXPECT_EQ(IniFile::strReadIni(path(), "S", "k"), QString(254, QLatin1Char('a')))
        << "UTF-8 files are cut at a character boundary too";
    // With -1 as its last argument, getString returns an empty string even though the key holds a
    // value.
    EXPECT_EQ(PrivateProfile::getString(path(), "S", "k", QString(), -1), QString());
}

struct EditCase {
    const char* what;
    QByteArray before;
    QString section;
    QString key;
    std::optional<QString> value; // nullopt: delete
    // The exact bytes the file must hold after the edit.
    QByteArray after;
};

// A changed key keeps its spelling and indentation, though all text after its old value, ' ; x'
// included, is replaced. A new key goes after the section's last non-blank line, even a junk one,
// so blank lines before the next header stay there. A last line without a line end gets one, and
// the file's own line end (CRLF, LF or CR) is reused, with CRLF used when the file has none.
TEST_F(ProfileFile, EditsChangeOnlyTheLineTheyMust) {
    // Values with blanks at either edge get double quotes, and a value already wrapped in double
    // quotes gets single quotes, so a read that strips one pair returns the text as written.
    // Deletes match names ignoring ASCII case and remove every copy of the key within the section,
    // while the same key in another section stays.
    const EditCase cases[] = {
        {"key changed in place, spelling and indentation kept", "[s]\r\n  Key = old ; x\r\n", "S",
         "KEY", "new", "[s]\r\n  Key = new\r\n"},
        {"new key after the section's last non-blank line", "[A]\r\na=1\r\n\r\n[B]\r\nb=2\r\n", "A",
         "n", "3", "[A]\r\na=1\r\nn=3\r\n\r\n[B]\r\nb=2\r\n"},
        {"new key after an unknown line of the section", "[A]\r\na=1\r\n junk\r\n[B]\r\n", "A", "n",
         "3", "[A]\r\na=1\r\n junk\r\nn=3\r\n[B]\r\n"},
        {"new key into a header-only section", "[A]\r\n[B]\r\n", "A", "n", "3",
         "[A]\r\nn=3\r\n[B]\r\n"},
        {"new key into the last section without a final line end", "[A]\r\na=1", "A", "n", "3",
         "[A]\r\na=1\r\nn=3\r\n"},
        {"new key into a header without a line end", "[A]", "A", "n", "3", "[A]\r\nn=3\r\n"},
        {"new section at the end, no blank line", "[A]\r\na=1\r\n", "B", "b", "2",
         "[A]\r\na=1\r\n[B]\r\nb=2\r\n"},
        {"new section after a last line without line end", "[A]\r\na=1", "B", "b", "2",
         "[A]\r\na=1\r\n[B]\r\nb=2\r\n"},
        {"new section into an empty file", "", "B", "b", "2", "[B]\r\nb=2\r\n"},
        {"LF file stays LF", "[A]\na=1\n", "A", "b", "2", "[A]\na=1\nb=2\n"},
        {"CR file stays CR", "[A]\ra=1\r", "B", "b", "2", "[A]\ra=1\r[B]\rb=2\r"},
        {"empty text writes Key=", "[A]\r\nk=v\r\n", "A", "k", "", "[A]\r\nk=\r\n"},
        {"blanks at the edges are quoted", "[A]\r\n", "A", "k", " v ", "[A]\r\nk=\" v \"\r\n"},
        {"a quoted-looking value is quoted again", "[A]\r\n", "A", "k", "\"q\"",
         "[A]\r\nk='\"q\"'\r\n"},
        {"comments, blank lines and junk kept",
         ";c\r\n\r\n# x\r\n[A]\r\n\tjunk line\r\na=1\r\n\r\n", "A", "a", "2",
         ";c\r\n\r\n# x\r\n[A]\r\n\tjunk line\r\na=2\r\n\r\n"},
        {"bytes invalid in CP932 kept in other lines", "[A]\r\nx=\x80\xFF\xA0\x81\r\na=1\r\n", "A",
         "a", "2", "[A]\r\nx=\x80\xFF\xA0\x81\r\na=2\r\n"},
        {"the first of duplicate sections is written", "[A]\r\na=1\r\n[A]\r\nb=2\r\n", "A", "b",
         "3", "[A]\r\na=1\r\nb=3\r\n[A]\r\nb=2\r\n"},
        {"a file that is no profile only grows", "\x01 bin\xFF", "S", "k", "v",
         "\x01 bin\xFF\r\n[S]\r\nk=v\r\n"},
        {"UTF-8 file written as UTF-8", "\xEF\xBB\xBF[A]\r\n", "A", "k", QStringLiteral("受信"),
         "\xEF\xBB\xBF[A]\r\nk=" + QStringLiteral("受信").toUtf8() + "\r\n"},
        {"UTF-8 mark alone", "\xEF\xBB\xBF", "A", "k", "v", "\xEF\xBB\xBF[A]\r\nk=v\r\n"},
        {"section name ending in ]", "", "a]", "k", "v", "[a]]\r\nk=v\r\n"},
        {"delete removes the line", "[A]\r\na=1\r\nb=2\r\n", "a", "A", std::nullopt,
         "[A]\r\nb=2\r\n"},
        {"delete removes duplicates of the key too", "[A]\r\na=1\r\nb=2\r\nA=3\r\n[B]\r\na=4\r\n",
         "A", "a", std::nullopt, "[A]\r\nb=2\r\n[B]\r\na=4\r\n"},
        {"delete of the last line without line end", "[A]\r\nb=2\r\na=1", "A", "a", std::nullopt,
         "[A]\r\nb=2\r\n"},
        {"delete of a missing key changes nothing", "[A]\r\nb=2\r\n", "A", "a", std::nullopt,
         "[A]\r\nb=2\r\n"},
        {"delete in a missing section changes nothing", "[A]\r\nb=2\r\n", "B", "b", std::nullopt,
         "[A]\r\nb=2\r\n"},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.what);
        put(c.before);
        // Each edit must succeed, leave exactly the expected bytes, and read back as the value
        // written (empty after a delete), so the quoting chosen on write is undone on read.
        const bool ok = c.value ? IniFile::bWriteIni(path(), c.section, c.key, *c.value)
                                : IniFile::bDeleteIniKey(path(), c.section, c.key);
        EXPECT_TRUE(ok);
        EXPECT_EQ(printable(content()), printable(c.after));
        if (c.value)
            EXPECT_EQ(IniFile::strReadIni(path(), c.section, c.key), *c.value);
        else
            EXPECT_EQ(IniFile::strReadIni(path(), c.section, c.key), QString());
    }
}

// Each section, key or value here would break a line, turn the written line into a header or a
// different key, leave a name empty once trimmed, or need characters outside CP932. The write must
// fail and leave the existing file byte-identical.
TEST_F(ProfileFile, InputThatWouldCorruptTheFileIsRefused) {
    const struct {
        const char* what;
        QString section;
        QString key;
        QString value;
    } cases[] = {
        {"line feed in the value", "A", "k", "a\nb"},
        {"carriage return in the value", "A", "k", "a\rb"},
        {"NUL in the value", "A", "k", QString("a") + QChar(0) + "b"},
        {"line break in the key", "A", "k\nx", "v"},
        {"line break in the section", "A\r\n[B", "k", "v"},
        {"= in the key", "A", "a=b", "v"},
        {"] followed by more text in the section", "A]B", "k", "v"},
        {"a key whose line reads as a header", "A", "[x]", "v"},
        {"a key and value whose line reads as a header", "A", "[x", "y]"},
        {"empty key", "A", "  ", "v"},
        {"empty section", "", "k", "v"},
        {"a value CP932 cannot hold", "A", "k", QStringLiteral("한국")},
        {"a key CP932 cannot hold", "A", QStringLiteral("😀"), "v"},
    };
    const QByteArray original = "[A]\r\nk=old\r\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        put(original);
        EXPECT_FALSE(IniFile::bWriteIni(path(), c.section, c.key, c.value));
        EXPECT_EQ(content(), original);
        // This path lies in a folder that does not exist yet; the refusal must come before any
        // folder is made for it.
        const QString fresh = env.root() + QStringLiteral("/new/NEW.INI");
        EXPECT_FALSE(IniFile::bWriteIni(fresh, c.section, c.key, c.value));
        EXPECT_FALSE(QFileInfo::exists(env.root() + QStringLiteral("/new")))
            << "no file, and no folder for it";
    }
    // After every refused write, the original value still reads.
    EXPECT_EQ(IniFile::strReadIni(path(), "A", "k"), "old");
}

// The stored line has blanks and quotes around v and differs in letter case from the names asked
// for, yet it reads as v, so the write counts as no change. Deleting a key that is not there is no
// change either, and both calls return true.
TEST_F(ProfileFile, AWriteOfTheSameValueLeavesTheFileUntouched) {
    put("[A]\r\nk = \"v\"\r\n");
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &before), 0);
    ::usleep(20000);
    // The 20 ms pause before the edits means a rewrite of the file would show a later modification
    // time.
    EXPECT_TRUE(IniFile::bWriteIni(path(), "a", "K", "v"));
    EXPECT_TRUE(IniFile::bDeleteIniKey(path(), "a", "missing"));
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &after), 0);
    // Matching inode and nanosecond modification time show the file was neither replaced by a new
    // one nor rewritten in place.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

// Every read must reflect the file as it is at that moment: after an outside rewrite, after this
// code's own write, and after removal, when the key reads empty instead of the last value.
TEST_F(ProfileFile, ReadsSeeEveryChangeOfTheFile) {
    put("[A]\r\nk=1\r\n");
    EXPECT_EQ(IniFile::strReadIni(path(), "A", "k"), "1");
    put("[A]\r\nk=2\r\n"); // same size, same folder, rewritten in place
    EXPECT_EQ(IniFile::strReadIni(path(), "A", "k"), "2");
    ASSERT_TRUE(IniFile::bWriteIni(path(), "A", "k", "3"));
    EXPECT_EQ(IniFile::strReadIni(path(), "A", "k"), "3");
    QFile::remove(path());
    EXPECT_EQ(IniFile::strReadIni(path(), "A", "k"), "");
}

// A bare name is looked up in the Windows directory and matched to the file there whatever its
// letter case, so three spellings all reach kmb32.ini. The listing shows the write replaced that
// file rather than adding a second one.
TEST_F(ProfileFile, BareNamesLiveInTheWindowsDirectoryWhicheverSpellingIsOnDisk) {
    const QString onDisk = env.windowsDirectory() + QStringLiteral("/kmb32.ini");
    env.writeFile(onDisk, "[Monitor]\r\nAutoReceive=0\r\n");
    EXPECT_EQ(IniFile::strReadIni("KMB32.INI", "Monitor", "AutoReceive"), "0");
    EXPECT_TRUE(IniFile::bWriteIni("KMB32.ini", "Monitor", "AutoReceive", "1"));
    EXPECT_EQ(IniFile::strReadIni("Kmb32.Ini", "Monitor", "AutoReceive"), "1");
    EXPECT_EQ(QDir(env.windowsDirectory()).entryList(QDir::Files | QDir::Hidden),
              QStringList{"kmb32.ini"});

    EXPECT_TRUE(IniFile::bWriteIni("KmBell.INF", "Bell0", "BellTitle", "x"));
    EXPECT_TRUE(QFileInfo::exists(env.windowsDirectory() + QStringLiteral("/KmBell.INF")))
        << "a new file takes the spelling given";
}

// When the folder is missing, a read gives empty and a delete reports success, since there is
// nothing to remove. writeString fails with an error containing 'does not exist', editKeys fails
// too, and no part of the path is created.
TEST_F(ProfileFile, AMissingFileReadsEmptyAndNoEditMakesAFolder) {
    const QString missing = env.root() + QStringLiteral("/no/such/dir/KmBell.inf");
    EXPECT_EQ(IniFile::strReadIni(missing, "Bell0", "BellTitle"), "");
    EXPECT_TRUE(IniFile::bDeleteIniKey(missing, "Bell0", "BellTitle"));
    QString error;
    EXPECT_FALSE(PrivateProfile::writeString(missing, "Bell0", "BellTitle", "x", &error));
    EXPECT_TRUE(error.contains(QStringLiteral("does not exist"))) << error.toStdString();
    EXPECT_FALSE(PrivateProfile::editKeys(missing, "Bell0", {{"BellTitle", QStringLiteral("x")}}));
    EXPECT_FALSE(QFileInfo::exists(env.root() + QStringLiteral("/no")));

    // writeFile returns the path it wrote, so underAFile puts the profile inside a regular file,
    // where the write must fail.
    const QString underAFile = env.writeFile("plain.txt", "x") + QStringLiteral("/x.inf");
    EXPECT_FALSE(IniFile::bWriteIni(underAFile, "Bell0", "BellTitle", "x"));
    EXPECT_FALSE(IniFile::bWriteIni(env.windowsDirectory(), "Bell0", "BellTitle", "x"))
        << "a folder is no profile file";

    // A new file in an existing folder other than the Windows directory gets CRLF line ends and
    // CP932 text.
    const QString inAFolder = env.programDirectory() + QStringLiteral("/KmBell.inf");
    EXPECT_TRUE(IniFile::bWriteIni(inAFolder, "Bell0", "BellTitle", QStringLiteral("事務所")));
    EXPECT_EQ(env.readFile(inAFolder), sjis(QStringLiteral("[Bell0]\r\nBellTitle=事務所\r\n")));
}

QByteArray utf16(const QString& text, QStringConverter::Encoding encoding) {
    // Stateless keeps each encode call independent of earlier ones. The byte-order mark is added
    // by utf16le and utf16be, not here, so utf16 alone gives unmarked UTF-16.
    QStringEncoder encoder(encoding, QStringConverter::Flag::Stateless);
    return encoder.encode(text);
}

QByteArray utf16le(const QString& text) {
    return "\xFF\xFE" + utf16(text, QStringConverter::Utf16LE);
}

QByteArray utf16be(const QString& text) {
    return "\xFE\xFF" + utf16(text, QStringConverter::Utf16BE);
}

// A file starting with a UTF-16 mark, in either byte order, is read and edited in that encoding
// and order. Unlike a CP932 file, it accepts a value with characters CP932 cannot hold, as the
// new-section case shows.
TEST_F(ProfileFile, Utf16FilesAreReadAndWrittenInTheirOwnEncoding) {
    const QString suite = QStringLiteral("[Monitor]\r\nAutoReceive=1\r\n\r\n[AGENT-Recv]\r\n"
                                         "1=101,受信フォルダ1⇒F/0312345678＞ローカルモデム\r\n");
    const struct {
        const char* what;
        QByteArray (*encode)(const QString&);
    } encodings[] = {{"little-endian", utf16le}, {"big-endian", utf16be}};
    for (const auto& encoding : encodings) {
        SCOPED_TRACE(encoding.what);
        put(encoding.encode(suite));
        EXPECT_EQ(IniFile::strReadIni(path(), "monitor", "AutoReceive"), "1");
        EXPECT_EQ(IniFile::strReadIni(path(), "AGENT-Recv", "1"),
                  QStringLiteral("101,受信フォルダ1⇒F/0312345678＞ローカルモデム"));

        const EditCase cases[] = {
            {"value changed in place", {}, "Monitor", "AutoReceive", QStringLiteral("0"), {}},
            {"new key", {}, "AGENT-Recv", "2", QStringLiteral("102,受信⇒P/プリンタ"), {}},
            {"new section", {}, QStringLiteral("受信"), "k", QStringLiteral("한국😀"), {}},
            {"key deleted", {}, "AGENT-Recv", "1", std::nullopt, {}},
        };
        // after[i] is the complete expected text for cases[i], since each edit starts again from
        // suite. The delete drops the AGENT-Recv line but leaves its header.
        const QString after[] = {
            QString(suite).replace("AutoReceive=1", "AutoReceive=0"),
            suite + QStringLiteral("2=102,受信⇒P/プリンタ\r\n"),
            suite + QStringLiteral("[受信]\r\nk=한국😀\r\n"),
            QStringLiteral("[Monitor]\r\nAutoReceive=1\r\n\r\n[AGENT-Recv]\r\n"),
        };
        for (size_t i = 0; i < std::size(cases); ++i) {
            const EditCase& c = cases[i];
            SCOPED_TRACE(c.what);
            put(encoding.encode(suite));
            EXPECT_TRUE(c.value ? IniFile::bWriteIni(path(), c.section, c.key, *c.value)
                                : IniFile::bDeleteIniKey(path(), c.section, c.key));
            // after[i] is encoded with the same mark and byte order, so the edit must also keep
            // the file's encoding. getString then returns the value written, or the 'absent'
            // default after the delete.
            EXPECT_EQ(printable(content()), printable(encoding.encode(after[i])));
            EXPECT_EQ(PrivateProfile::getString(path(), c.section, c.key, "absent"),
                      c.value.value_or("absent"));
        }
    }

    // The cut still counts CP932 bytes in a UTF-16 file: 250 'a' plus two one-byte half-width
    // characters make 252, あ brings the total to 254, and い would reach 256, so い is dropped.
    put(utf16le(QStringLiteral("[S]\r\nk=") + QString(250, QLatin1Char('a')) +
                QStringLiteral("ｷｬあい")));
    EXPECT_EQ(IniFile::strReadIni(path(), "S", "k"),
              QString(250, QLatin1Char('a')) + QStringLiteral("ｷｬあ"))
        << "255 bytes counted as the code page holds the value";
}

// Each file here has an encoding that cannot be settled: UTF-16 without a mark, CP932 bytes with
// NULs, binary data, or marked UTF-16 that is truncated or malformed. Reads return readsK, but
// writeString must fail with a non-empty error, and the bytes must stay as they were.
TEST_F(ProfileFile, AFileWhoseEncodingCannotBeToldIsReadButNeverWritten) {
    const QByteArray lonelySurrogate = utf16le("[A]\r\nk=1\r\n") + QByteArray("\x00\xD8", 2);
    const struct {
        const char* what;
        QByteArray file;
        QString readsK; // [A] k
    } cases[] = {
        {"UTF-16 without a mark", utf16("[A]\r\nk=1\r\n", QStringConverter::Utf16LE), ""},
        {"NUL bytes in a CP932 file", bytes("[A]\r\nk=1\0x\r\n"), "1"},
        {"binary", bytes("\x00\x01 bin\xFF"), ""},
        {"UTF-16 with an odd last byte", utf16le("[A]\r\nk=1\r\n") + "\x41", "1"},
        {"UTF-16 with a lone surrogate", lonelySurrogate, "1"},
        {"UTF-32 read as UTF-16", bytes("\xFF\xFE\0\0[\0\0\0A\0\0\0]\0\0\0"), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        put(c.file);
        EXPECT_EQ(IniFile::strReadIni(path(), "A", "k"), c.readsK);
        QString error;
        EXPECT_FALSE(PrivateProfile::writeString(path(), "A", "n", "2", &error));
        EXPECT_FALSE(error.isEmpty());
        // A delete is tried only where the key reads, since only then would there be a line to
        // remove; it must fail as well.
        if (!c.readsK.isEmpty()) {
            EXPECT_FALSE(IniFile::bDeleteIniKey(path(), "A", "k"));
        }
        EXPECT_EQ(printable(content()), printable(c.file)) << "left byte-identical";
    }
}

// editKeys applies the list to section A in order: a=10, c=3, b deleted, then c=30 over the c just
// added. The key 'bad=key' and the value for d, which CP932 cannot hold, are refused and named in
// the error, yet the other edits still reach the file and the call returns false.
TEST_F(ProfileFile, SeveralKeysChangeInOneReplacement) {
    put("[A]\r\na=1\r\nb=2\r\n[B]\r\nx=9\r\n");
    QString error;
    EXPECT_FALSE(PrivateProfile::editKeys(path(), "A",
                                          {{"a", QStringLiteral("10")},
                                           {"c", QStringLiteral("3")},
                                           {"b", std::nullopt},
                                           {"bad=key", QStringLiteral("x")},
                                           {"d", QStringLiteral("한")},
                                           {"c", QStringLiteral("30")}},
                                          &error));
    EXPECT_EQ(printable(content()), printable("[A]\r\na=10\r\nc=30\r\n[B]\r\nx=9\r\n"))
        << "edits in order; refused ones leave their keys alone and stop nothing else";
    EXPECT_TRUE(error.contains("bad=key") && error.contains("[A] d")) << error.toStdString();

    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &before), 0);
    // Section 'a' and key 'A' match [A] and a=10 despite the case, and b is already gone. Nothing
    // changes, and the unchanged inode shows the file was not replaced.
    EXPECT_TRUE(PrivateProfile::editKeys(path(), "a", {{"A", QStringLiteral("10")}, {"b", {}}}));
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "edits that change nothing leave the file alone";
}

// Inside one update, reads see the edits made before them, mark() and undo() take back a group of
// edits, and a refused edit makes the whole update return false. The edits kept still reach the
// file, in a single replacement.
TEST_F(ProfileFile, AnUpdateReadsItsOwnEditsAndReplacesTheFileOnce) {
    put("; kept\r\n[A]\r\nn=1\r\nold=x\r\n[B]\r\ny=2\r\n");
    FileReplacements replacements(env.windowsDirectory());
    QString error;
    EXPECT_FALSE(PrivateProfile::update(
        path(),
        [](PrivateProfile::Update& profile) {
            // getString with 'a' and 'N' finds n=1 despite the case, so n becomes 2.
            const int n = profile.getString("a", "N").toInt();
            EXPECT_TRUE(profile.writeString("A", "n", QString::number(n + 1)));
            EXPECT_EQ(profile.getString("A", "n"), "2") << "a read sees the edit before it";
            EXPECT_TRUE(profile.deleteKey("A", "old"));
            EXPECT_EQ(profile.getString("A", "old", "<none>"), "<none>");
            EXPECT_TRUE(profile.writeString("C", "new", QStringLiteral("新")));

            // A step that cannot be made whole is taken back; the steps before it stay.
            const PrivateProfile::Update::Mark step = profile.mark();
            // The key z is refused because CP932 cannot hold its value. undo(step) then also takes
            // back y=3, which the read of y as 2 confirms; only the edits before the mark reach
            // the file.
            EXPECT_TRUE(profile.writeString("B", "y", "3"));
            EXPECT_FALSE(profile.writeString("B", "z", QStringLiteral("한")));
            profile.undo(step);
            EXPECT_EQ(profile.getString("B", "y"), "2");
            return true;
        },
        &error))
        << "a refused edit makes the update false";
    EXPECT_TRUE(error.contains("[B] z")) << error.toStdString();
    // The update returned false, yet its kept edits were written with one replacement of the file.
    EXPECT_EQ(replacements.of("KMB32.INI"), 1);
    EXPECT_EQ(printable(content()),
              printable(sjis(QStringLiteral("; kept\r\n[A]\r\nn=2\r\n[B]\r\ny=2\r\n"
                                            "[C]\r\nnew=新\r\n"))));

    const QByteArray before = content();
    // Returning false drops every edit of the callback, and an update whose only write stores the
    // value already there changes nothing. The count staying at 1 and the unchanged bytes show
    // neither wrote the file.
    EXPECT_FALSE(PrivateProfile::update(path(), [](PrivateProfile::Update& profile) {
        profile.writeString("A", "n", "9");
        return false;
    })) << "a change that is dropped";
    EXPECT_TRUE(PrivateProfile::update(path(), [](PrivateProfile::Update& profile) {
        return profile.writeString("A", "n", "2"); // the value it has
    }));
    EXPECT_EQ(replacements.of("KMB32.INI"), 1) << "neither wrote the file";
    EXPECT_EQ(content(), before);
}

// Many edits in one update leave the bytes the same edits leave made one by one, each on the
// file the last one wrote: the line ends the file uses, blank lines, duplicates and all.
TEST_F(ProfileFile, EditsInOneUpdateEndAsTheSameEditsOneByOne) {
    using Edits = std::vector<std::tuple<const char*, const char*, std::optional<QString>>>;
    const struct {
        const char* what;
        QByteArray file;
        Edits edits;
    } cases[] = {
        {"keys deleted and added again, duplicates too",
         "[A]\r\nk=1\r\nx=2\r\nK=dup\r\n\r\n[B]\r\nk=3\r\n",
         {{"A", "k", std::nullopt},
          {"a", "K", "new"},
          {"A", "x", std::nullopt},
          {"B", "k", "4"},
          {"A", "x", " blank edges "}}},
        {"a last line without its line end, and new sections",
         "[A]\nk=1",
         {{"A", "n", "2"}, {"C", "c", "3"}, {"A", "m", "4"}, {"D", "d", "'q'"}, {"C", "c", {}}}},
        {"a lone CR before an empty line",
         "[A]\rk=1\nx=2\r\n\n[B]\r",
         {{"A", "x", std::nullopt},
          {"A", "n", "3"},
          {"A", "k", std::nullopt},
          {"B", "b", "4"},
          {"A", "o", "5"}}},
        {"a file that is a byte-order mark",
         "\xEF\xBB\xBF",
         {{"A", "k", QStringLiteral("値")}, {"A", "k", std::nullopt}, {"A", "j", "1"}}},
        {"an empty file", "", {{"A", "k", "1"}, {"B", "k", "2"}, {"A", "l", "3"}}},
    };
    // ONEBYONE.INI starts from the same bytes and takes the edits as separate writeString and
    // deleteKey calls, whose results are not checked. The profile takes the same edits inside one
    // update, and the final byte comparison covers line ends, blank lines and quoting.
    const QString oneByOne = env.windowsDirectory() + QStringLiteral("/ONEBYONE.INI");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        put(c.file);
        env.writeFile(oneByOne, c.file);
        for (const auto& [section, key, value] : c.edits) {
            if (value)
                PrivateProfile::writeString(oneByOne, section, key, *value);
            else
                PrivateProfile::deleteKey(oneByOne, section, key);
        }
        EXPECT_TRUE(PrivateProfile::update(path(), [&](PrivateProfile::Update& profile) {
            for (const auto& [section, key, value] : c.edits) {
                if (value)
                    profile.writeString(section, key, *value);
                else
                    profile.deleteKey(section, key);
            }
            return true;
        }));
        EXPECT_EQ(printable(content()), printable(env.readFile(oneByOne)));
    }
}

// What one writer reads and what it writes back form one step: a second writer's step never
// lands in between, so no increment is lost.
TEST_F(ProfileFile, UpdatesOfTwoWritersAtOnceLoseNothing) {
    // This thread and another each run 25 updates that read n and write n + 1.
    put("[Count]\r\nn=0\r\n");
    constexpr int kSteps = 25;
    auto count = [this] {
        for (int i = 0; i < kSteps; ++i) {
            PrivateProfile::update(path(), [](PrivateProfile::Update& profile) {
                const int n = profile.getString("Count", "n").toInt();
                return profile.writeString("Count", "n", QString::number(n + 1));
            });
        }
    };
    std::thread other(count);
    count();
    other.join();
    // Only if no step of one writer lands between the read and the write of the other does n end
    // at 2 × 25 = 50; one lost step would leave 49.
    EXPECT_EQ(IniFile::strReadIni(path(), "Count", "n"), QString::number(2 * kSteps));
}

// A write keeps the file's mode, so 0640 is still 0640 afterwards. With mode 0444, both write and
// delete return false and leave content and mode as they were. mode() masks st_mode with 07777,
// leaving the file-type bits out of the comparison.
TEST_F(ProfileFile, PermissionsAreKeptAndReadOnlyFilesAreNotWritten) {
    const QByteArray native = QFile::encodeName(path());
    auto mode = [&] {
        struct stat st {};
        ::stat(native.constData(), &st);
        return st.st_mode & 07777;
    };
    put("[A]\r\nk=1\r\n");
    ::chmod(native.constData(), 0640);
    ASSERT_TRUE(IniFile::bWriteIni(path(), "A", "k", "2"));
    EXPECT_EQ(mode(), 0640u);

    ::chmod(native.constData(), 0444);
    EXPECT_FALSE(IniFile::bWriteIni(path(), "A", "k", "3"));
    EXPECT_FALSE(IniFile::bDeleteIniKey(path(), "A", "k"));
    EXPECT_EQ(content(), "[A]\r\nk=2\r\n");
    EXPECT_EQ(mode(), 0444u);
}

// The installed programs' per-system folder is shared by a group: whoever writes a file first,
// the other members must be able to replace it.
TEST_F(ProfileFile, NewFilesFollowTheUmaskButStayWritableInAFolderAGroupShares) {
    // With umask 022, a new file in a plain or merely group-writable folder comes out 0644. In a
    // folder with the set-group-ID bit (02775) it comes out 0664, group-writable despite the
    // umask.
    const struct {
        const char* folder;
        mode_t folderMode;
        mode_t expected;
    } cases[] = {
        {"private", 0755, 0644},
        {"group-writable", 0775, 0644},
        {"shared", 02775, 0664},
    };
    // Fixing the umask makes the expected modes independent of the process running the test; the
    // earlier mask is restored after the loop.
    const mode_t previousMask = ::umask(022);
    for (const auto& c : cases) {
        const QString folder = env.root() + QLatin1Char('/') + QLatin1String(c.folder);
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), c.folderMode), 0);
        const QString file = folder + QStringLiteral("/KmBell.inf");
        ASSERT_TRUE(IniFile::bWriteIni(file, "Bell0", "BellTitle", "x")) << c.folder;
        struct stat st {};
        ::stat(QFile::encodeName(file).constData(), &st);
        EXPECT_EQ(st.st_mode & 07777, c.expected) << c.folder;
    }
    ::umask(previousMask);
}

// The symlink sits where the bare name resolves, in the Windows directory, and points into another
// folder. The write must change the target's bytes and leave the link a symlink, not a regular
// file in its place.
TEST_F(ProfileFile, ALinkedFileIsWrittenThroughItsLink) {
    const QString target = env.writeFile(QStringLiteral("suite/KMB32.INI"), "[A]\r\nk=1\r\n");
    ASSERT_TRUE(QFile::link(target, path()));
    ASSERT_TRUE(IniFile::bWriteIni("KMB32.INI", "A", "k", "2"));
    EXPECT_TRUE(QFileInfo(path()).isSymLink());
    EXPECT_EQ(env.readFile(target), "[A]\r\nk=2\r\n");
}

// A file named like a writer's temporary (dot, profile name, '.writing-' and a suffix) is removed
// by the next write to the profile, while '.KMB32.INI.backup', which lacks that pattern, survives.
// The final listing, hidden files included, also shows the write left no temporary of its own.
TEST_F(ProfileFile, TemporariesLeftByAKilledWriterAreSweptAndNothingElse) {
    put("[A]\r\nk=1\r\n");
    const QString stale = env.windowsDirectory() + QStringLiteral("/.KMB32.INI.writing-a1B2c3");
    const QString unrelated = env.windowsDirectory() + QStringLiteral("/.KMB32.INI.backup");
    env.writeFile(stale, "[A]\r\nk=");
    env.writeFile(unrelated, "x");
    ASSERT_TRUE(IniFile::bWriteIni(path(), "A", "k", "2"));
    EXPECT_FALSE(QFileInfo::exists(stale));
    EXPECT_TRUE(QFileInfo::exists(unrelated));
    EXPECT_EQ(QDir(env.windowsDirectory()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{".KMB32.INI.backup", "KMB32.INI"}));
}

// 10 MiB of 'x' with '=' at offset 5000 and no line end form one line before any header, so [A] k
// reads empty. The write must keep all those bytes, end that line with CRLF and append a new
// section; mid() checks exactly the appended bytes.
TEST_F(ProfileFile, AHugeSingleLineFileReadsAndSurvivesAWrite) {
    QByteArray huge(10 * 1024 * 1024, 'x');
    huge[5000] = '=';
    put(huge);
    EXPECT_EQ(IniFile::strReadIni(path(), "A", "k"), "");
    ASSERT_TRUE(IniFile::bWriteIni(path(), "A", "k", "v"));
    const QByteArray after = content();
    EXPECT_TRUE(after.startsWith(huge));
    EXPECT_EQ(after.mid(huge.size()), "\r\n[A]\r\nk=v\r\n");
    EXPECT_EQ(IniFile::strReadIni(path(), "A", "k"), "v");
}

TEST_F(ProfileFile, ManyLinesWithoutEqualsParseQuickly) {
    // One line with "=" at the very end of 400,000 lines without: a scan per line to the next
    // "=" would run for minutes, past the test's time limit.
    QByteArray body = "[A]\r\n";
    for (int i = 0; i < 400000; ++i)
        body += "line without an equals sign\r\n";
    body += "k=v\r\n";
    put(body);
    EXPECT_EQ(IniFile::strReadIni(path(), "A", "k"), "v");
}

// Each case starts with the file removed, so the file holds only the header and the written line,
// and its bytes must equal the expected CP932 bytes exactly. The name is given bare, so the file
// resolves to the Windows directory.
TEST(ProfileText, JapaneseTextRoundTripsThroughCp932Bytes) {
    TestEnvironment env;
    const QString file = env.windowsDirectory() + QStringLiteral("/KMB32.INI");
    const struct {
        QString written;
        QByteArray bytes;
        QString readBack;
    } cases[] = {
        {QStringLiteral("⇒"), "\x81\xCB", QStringLiteral("⇒")},
        {QStringLiteral("＞"), "\x81\x84", QStringLiteral("＞")},
        {QStringLiteral("(なし)"), "(\x82\xC8\x82\xB5)", QStringLiteral("(なし)")},
        {QStringLiteral("FAXまたはメールに転送"),
         "FAX\x82\xDC\x82\xBD\x82\xCD\x83\x81\x81\x5B\x83\x8B\x82\xC9\x93\x5D\x91\x97",
         QStringLiteral("FAXまたはメールに転送")},
        {QStringLiteral("ｷｬﾝｾﾙ"), "\xB7\xAC\xDD\xBE\xD9", QStringLiteral("ｷｬﾝｾﾙ")},
        {QStringLiteral("①№"), "\x87\x40\x87\x82", QStringLiteral("①№")},
        // Characters whose Unicode form is not the one CP932 maps are stored as their look-alike.
        {QString(QChar(0x301C)), "\x81\x60", QString(QChar(0xFF5E))},
        {QString(QChar(0x2212)), "\x81\x7C", QString(QChar(0xFF0D))},
        {QString(QChar(0x2016)), "\x81\x61", QString(QChar(0x2225))},
        {QString(QChar(0x2014)), "\x81\x5C", QString(QChar(0x2015))},
        {QString(QChar(0x00A2)), "\x81\x91", QString(QChar(0xFFE0))},
        {QString(QChar(0x00A3)), "\x81\x92", QString(QChar(0xFFE1))},
        {QString(QChar(0x00AC)), "\x81\xCA", QString(QChar(0xFFE2))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written.toStdString());
        QFile::remove(file);
        ASSERT_TRUE(IniFile::bWriteIni("KMB32.INI", "AGENT-Recv", "1", c.written));
        EXPECT_EQ(printable(env.readFile(file)),
                  printable("[AGENT-Recv]\r\n1=" + c.bytes + "\r\n"));
        // For the look-alike cases readBack differs from written, so for those characters a write
        // followed by a read does not give back the same text.
        EXPECT_EQ(IniFile::strReadIni("KMB32.INI", "AGENT-Recv", "1"), c.readBack);
    }
    const QString rule = QStringLiteral("123,受信⇒F/0312345678＞ローカルモデム");
    // A section name and value in Japanese round-trip, read through a lower-case spelling of the
    // file name.
    ASSERT_TRUE(IniFile::bWriteIni("KMB32.INI", QStringLiteral("受信フォルダ"), "1", rule));
    EXPECT_EQ(IniFile::strReadIni("kmb32.ini", QStringLiteral("受信フォルダ"), "1"), rule);
}

TEST(ProfileText, Cp932Conversions) {
    // ok starts true, so the first check shows that encode itself sets it false when a character
    // cannot be encoded.
    bool ok = true;
    Cp932::encode(QStringLiteral("a한b"), &ok);
    EXPECT_FALSE(ok) << "characters CP932 cannot hold are reported";
    Cp932::encode(QStringLiteral("ｷｬﾝｾﾙ〜"), &ok);
    EXPECT_TRUE(ok);

    // Invalid input in between: nothing of it may carry over to the next conversion.
    const struct {
        QByteArray bytes;
        bool valid;
    } validity[] = {{"abc", true},   {"\x82\xA0", true},  {"\x82", false},   {"\x80", false},
                    {"\xA0", false}, {"\x82\x20", false}, {"\x82\xA0", true}};
    // isValid decides for the whole byte string. The last case repeats the second one after three
    // invalid inputs.
    for (const auto& c : validity)
        EXPECT_EQ(Cp932::isValid(c.bytes), c.valid) << printable(c.bytes);
    // decode turns bytes it cannot map into U+FFFD and still decodes what follows, as the second
    // call's final character shows.
    EXPECT_EQ(Cp932::decode("a\x82"), QStringLiteral("a\uFFFD"));
    EXPECT_EQ(Cp932::decode("\xA0\x82\xA0"), QStringLiteral("\uFFFDあ"));

    // truncatedLength returns how many leading bytes fit within max without splitting a two-byte
    // character. For 'a' followed by one two-byte character, max 2 gives 1, because 2 would end
    // inside that character, while max 3 gives all 3; a max of 0 gives 0.
    const struct {
        QByteArray bytes;
        int max;
        int length;
    } cuts[] = {{"abc", 5, 3},
                {"abc", 2, 2},
                {"a\x82\xA0", 2, 1},
                {"a\x82\xA0", 3, 3},
                {"\x82\xA0\x82\xA0", 3, 2},
                {"\xB7\xAC", 1, 1},
                {"\x82\xA0", 0, 0}};
    for (const auto& c : cuts)
        EXPECT_EQ(Cp932::truncatedLength(c.bytes, c.max), c.length)
            << printable(c.bytes) << " max " << c.max;
}

} // namespace
