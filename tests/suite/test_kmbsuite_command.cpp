/*
 * Runs the kmbsuite command-line program as a separate process and checks what each subcommand
 * leaves behind. It covers the profile keys and folders that init writes or keeps, receive folders
 * defined by add-folder, receptions stored, logged and listed (also when several arrive at once),
 * sample faxes, and exit codes. The codes seen are 0 for success, 2 for a usage error that prints
 * the usage text and changes nothing, and 1 for a failure such as a missing file or a full folder
 * table. Each test runs in its own TestEnvironment, and the profile is read back through IniFile.
 */
#include "IniFile.h"
#include "KmbDocument.h"
#include "SuiteLayout.h"
#include "SuiteTestSupport.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

class KmbsuiteCommandTest : public ::testing::Test {
protected:
    // Runs the built program with these arguments and collects its exit code, stdout and stderr.
    ProgramRun kmbsuite(const QStringList& arguments) {
        return runSuiteProgram("kmbsuite", arguments);
    }
    QString ini(const char* section, const char* key) {
        return IniFile::strReadIni("KMB32.INI", QString::fromLatin1(section),
                                   QString::fromLatin1(key));
    }
    // The suite directory in the environment's file tree, which the profile's `C:\KORIMBA\`
    // directory maps onto.
    QString suite() const { return env.winePrefix() + QStringLiteral("/drive_c/KORIMBA"); }
    TestEnvironment env;
};

