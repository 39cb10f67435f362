// The programs as an installation holds them: run from there, with nothing of the build tree
// to lean on. The build's tests run them from a staged `cmake --install`; the package check
// runs the same tests against the installed package.
//
//   TOVALDE_INSTALLED_PREFIX     the installation's prefix (/usr for the package)
//   TOVALDE_INSTALLED_STATE_DIR  the per-system folder it keeps the pager entries in

#include "GTestQtText.h"
#include "IniFile.h"
#include "ModemEmulator.h"
#include "TovaldeRun.h"

#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

namespace {

QString fromEnvironment(const char* name) {
    const QString value = qEnvironmentVariable(name);
    EXPECT_FALSE(value.isEmpty()) << name << " must name the installation to test";
    return value;
}

} // namespace

TEST(InstalledFiles, EverythingIsWhereTheDesktopAndTheProgramsLookForIt) {
    const QString prefix = fromEnvironment("TOVALDE_INSTALLED_PREFIX");
    for (const char* program : {"bin/tovalde", "bin/quensar", "bin/kmbsuite", "lib/tovalde/kmbmon",
                                "lib/tovalde/modem_emulator"}) {
        const QFileInfo info(prefix + QLatin1Char('/') + QLatin1String(program));
        EXPECT_TRUE(info.isFile() && info.isExecutable()) << program;
    }
    for (const char* file :
         {"share/tovalde/TOVALDE.HLP", "share/applications/" TOVALDE_APP_ID ".desktop",
          "share/applications/" QUENSAR_APP_ID ".desktop",
          "share/metainfo/" TOVALDE_APP_ID ".metainfo.xml", "share/man/man1/tovalde.1.gz",
          "share/man/man1/quensar.1.gz", "share/man/man1/kmbsuite.1.gz"})
        EXPECT_TRUE(QFileInfo(prefix + QLatin1Char('/') + QLatin1String(file)).isFile()) << file;

    const struct {
        const char* name;
        QVector<int> sizes;
    } icons[] = {
        {TOVALDE_APP_ID, {16, 22, 24, 32, 48, 64, 128, 256}},
        {QUENSAR_APP_ID, {16, 22, 24, 32, 48}},
    };
    for (const auto& icon : icons) {
        for (const int size : icon.sizes) {
            const QString path = QStringLiteral("%1/share/icons/hicolor/%2x%2/apps/%3.png")
                                     .arg(prefix)
                                     .arg(size)
                                     .arg(QLatin1String(icon.name));
            const QImage image(path);
            EXPECT_EQ(image.size(), QSize(size, size)) << path.toStdString();
            EXPECT_TRUE(image.hasAlphaChannel()) << path.toStdString();
        }
    }
}

// Installed, the engine finds the monitor among the helper programs, and the pager entries
// come from the per-system folder: a fax rule and a pager rule both carried out, with neither
// KMBSUITE_BIN_DIR nor TOVALDE_PROGRAM_DIR set.
TEST(InstalledPrograms, AReceivedFaxIsForwardedByTheInstalledPrograms) {
    const QString prefix = fromEnvironment("TOVALDE_INSTALLED_PREFIX");
    const QString stateDirectory = fromEnvironment("TOVALDE_INSTALLED_STATE_DIR");
    ASSERT_TRUE(QFileInfo(stateDirectory).isDir()) << stateDirectory.toStdString();

    TovaldeRun run(TovaldePrograms::installedUnder(prefix));
    TestEnvironment& env = run.environment();
    env.setVariable("KMBSUITE_BIN_DIR", std::nullopt);
    env.setVariable("TOVALDE_PROGRAM_DIR", std::nullopt);
    env.setVariable("PATH", QByteArray("/usr/sbin:/usr/bin:/sbin:/bin"));

    const QString bellFile = stateDirectory + QStringLiteral("/KmBell.inf");
    const QString title = QStringLiteral("事務所の呼出し");
    ASSERT_TRUE(IniFile::bWriteIni(bellFile, "Bell0", "BellTitle", title));
    ASSERT_TRUE(IniFile::bWriteIni(bellFile, "Bell0", "BellChecked0", "1"));
    ASSERT_TRUE(IniFile::bWriteIni(bellFile, "Bell0", "BellData0", "0398765432"));
    ModemEmulator modem(env.winePrefix(), 1, {},
                        prefix + QStringLiteral("/lib/tovalde/modem_emulator"));
    ASSERT_TRUE(modem.isReady());
    run.setProfile(QStringLiteral("System"), QStringLiteral("Port"), QStringLiteral("COM1:"));

    run.setSetting(QStringLiteral("AutoRun"), QStringLiteral("True"));
    run.setSetting(QStringLiteral("AllTrans"), QStringLiteral("1"));
    run.setSetting(QStringLiteral("AllTransPort"), QStringLiteral("FAXまたはメールに転送"));
    run.setSetting(QStringLiteral("AllTransAdr"), QStringLiteral("0312345678＞ローカルモデム"));
    run.setSetting(QStringLiteral("FolderTRans"), QStringLiteral("1"));
    run.setSetting(QStringLiteral("FaxManClose"), QStringLiteral("True"));
    run.setProfile(QStringLiteral("AGENT-Recv"), QStringLiteral("1"),
                   QStringLiteral("101,受信フォルダ1⇒B/") + title);

    ASSERT_TRUE(run.startWaiting()) << run.programOutput().toStdString();
    const QString document = run.receive(QStringLiteral("101"), 1, 10);
    EXPECT_TRUE(TovaldeRun::waitFor([&] {
        return !run.records("outbox").isEmpty() && run.forwardingLog().size() >= 2;
    })) << run.programOutput().toStdString();
    EXPECT_EQ(run.records("outbox"),
              (QVector<QStringList>{{"転送:101", document, "0312345678", "ローカルモデム", ""}}));
    EXPECT_TRUE(modem.transcriptOnceItHas(4).contains(QStringLiteral("ATDT0398765432;")))
        << modem.transcript().join('\n').toStdString();
    const QStringList logLines = run.forwardingLog();
    EXPECT_EQ(logLines.filter(QStringLiteral("\tok\t")).size(), 2)
        << logLines.join('\n').toStdString();

    EXPECT_EQ(run.terminate(), 0) << run.programOutput().toStdString();
    // The program closed the monitor it started from the helper programs.
    EXPECT_TRUE(TovaldeRun::waitFor([&] { return run.suite({"state"}).trimmed() == "0"; }));
}
