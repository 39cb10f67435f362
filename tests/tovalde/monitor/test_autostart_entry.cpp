#include "AutostartEntry.h"
#include "GTestQtText.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

// What the desktop's own tool says of an entry; empty when it finds nothing wrong.
QString validationErrors(const QString& path) {
    QProcess validate;
    validate.setProcessChannelMode(QProcess::MergedChannels);
    validate.start(QStringLiteral("desktop-file-validate"), {path});
    if (!validate.waitForFinished(10000))
        return QStringLiteral("desktop-file-validate did not finish");
    const QString output = QString::fromUtf8(validate.readAll());
    return validate.exitCode() == 0 && !output.contains(QLatin1String("error")) ? QString()
                                                                                : output;
}

class Autostart : public ::testing::Test {
protected:
    QString folder() const { return env.root() + QStringLiteral("/config/autostart"); }
    AutostartEntry entry(const QString& program = QStringLiteral("/usr/bin/tovalde")) const {
        return AutostartEntry(folder(), program);
    }

    TestEnvironment env;
};

} // namespace

TEST_F(Autostart, TheEntryLivesInTheUsersAutostartFolderUnderTheMenuEntrysName) {
    EXPECT_EQ(AutostartEntry::forRunningProgram().path(),
              env.root() + QStringLiteral("/config/autostart/" TOVALDE_APP_ID ".desktop"));
}

// Program paths with the characters the Exec key reserves: each written entry must be one the
// desktop accepts and must name the program exactly.
TEST_F(Autostart, ProgramPathsAreQuotedAndEscapedForTheExecKey) {
    const bool canValidate = !QStandardPaths::findExecutable("desktop-file-validate").isEmpty();
    const struct {
        const char* program;
        const char* execLine; // as it stands in the file
    } cases[] = {
        {"/usr/bin/tovalde", "Exec=/usr/bin/tovalde"},
        {"/home/事務所/bin/tovalde", "Exec=/home/事務所/bin/tovalde"},
        {"/home/my faxes/tovalde", "Exec=\"/home/my faxes/tovalde\""},
        {"/opt/100%/tovalde", "Exec=/opt/100%%/tovalde"},
        {"/opt/$HOME/tovalde", "Exec=\"/opt/\\\\$HOME/tovalde\""},
        {"/opt/a\"b/tovalde", "Exec=\"/opt/a\\\\\"b/tovalde\""},
        {"/opt/a\\b/tovalde", "Exec=\"/opt/a\\\\\\\\b/tovalde\""},
        {"/opt/`x`/tovalde", "Exec=\"/opt/\\\\`x\\\\`/tovalde\""},
    };
    for (const auto& c : cases) {
        const QString program = QString::fromUtf8(c.program);
        AutostartEntry autostart = entry(program);
        ASSERT_TRUE(autostart.setEnabled(true)) << c.program;
        const QString text = QString::fromUtf8(env.readFile(autostart.path()));
        EXPECT_TRUE(text.split(QLatin1Char('\n')).contains(QString::fromUtf8(c.execLine)))
            << c.program << "\n"
            << text.toStdString();
        if (canValidate) {
            EXPECT_EQ(validationErrors(autostart.path()), QString()) << c.program;
        }
    }
    if (!canValidate)
        GTEST_SKIP() << "desktop-file-validate is not installed; the entries were not validated";
}

// The session reads an entry as switched off when it hides itself or says so; the check mark
// must agree with what the session will do.
TEST_F(Autostart, AnEntryIsOnOnlyWhenTheSessionWouldStartIt) {
    const struct {
        const char* what;
        const char* text; // nullptr: no file
        bool enabled;
    } cases[] = {
        {"no file", nullptr, false},
        {"a plain entry", "[Desktop Entry]\nType=Application\nExec=tovalde\n", true},
        {"hidden", "[Desktop Entry]\nExec=tovalde\nHidden=true\n", false},
        {"hidden, spaced", "[Desktop Entry]\nExec=tovalde\nHidden = true\n", false},
        {"not hidden", "[Desktop Entry]\nExec=tovalde\nHidden=false\n", true},
        {"switched off", "[Desktop Entry]\nExec=tovalde\nX-GNOME-Autostart-enabled=false\n", false},
        {"switched on", "[Desktop Entry]\nExec=tovalde\nX-GNOME-Autostart-enabled=true\n", true},
        {"hidden in another group",
         "[Desktop Entry]\nExec=tovalde\n[Desktop Action x]\nHidden=true\n", true},
        {"hidden with CRLF", "[Desktop Entry]\r\nExec=tovalde\r\nHidden=true\r\n", false},
    };
    for (const auto& c : cases) {
        QFile::remove(entry().path());
        if (c.text)
            env.writeFile(entry().path(), c.text);
        EXPECT_EQ(entry().isEnabled(), c.enabled) << c.what;
    }
}

TEST_F(Autostart, SwitchingOnWritesTheEntryAndSwitchingOffRemovesIt) {
    AutostartEntry autostart = entry();
    EXPECT_TRUE(autostart.setEnabled(false)) << "nothing to remove is no failure";

    ASSERT_TRUE(autostart.setEnabled(true)) << "the folder is made";
    EXPECT_TRUE(autostart.isEnabled());
    EXPECT_EQ(env.readFile(autostart.path()), autostart.text());

    // An entry the session switched off is switched on again by rewriting it.
    env.writeFile(autostart.path(), "[Desktop Entry]\nExec=/usr/bin/tovalde\nHidden=true\n");
    ASSERT_TRUE(autostart.setEnabled(true));
    EXPECT_TRUE(autostart.isEnabled());

    ASSERT_TRUE(autostart.setEnabled(false));
    EXPECT_FALSE(QFile::exists(autostart.path()));
    EXPECT_EQ(QDir(folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList());
}

TEST_F(Autostart, AnEntryThatCannotBeChangedIsReportedAndLeftAsItWas) {
    QString error;
    // The autostart folder cannot be made where a file stands.
    env.writeFile(folder(), "not a folder");
    EXPECT_FALSE(entry().setEnabled(true, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(env.readFile(folder()), "not a folder");

    // Something that is no file stands where the entry should go.
    QFile::remove(folder());
    ASSERT_TRUE(QDir().mkpath(entry().path() + QStringLiteral("/inside")));
    error.clear();
    EXPECT_FALSE(entry().setEnabled(true, &error));
    EXPECT_FALSE(error.isEmpty());
    error.clear();
    EXPECT_FALSE(entry().setEnabled(false, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(QDir(entry().path() + QStringLiteral("/inside")).exists());
}