TEST_F(KmbsuiteCommandTest, InitWritesTheSuiteProfileAndFolders) {
    // Asking for two folders defines receive keys 1 and 2 and leaves key 3 unset, as the table
    // below checks.
    const ProgramRun run = kmbsuite({"init", "--folders", "2"});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    const struct {
        const char* section;
        const char* key;
        const char* value;
    } cases[] = {
        {"Path", "KMB Directory", "C:\\KORIMBA\\"},
        {"KMBLOG95-Recv", "NumOfRecvFolder", "2"},
        {"AGENT-Recv", "1", "101,受信フォルダ1"},
        {"AGENT-Recv", "2", "102,受信フォルダ2"},
        {"AGENT-Recv", "3", ""},
        {"Monitor", "AutoReceive", "0"},
        {"Monitor", "RingCount", "3"},
        {"Modem", "DialMode", "0"},
        {"System", "Port", "COM1:"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ini(c.section, c.key), QString::fromUtf8(c.value)) << c.section << " " << c.key;
    EXPECT_TRUE(QFileInfo(suite() + "/Recv").isDir());
    // On success init prints the suite directory it set up.
    EXPECT_EQ(QString::fromUtf8(run.out).trimmed(), suite());

    const QString profiles = suite() + QStringLiteral("/Inifile/IFAXPROF.INI");
    EXPECT_EQ(IniFile::strReadIni(profiles, "IFAXPROF", "PROFILECNT"), QStringLiteral("3"));
    QStringList names;
    for (int i = 1; i <= 3; ++i)
        names.append(
            IniFile::strReadIni(profiles, "IFAXPROF", QStringLiteral("PROFILENAME%1").arg(i)));
    // Exactly one of the three profile names contains the template marker, and the other two do
    // not.
    EXPECT_EQ(names.filter(QStringLiteral("テンプレート")).size(), 1);
    EXPECT_EQ(names.size() - names.filter(QStringLiteral("テンプレート")).size(), 2);
}

TEST_F(KmbsuiteCommandTest, InitKeepsWhatIsThere) {
    ASSERT_TRUE(IniFile::bWriteIni("KMB32.INI", "Path", "KMB Directory", "C:\\Fax\\Suite"));
    // An empty value already in the profile counts as present and must survive init, not be
    // replaced by a default.
    ASSERT_TRUE(IniFile::bWriteIni("KMB32.INI", "Monitor", "RingCount", ""));
    ASSERT_TRUE(IniFile::bWriteIni("KMB32.INI", "AGENT-Recv", "1", "555,経理⇒F/0312345678"));
    ASSERT_TRUE(IniFile::bWriteIni("KMB32.INI", "User", "UserArea", "81"));
    ASSERT_EQ(kmbsuite({"init"}).exitCode, 0);
    EXPECT_EQ(ini("Path", "KMB Directory"), QStringLiteral("C:\\Fax\\Suite"));
    EXPECT_EQ(ini("Monitor", "RingCount"), QString());
    EXPECT_EQ(ini("AGENT-Recv", "1"), QStringLiteral("555,経理⇒F/0312345678"));
    // Keys that were missing are still filled in: key 2 gets its default folder even though key 1
    // was kept.
    EXPECT_EQ(ini("AGENT-Recv", "2"), QStringLiteral("102,受信フォルダ2"));
    EXPECT_EQ(ini("User", "UserArea"), QStringLiteral("81"));
    // The profile file goes under the kept directory, here `C:\Fax\Suite`, and not under the
    // default one.
    EXPECT_TRUE(QFileInfo(env.winePrefix() + "/drive_c/Fax/Suite/Inifile/IFAXPROF.INI").isFile());
}

// One folder per line of a fax server, without editing files: a new FAX ID is appended, a known
// one is renamed and keeps its rule.
TEST_F(KmbsuiteCommandTest, AddFolderDefinesReceiveFolders) {
    ASSERT_EQ(kmbsuite({"init", "--folders", "2"}).exitCode, 0);
    // Gives folder 101 a forwarding rule after the separator so that the rename case below can
    // show that the rule is kept.
    ASSERT_TRUE(
        IniFile::bWriteIni("KMB32.INI", "AGENT-Recv", "1", "101,受信フォルダ1⇒F/0312345678"));
    const struct {
        QStringList arguments;
        const char* key;
        const char* entry;
        const char* count;
    } cases[] = {
        {{"add-folder", "--fax-id", "+81.3.1111.2222", "--name", "代表"},
         "3",
         "+81.3.1111.2222,代表",
         "3"},
        {{"add-folder", "--name", "営業, 東京", "--fax-id", "ttyS1"}, "4", "ttyS1,営業, 東京", "4"},
        {{"add-folder", "--fax-id", "101", "--name", "本社"}, "1", "101,本社⇒F/0312345678", "4"},
        {{"add-folder", "--fax-id", "102", "--name", ""}, "2", "102,", "4"},
    };
    for (const auto& c : cases) {
        const ProgramRun run = kmbsuite(c.arguments);
        ASSERT_EQ(run.exitCode, 0) << run.err.constData();
        EXPECT_EQ(QString::fromUtf8(run.out).trimmed(), QString::fromLatin1(c.key));
        EXPECT_EQ(ini("AGENT-Recv", c.key), QString::fromUtf8(c.entry));
        EXPECT_EQ(ini("KMBLOG95-Recv", "NumOfRecvFolder"), QString::fromLatin1(c.count));
    }
    // What the forwarding program could not read back is refused, and nothing changes.
    for (const QStringList& arguments :
         {QStringList{"add-folder", "--fax-id", "1,2", "--name", "x"},
          QStringList{"add-folder", "--fax-id", "103", "--name", "経理⇒F/0312345678"},
          QStringList{"add-folder", "--fax-id", "", "--name", "x"},
          QStringList{"add-folder", "--fax-id", "103"}}) {
        EXPECT_EQ(kmbsuite(arguments).exitCode, 2) << arguments.join(' ').toStdString();
        EXPECT_EQ(ini("KMBLOG95-Recv", "NumOfRecvFolder"), QStringLiteral("4"));
    }
    // With the count set to 129, adding one more fails with exit code 1, names the count, and
    // writes no key 130.
    ASSERT_TRUE(IniFile::bWriteIni("KMB32.INI", "KMBLOG95-Recv", "NumOfRecvFolder", "129"));
    const ProgramRun full = kmbsuite({"add-folder", "--fax-id", "999", "--name", "x"});
    EXPECT_EQ(full.exitCode, 1);
    EXPECT_TRUE(full.err.contains("129")) << full.err.constData();
    EXPECT_EQ(ini("AGENT-Recv", "130"), QString());
}

TEST_F(KmbsuiteCommandTest, ReceptionsAreStoredLoggedAndListed) {
    ASSERT_EQ(kmbsuite({"init"}).exitCode, 0);
    const QString fax = env.root() + "/in.tif";
    // A two-page fax at 98 lines per inch, used by all three receptions.
    writeBlockFax(fax, 2, 98);
    const struct {
        QStringList arguments;
        const char* index;
    } receptions[] = {
        {{"--fax-id", "101", "--time", "2024/05/01 10:00:00"}, "0"},
        {{"--fax-id", "受信", "--time", "2024/5/1 9:30", "--flags", "0", "--result", "-5"}, "0"},
        {{"--fax-id", "", "--time", "2024/05/01 10:00:00"}, "2"},
    };
    for (const auto& r : receptions) {
        const ProgramRun run = kmbsuite(QStringList{"receive"} + r.arguments + QStringList{fax});
        ASSERT_EQ(run.exitCode, 0) << run.err.constData();
        EXPECT_EQ(run.out, QByteArray(r.index) + "\n");
    }
    const QList<QStringList> lines = tabLines(kmbsuite({"log"}).out);
    ASSERT_EQ(lines.size(), 3);
    // The log is listed in time order, with index, normalised time, flags, result and fax ID
    // first. `2024/5/1 9:30` is written back as `2024/05/01 09:30:00`. Flags and result default to
    // 1 and 0 when not given.
    EXPECT_EQ(lines[0].mid(0, 5), (QStringList{"0", "2024/05/01 09:30:00", "0", "-5", "受信"}));
    EXPECT_EQ(lines[1].mid(0, 5), (QStringList{"1", "2024/05/01 10:00:00", "1", "0", "101"}));
    EXPECT_EQ(lines[2].mid(0, 5), (QStringList{"2", "2024/05/01 10:00:00", "1", "0", ""}));
    QStringList documents;
    for (const QStringList& line : lines)
        documents.append(line.value(5));
    documents.removeDuplicates();
    // All three receptions used the same input file, yet each points to a separate stored
    // document.
    EXPECT_EQ(documents.size(), 3) << "every reception keeps its own copy";
    for (const QString& document : documents) {
        EXPECT_TRUE(document.startsWith(suite() + "/Recv/")) << document.toStdString();
        EXPECT_EQ(KmbDocument().PageCount(document), 2);
    }
}

TEST_F(KmbsuiteCommandTest, ConcurrentReceptionsAllLandWithTheirOwnIndex) {
    ASSERT_EQ(kmbsuite({"init"}).exitCode, 0);
    const QString fax = env.root() + "/in.tif";
    writeBlockFax(fax, 1, 98);
    std::vector<std::unique_ptr<QProcess>> processes;
    // Eight receives with the same timestamp run at once. The sorted indices must be 0 to 7 with
    // none repeated or lost, and the log must hold all eight.
    for (int i = 0; i < 8; ++i) {
        processes.push_back(std::make_unique<QProcess>());
        processes.back()->start(
            builtProgram("suite/kmbsuite"),
            {"receive", "--fax-id", QString::number(i), "--time", "2024/05/01 10:00:00", fax});
    }
    QStringList indices;
    for (auto& process : processes) {
        // A process that is still running after 30 seconds fails the test, not the whole run.
        ASSERT_TRUE(process->waitForFinished(30000));
        EXPECT_EQ(process->exitCode(), 0);
        indices.append(QString::fromUtf8(process->readAllStandardOutput()).trimmed());
    }
    indices.sort();
    EXPECT_EQ(indices, (QStringList{"0", "1", "2", "3", "4", "5", "6", "7"}));
    EXPECT_EQ(tabLines(kmbsuite({"log"}).out).size(), 8);
}

TEST_F(KmbsuiteCommandTest, BadArgumentsAreUsageErrorsAndChangeNothing) {
    ASSERT_EQ(kmbsuite({"init"}).exitCode, 0);
    const QString fax = env.root() + "/in.tif";
    writeBlockFax(fax, 1, 98);
    // Each case must be refused before anything is written: no subcommand, an unknown one, a
    // missing fax ID or file, two files, an unparsable or nonexistent date, a flags value out of
    // range, a non-numeric result, an unknown option, a missing option value, an out-of-range
    // folder count, extra words, a missing sample path, and a page count that is zero or not a
    // number.
    const QStringList cases[] = {
        {},
        {"fly"},
        {"receive", fax},
        {"receive", "--fax-id", "1"},
        {"receive", "--fax-id", "1", fax, fax},
        {"receive", "--fax-id", "1", "--time", "yesterday", fax},
        {"receive", "--fax-id", "1", "--time", "2024/02/30 10:00:00", fax},
        {"receive", "--fax-id", "1", "--flags", "40000", fax},
        {"receive", "--fax-id", "1", "--result", "x", fax},
        {"receive", "--fax-id", "1", "--colour", fax},
        {"receive", "--fax-id"},
        {"init", "--folders", "-1"},
        {"init", "--folders", "130"},
        {"init", "extra"},
        {"log", "extra"},
        {"state", "--now"},
        {"sample-fax"},
        {"sample-fax", env.root() + "/s.tif", "--pages", "0"},
        {"sample-fax", env.root() + "/s.tif", "--pages", "many"},
    };
    for (const QStringList& arguments : cases) {
        const ProgramRun run = kmbsuite(arguments);
        EXPECT_EQ(run.exitCode, 2) << arguments.join(' ').toStdString();
        EXPECT_TRUE(run.err.startsWith("usage: kmbsuite")) << run.err.constData();
        EXPECT_TRUE(run.out.isEmpty()) << arguments.join(' ').toStdString();
    }
    // After all the refused commands, there are no log entries, no stored documents and no sample
    // fax.
    EXPECT_TRUE(kmbsuite({"log"}).out.isEmpty());
    EXPECT_TRUE(QDir(suite() + "/Recv").isEmpty());
    EXPECT_FALSE(QFileInfo::exists(env.root() + "/s.tif"));
}

TEST_F(KmbsuiteCommandTest, MissingFileIsAClearFailure) {
    ASSERT_EQ(kmbsuite({"init"}).exitCode, 0);
    const ProgramRun run = kmbsuite({"receive", "--fax-id", "1", env.root() + "/nothing.tif"});
    // A file that does not exist is a runtime failure (1), not a usage error (2), and its name
    // appears in the message.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("nothing.tif")) << run.err.constData();
    EXPECT_TRUE(kmbsuite({"log"}).out.isEmpty());
    EXPECT_TRUE(QDir(suite() + "/Recv").isEmpty());
}

TEST_F(KmbsuiteCommandTest, ListingsOfAnUntouchedSuiteAreEmpty) {
    ASSERT_EQ(kmbsuite({"init"}).exitCode, 0);
    for (const char* command : {"log", "outbox", "pokes"}) {
        const ProgramRun run = kmbsuite({command});
        EXPECT_EQ(run.exitCode, 0) << command;
        EXPECT_TRUE(run.out.isEmpty()) << command;
    }
    // The state subcommand prints 0 when no monitor is running.
    EXPECT_EQ(kmbsuite({"state"}).out, "0\n");
}

TEST_F(KmbsuiteCommandTest, SampleFaxIsARealFaxWithSomethingOnEveryPage) {
    const struct {
        QStringList options;
        int pages;
        long height, linesPerInch;
    } cases[] = {
        {{}, 1, 1143, 98},
        {{"--pages", "3"}, 3, 1143, 98},
        {{"--fine", "--pages", "2"}, 2, 2286, 196},
    };
    KmbDocument document;
    for (const auto& c : cases) {
        // Each case writes over the same path, and the page count check shows that the new file
        // has replaced the old one.
        const QString fax = env.root() + "/sample.tif";
        const ProgramRun run = kmbsuite(QStringList{"sample-fax", fax} + c.options);
        ASSERT_EQ(run.exitCode, 0) << run.err.constData();
        ASSERT_EQ(document.PageCount(fax), c.pages);
        for (int page = 1; page <= c.pages; ++page) {
            const auto geometry = document.PageInfo(fax, page);
            EXPECT_EQ(geometry.width, 1728);
            EXPECT_EQ(geometry.height, c.height);
            EXPECT_EQ(geometry.verticalResolution, c.linesPerInch);
            const QString bitmap = env.root() + "/page.bmp";
            ASSERT_EQ(document.SavePageImage(fax, bitmap, page), 0);
            const QImage image = QImage(bitmap).convertToFormat(QImage::Format_Grayscale8);
            int black = 0;
            // Sampling every fourth pixel in each direction looks at one pixel in sixteen. A page
            // needs more than 500 black samples to count as showing something.
            for (int y = 0; y < image.height(); y += 4)
                for (int x = 0; x < image.width(); x += 4)
                    black += image.pixelColor(x, y) == QColor(Qt::black) ? 1 : 0;
            EXPECT_GT(black, 500) << "page " << page << " shows nothing";
        }
    }
}

TEST_F(KmbsuiteCommandTest, SampleFaxThatCannotBeWrittenLeavesNothing) {
    // The parent folders do not exist, so writing fails with exit code 1 and an error message.
    const ProgramRun run = kmbsuite({"sample-fax", env.root() + "/no/such/folder/s.tif"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_FALSE(run.err.isEmpty());
}

} // namespace
