/*
 * Tests a per-application settings store and the conversion between twips and pixels. Each
 * settings test makes its own TestEnvironment, and the store's file lives inside it, so a value
 * saved in one environment is absent in the next. The tests cover text round trips, a store whose
 * folder cannot be made, and a store file that must stay readable by its owner only when later
 * saves rewrite it.
 */
#include "SettingsStore.h"
#include "TestEnvironment.h"
#include "Twips.h"

#include <QFile>

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

const QString kApp = QStringLiteral("KmbRxTrans");
const QString kSection = QStringLiteral("Setting");

TEST(SettingsStore, ValuesRoundTripAsText) {
    TestEnvironment env;
    EXPECT_EQ(SettingsStore::getSetting(kApp, kSection, "AutoStart", "0"), "0");
    // Values that a settings format might treat specially: list separators, a variant-like form,
    // padded text, separators, an empty string and non-ASCII text. Each one must come back
    // unchanged.
    const QString values[] = {"1",       QStringLiteral("FAXまたはメールに転送"),
                              "a,b",     "@Variant(x)",
                              " edges ", "semi;colon=equals",
                              "",        QStringLiteral("ｷｬﾝｾﾙ＞⇒")};
    for (const QString& value : values) {
        ASSERT_TRUE(SettingsStore::saveSetting(kApp, kSection, "Key", value));
        EXPECT_EQ(SettingsStore::getSetting(kApp, kSection, "Key", "default"), value)
            << value.toStdString();
    }
    // A section that was never written returns the default, even though the same key exists in
    // another section.
    EXPECT_EQ(SettingsStore::getSetting(kApp, "Other", "Key", "none"), "none");
    // The store keeps its file at config/<app>/<app>.conf inside the environment, and the section
    // appears in it as an INI group.
    const QByteArray stored = env.readFile("config/KmbRxTrans/KmbRxTrans.conf");
    EXPECT_TRUE(stored.contains("[Setting]")) << stored.toStdString();
}

TEST(SettingsStore, EachEnvironmentHasItsOwnStore) {
    {
        TestEnvironment first;
        ASSERT_TRUE(SettingsStore::saveSetting(kApp, kSection, "TransAll", "1"));
        EXPECT_EQ(SettingsStore::getSetting(kApp, kSection, "TransAll"), "1");
    }
    TestEnvironment second;
    EXPECT_EQ(SettingsStore::getSetting(kApp, kSection, "TransAll", "unset"), "unset");
}

TEST(SettingsStore, AStoreThatCannotBeWrittenReportsIt) {
    TestEnvironment env;
    // A plain file stands where a folder is needed, so the store has no place it can be created
    // under the config home. Saving must return false, and reading must fall back to the default.
    const QString blocker = env.writeFile("not-a-folder", "x");
    env.setVariable("XDG_CONFIG_HOME", QFile::encodeName(blocker + "/config"));
    EXPECT_FALSE(SettingsStore::saveSetting(kApp, kSection, "Key", "v"));
    EXPECT_EQ(SettingsStore::getSetting(kApp, kSection, "Key", "default"), "default");
}

// Returns the permission bits of the file, or 0 when stat fails, for example on a missing file.
mode_t modeOf(const QString& path) {
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 0777 : 0;
}

// A secret in the store must not lie open to others, also after the store rewrote the file for
// some other key, and also when the file existed before, readable by all.
TEST(SettingsStore, AFileRestrictedToItsOwnerStaysSoThroughLaterWrites) {
    TestEnvironment env;
    const QString file = SettingsStore::storeFile(kApp);
    EXPECT_FALSE(SettingsStore::isOpenToOthers(kApp)); // no file yet

    // Runs once with no file before restricting, and once with a file that was first made readable
    // by group and others (0644).
    for (const bool existedBefore : {false, true}) {
        SCOPED_TRACE(existedBefore);
        QFile::remove(file);
        if (existedBefore) {
            ASSERT_TRUE(SettingsStore::saveSetting(kApp, kSection, "FormLeft", "10"));
            ASSERT_TRUE(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner |
                                                        QFile::ReadGroup | QFile::ReadOther));
            EXPECT_TRUE(SettingsStore::isOpenToOthers(kApp));
        }
        // Under umask 022 a newly created file would get 0644, so the later checks show that
        // saving keeps 0600 instead of the process default.
        const mode_t previous = ::umask(022);
        ASSERT_TRUE(SettingsStore::restrictToOwner(kApp));
        EXPECT_EQ(modeOf(file), 0600u);
        ASSERT_TRUE(SettingsStore::saveSetting(kApp, kSection, "SmtpPassword", "secret"));
        ASSERT_TRUE(SettingsStore::saveSetting(kApp, kSection, "FormTop", "20"));
        ::umask(previous);
        EXPECT_EQ(modeOf(file), 0600u);
        EXPECT_FALSE(SettingsStore::isOpenToOthers(kApp));
        EXPECT_EQ(SettingsStore::getSetting(kApp, kSection, "SmtpPassword"), "secret");
        // FormLeft exists only in the pass that saved it first. Otherwise the missing key, read
        // with no default, gives an empty string.
        EXPECT_EQ(SettingsStore::getSetting(kApp, kSection, "FormLeft"), existedBefore ? "10" : "");
    }
}

TEST(Twips, FifteenToAPixelRoundedToTheNearest) {
    // Fifteen twips make one pixel, rounded to the nearest. For example, 7/15 ≈ 0.47 gives 0, 8/15
    // ≈ 0.53 gives 1, 22/15 ≈ 1.47 gives 1, 23/15 ≈ 1.53 gives 2 and -8 gives -1.
    const struct {
        int twips;
        int pixels;
    } cases[] = {{0, 0}, {7, 0}, {8, 1}, {15, 1}, {22, 1}, {23, 2}, {-7, 0}, {-8, -1}, {1440, 96}};
    for (const auto& c : cases)
        EXPECT_EQ(Twips::toPixels(c.twips), c.pixels) << c.twips;
    EXPECT_EQ(Twips::fromPixels(96), 1440);
    // rect converts x, y, width and height one by one: 120/15 = 8, 240/15 = 16, 1440/15 = 96, and
    // 7/15 rounds to 0.
    EXPECT_EQ(Twips::rect(120, 240, 1440, 7), QRect(8, 16, 96, 0));
}

} // namespace
