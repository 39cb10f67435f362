/*
 * Checks how InstalledLayout decides, from a program's own folder, whether the program runs from
 * an installation, and which folders that installation uses. The first test builds a small tree
 * under the test environment's root and expects around() to yield a layout only where the shipped
 * data folder under share sits beside the program folder; the prefix is then the folder above the
 * program folder. The second test derives the data, helper and state folders from a prefix, and
 * the third expects the running test binary not to count as installed.
 */
#include "GTestQtText.h"
#include "InstalledLayout.h"
#include "TestEnvironment.h"

#include <QDir>

#include <gtest/gtest.h>

// Folders that are and are not the program folder of an installation, as the programs find
// them from their own folder.
TEST(InstalledLayout, AnInstallationIsAProgramFolderWithTheShippedDataBesideIt) {
    TestEnvironment env;
    const QString root = env.root();
    for (const char* folder :
         {"usr/bin", "usr/share/tovalde", "opt/bare/bin", "build/tovalde/monitor",
          "build/share/tovalde", "staged/bin", "staged/share/tovalde"})
        ASSERT_TRUE(QDir(root).mkpath(QString::fromLatin1(folder)));

    // A case whose prefix is nullptr expects around() to report no installation; any other case
    // expects a layout whose prefix is that folder under the root.
    const struct {
        const char* programFolder;
        const char* prefix; // nullptr: not installed
    } cases[] = {
        {"usr/bin", "usr"},
        {"usr/bin/", "usr"},
        {"usr/lib/../bin", "usr"},
        {"staged/bin", "staged"},
        {"opt/bare/bin", nullptr},          // no shipped data: a copied program, not installed
        {"build/tovalde/monitor", nullptr}, // the build tree
        {"build/share/tovalde", nullptr},
        {"usr/share/tovalde", nullptr},
    };
    // The trailing slash and the lib/.. detour expect the same prefix as usr/bin, so around() must
    // reach one prefix however the program folder's path is spelled.
    for (const auto& c : cases) {
        const auto layout =
            InstalledLayout::around(root + QLatin1Char('/') + QLatin1String(c.programFolder));
        ASSERT_EQ(layout.has_value(), c.prefix != nullptr) << c.programFolder;
        if (layout) {
            EXPECT_EQ(layout->prefix(), root + QLatin1Char('/') + QLatin1String(c.prefix))
                << c.programFolder;
        }
    }
}

TEST(InstalledLayout, FoldersOfAnInstallation) {
    // Every expected folder ends in a slash and is compared as an exact string, so a missing or
    // doubled separator fails. /usr maps its state folder to /var/lib, while the other prefixes
    // keep it under prefix/var/lib.
    const struct {
        const char* prefix;
        const char* data;
        const char* helpers;
        const char* state;
    } cases[] = {
        // Variable data stays out of /usr.
        {"/usr", "/usr/share/tovalde/", "/usr/lib/tovalde/", "/var/lib/tovalde/"},
        {"/usr/local", "/usr/local/share/tovalde/", "/usr/local/lib/tovalde/",
         "/usr/local/var/lib/tovalde/"},
        {"/opt/tovalde", "/opt/tovalde/share/tovalde/", "/opt/tovalde/lib/tovalde/",
         "/opt/tovalde/var/lib/tovalde/"},
    };
    for (const auto& c : cases) {
        const InstalledLayout layout{QString::fromLatin1(c.prefix)};
        EXPECT_EQ(layout.dataDirectory(), QLatin1String(c.data)) << c.prefix;
        EXPECT_EQ(layout.helperDirectory(), QLatin1String(c.helpers)) << c.prefix;
        EXPECT_EQ(layout.stateDirectory(), QLatin1String(c.state)) << c.prefix;
    }
}

TEST(InstalledLayout, TheTestsRunFromTheBuildTree) {
    EXPECT_FALSE(InstalledLayout::ofRunningProgram().has_value());
}
