// The suite's internet-fax profile file: where it is, which profiles become routes of the
// destination dialog, and the address a route's profile mails to.
#include "IfaxProfiles.h"
#include "IniFile.h"
#include "ItemList.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QMap>
#include <QTest>

#include <memory>

using ProfileNames = QMap<int, QString>;
// Lets QFETCH carry a number-to-name map as a data column. QMap iterates its keys in ascending
// order.
Q_DECLARE_METATYPE(ProfileNames)

namespace {
const QString kSuiteIfaxProfile = QStringLiteral("C:\\KORIMBA\\Inifile\\IFAXPROF.INI");
// The one section whose PROFILECNT, PROFILENAMEn and PROFILEADDRESSn keys count. The tests also
// write matching keys under other names or sections as decoys.
const QString kSection = QStringLiteral("IFAXPROF");
} // namespace

class IfaxProfilesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls init and cleanup around every test function and every data row, so each row
    // starts from a new TestEnvironment with no profile keys left over from the last row.
    void init() {
        env_ = std::make_unique<TestEnvironment>();
        // The suite's folders, as its set-up leaves them: profile writes make no folders.
        QDir(env_->winePrefix()).mkpath(QStringLiteral("drive_c/KORIMBA/Inifile"));
    }
    void cleanup() { env_.reset(); }

    // Rows show that an empty windir leaves a bare KMB32.INI, that windir is joined with exactly
    // one backslash and keeps its case, and that a directory gets one trailing backslash. A
    // missing or empty directory key gives an empty directory.
    void suitePathsFollowWindirAndTheSuiteProfile_data() {
        QTest::addColumn<QString>("windir");
        QTest::addColumn<QString>("suiteDirectory"); // "KMB Directory"; null: the key is missing
        QTest::addColumn<QString>("suiteIniPath");
        QTest::addColumn<QString>("suiteDir");

        QTest::newRow("no windir, directory with backslash")
            << QString() << QStringLiteral("C:\\KORIMBA\\") << QStringLiteral("KMB32.INI")
            << QStringLiteral("C:\\KORIMBA\\");
        QTest::newRow("no windir, directory without backslash")
            << QString() << QStringLiteral("D:\\Fax\\KORIMBA") << QStringLiteral("KMB32.INI")
            << QStringLiteral("D:\\Fax\\KORIMBA\\");
        QTest::newRow("windir without backslash, in another case")
            << QStringLiteral("C:\\WINDOWS") << QStringLiteral("C:\\KORIMBA\\")
            << QStringLiteral("C:\\WINDOWS\\KMB32.INI") << QStringLiteral("C:\\KORIMBA\\");
        QTest::newRow("windir with backslash")
            << QStringLiteral("C:\\windows\\") << QStringLiteral("C:\\KORIMBA")
            << QStringLiteral("C:\\windows\\KMB32.INI") << QStringLiteral("C:\\KORIMBA\\");
        QTest::newRow("directory key missing")
            << QString() << QString() << QStringLiteral("KMB32.INI") << QString();
        QTest::newRow("directory key empty")
            << QString() << QStringLiteral("") << QStringLiteral("KMB32.INI") << QString();
    }

    void suitePathsFollowWindirAndTheSuiteProfile() {
        QFETCH(QString, windir);
        QFETCH(QString, suiteDirectory);
        QFETCH(QString, suiteIniPath);
        QFETCH(QString, suiteDir);
        // Written in every row, so KMB32.INI exists even in the missing-key row, which then tests
        // a file without the key rather than no file at all.
        IniFile::bWriteIni(QStringLiteral("KMB32.INI"), QStringLiteral("Monitor"),
                           QStringLiteral("AutoReceive"), QStringLiteral("0"));
        if (!suiteDirectory.isNull())
            QVERIFY(IniFile::bWriteIni(QStringLiteral("KMB32.INI"), QStringLiteral("Path"),
                                       QStringLiteral("KMB Directory"), suiteDirectory));

        const IfaxProfiles::SuitePaths paths = IfaxProfiles::suitePaths(windir);
        QCOMPARE(paths.strSuiteIniPath, suiteIniPath);
        QCOMPARE(paths.strSuiteDir, suiteDir);
        // The profile path is always suiteDir plus Inifile\IFAXPROF.INI. With an empty suiteDir it
        // is the bare relative path that aMissingProfileFileGivesNoProfiles also reads.
        QCOMPARE(paths.strIfaxProfPath, suiteDir + QStringLiteral("Inifile\\IFAXPROF.INI"));
    }

    // count is the raw PROFILECNT text, names maps profile number to PROFILENAMEn, and routes is
    // what appendNames must add, in number order.
    void profilesBecomeRoutesInProfileOrder_data() {
        QTest::addColumn<QString>("count"); // null: "PROFILECNT" is missing
        QTest::addColumn<ProfileNames>("names");
        QTest::addColumn<QStringList>("routes");

        const ProfileNames fourBranches{{1, QStringLiteral("本社")},
                                        {2, QStringLiteral("大阪支店")},
                                        {3, QStringLiteral("名古屋支店")},
                                        {4, QStringLiteral("福岡支店")}};
        QTest::newRow("all named") << QStringLiteral("4") << fourBranches
                                   << QStringList{"本社", "大阪支店", "名古屋支店", "福岡支店"};
        // The count is rounded half to even, not truncated: truncating 3.5 would list three names,
        // not four.
        QTest::newRow("2.5 rounds down to the even 2")
            << QStringLiteral("2.5") << fourBranches << QStringList{"本社", "大阪支店"};
        QTest::newRow("3.5 rounds up to the even 4")
            << QStringLiteral("3.5") << fourBranches
            << QStringList{"本社", "大阪支店", "名古屋支店", "福岡支店"};
        // A leading blank is skipped and reading stops at the first character that is not part of
        // a number, so " 3件" counts 3.
        QTest::newRow("count with trailing text") << QStringLiteral(" 3件") << fourBranches
                                                  << QStringList{"本社", "大阪支店", "名古屋支店"};
        QTest::newRow("empty count") << QStringLiteral("") << fourBranches << QStringList{};
        QTest::newRow("missing count") << QString() << fourBranches << QStringList{};
        // A count written as a Japanese numeral is not a number and gives no routes, just like an
        // empty, missing or negative count.
        QTest::newRow("count that is no number")
            << QStringLiteral("三") << fourBranches << QStringList{};
        QTest::newRow("negative count") << QStringLiteral("-2") << fourBranches << QStringList{};
        // The count bounds the walk: names 2 to 4 exist but only number 1 is read.
        QTest::newRow("count below the names")
            << QStringLiteral("1") << fourBranches << QStringList{"本社"};
        // Numbers 2 and 5 are missing and 3 is empty. Each is skipped, and the walk goes on to 6
        // instead of stopping at the first gap.
        QTest::newRow("gaps and empty names are skipped, the walk goes on")
            << QStringLiteral("6")
            << ProfileNames{{1, QStringLiteral("本社")},
                            {3, QStringLiteral("")},
                            {4, QStringLiteral("福岡支店")},
                            {6, QStringLiteral("札幌支店")}}
            << QStringList{"本社", "福岡支店", "札幌支店"};
        // Only names that begin with full-width テンプレート, either alone or after an ASCII or
        // full-width opening parenthesis, are dropped. The half-width form, a leading blank,
        // square brackets and the word in mid-name all stay.
        QTest::newRow("templates are left out")
            << QStringLiteral("8") << ProfileNames{{1, QStringLiteral("テンプレート1")},
                                                   {2, QStringLiteral("(テンプレート)")},
                                                   {3, QStringLiteral("（テンプレートA")},
                                                   {4, QStringLiteral("Aテンプレート")},
                                                   {5, QStringLiteral("ﾃﾝﾌﾟﾚｰﾄ1")},
                                                   {6, QStringLiteral("(ﾃﾝﾌﾟﾚｰﾄ)")},
                                                   {7, QStringLiteral(" テンプレート")},
                                                   {8, QStringLiteral("［テンプレート］")}}
            << QStringList{"Aテンプレート", "ﾃﾝﾌﾟﾚｰﾄ1", "(ﾃﾝﾌﾟﾚｰﾄ)", " テンプレート",
                           "［テンプレート］"};
        // Suffixes are read as whole decimal numbers: 10 and 12 are found, and the missing 11 is
        // skipped.
        QTest::newRow("numbers past nine") << QStringLiteral("12")
                                           << ProfileNames{{1, QStringLiteral("一")},
                                                           {10, QStringLiteral("十")},
                                                           {12, QStringLiteral("十二")}}
                                           << QStringList{"一", "十", "十二"};
    }

    void profilesBecomeRoutesInProfileOrder() {
        QFETCH(QString, count);
        QFETCH(ProfileNames, names);
        QFETCH(QStringList, routes);
        // Skipped when null, so the missing-count row has no PROFILECNT key at all.
        if (!count.isNull())
            QVERIFY(IniFile::bWriteIni(kSuiteIfaxProfile, kSection, QStringLiteral("PROFILECNT"),
                                       count));
        for (auto it = names.cbegin(); it != names.cend(); ++it)
            QVERIFY(IniFile::bWriteIni(kSuiteIfaxProfile, kSection,
                                       QStringLiteral("PROFILENAME%1").arg(it.key()), it.value()));
        // Keys that only resemble the profile keys are not profiles.
        IniFile::bWriteIni(kSuiteIfaxProfile, kSection, QStringLiteral("PROFILENAME01"),
                           QStringLiteral("ゼロ付き"));
        // Same key as profile 1 but in section OTHER. Its name never appears in routes, so only
        // kSection is read.
        IniFile::bWriteIni(kSuiteIfaxProfile, QStringLiteral("OTHER"),
                           QStringLiteral("PROFILENAME1"), QStringLiteral("別セクション"));

        StringItemList list;
        // An item already in the list shows that appendNames appends after what is there rather
        // than replacing it.
        list.addItem(QStringLiteral("先頭"));
        IfaxProfiles::appendNames(list, kSuiteIfaxProfile);
        QCOMPARE(list.items, QStringList{QStringLiteral("先頭")} + routes);
    }

    // No profile file is written, and neither the absolute path nor the relative one that an empty
    // suite directory yields exists.
    void aMissingProfileFileGivesNoProfiles() {
        StringItemList list;
        IfaxProfiles::appendNames(list, kSuiteIfaxProfile);
        IfaxProfiles::appendNames(list, QStringLiteral("Inifile\\IFAXPROF.INI"));
        QVERIFY(list.items.isEmpty());
    }

    // A damaged count must not keep the dialog busy for long; the profiles there are still listed.
    void aDamagedCountEndsAtTheIntegerLimit() {
        // 1e9 is read as a number far past range, and the walk is limited to 32767, the largest
        // 16-bit signed value. So names 2 and 32767 are listed and 32768 is not.
        QVERIFY(IniFile::bWriteIni(kSuiteIfaxProfile, kSection, QStringLiteral("PROFILECNT"),
                                   QStringLiteral("1e9")));
        QVERIFY(IniFile::bWriteIni(kSuiteIfaxProfile, kSection, QStringLiteral("PROFILENAME2"),
                                   QStringLiteral("本社")));
        QVERIFY(IniFile::bWriteIni(kSuiteIfaxProfile, kSection, QStringLiteral("PROFILENAME32767"),
                                   QStringLiteral("最後")));
        QVERIFY(IniFile::bWriteIni(kSuiteIfaxProfile, kSection, QStringLiteral("PROFILENAME32768"),
                                   QStringLiteral("範囲外")));
        StringItemList list;
        IfaxProfiles::appendNames(list, kSuiteIfaxProfile);
        QCOMPARE(list.items, (QStringList{"本社", "最後"}));
    }

    // A route names its profile by the name the list shows; the address is the one of that
    // profile's number.
    void aRouteFindsTheAddressOfItsProfile_data() {
        QTest::addColumn<QString>("route");
        // number is the profile's key suffix. Zero means find must return no value.
        QTest::addColumn<int>("number"); // 0: no such route
        QTest::addColumn<QString>("address");

        // The stored address has blanks on both sides, and find returns it trimmed.
        QTest::newRow("address given, blanks around it")
            << QStringLiteral("大阪支店") << 2 << QStringLiteral("osaka-gw@example.jp");
        // The profile exists but has no PROFILEADDRESS3, so it is found with an empty address.
        QTest::newRow("no address") << QStringLiteral("名古屋支店") << 3 << QString();
        // Profiles 1 and 6 are both named 本社. The lower number wins, with its own address.
        QTest::newRow("two of one name: the first listed")
            << QStringLiteral("本社") << 1 << QStringLiteral("honsha@example.jp");
        // Only PROFILEADDRESS5 would count. PROFILEADDRESS05 is a different key.
        QTest::newRow("a key with a leading zero is no address")
            << QStringLiteral("福岡支店") << 5 << QString();
        // 札幌支店 is profile 7 and PROFILECNT is 6, so find stops before it, as the list does.
        QTest::newRow("past the count") << QStringLiteral("札幌支店") << 0 << QString();
        // Templates are filtered out of find as well as out of the list, even when they have an
        // address.
        QTest::newRow("a template is no route")
            << QStringLiteral("テンプレート1") << 0 << QString();
        // The route is not trimmed before comparing.
        QTest::newRow("names compare exactly") << QStringLiteral("大阪支店 ") << 0 << QString();
        QTest::newRow("empty route") << QString() << 0 << QString();
    }

    void aRouteFindsTheAddressOfItsProfile() {
        QFETCH(QString, route);
        QFETCH(int, number);
        QFETCH(QString, address);
        // One fixed profile file serves every row. PROFILECNT 6 deliberately leaves profile 7
        // outside the count.
        const QList<std::pair<QString, QString>> keys = {
            {"PROFILECNT", "6"},
            {"PROFILENAME1", "本社"},
            {"PROFILEADDRESS1", "honsha@example.jp"},
            {"PROFILENAME2", "大阪支店"},
            {"PROFILEADDRESS2", "  osaka-gw@example.jp "},
            {"PROFILENAME3", "名古屋支店"},
            {"PROFILENAME4", "テンプレート1"},
            {"PROFILEADDRESS4", "template@example.jp"},
            {"PROFILENAME5", "福岡支店"},
            {"PROFILEADDRESS05", "fukuoka@example.jp"},
            {"PROFILENAME6", "本社"},
            {"PROFILEADDRESS6", "second@example.jp"},
            {"PROFILENAME7", "札幌支店"},
            {"PROFILEADDRESS7", "sapporo@example.jp"},
        };
        for (const auto& [key, value] : keys)
            QVERIFY(IniFile::bWriteIni(kSuiteIfaxProfile, kSection, key, value));

        const std::optional<IfaxProfiles::Profile> found =
            IfaxProfiles::find(kSuiteIfaxProfile, route);
        QCOMPARE(found.has_value(), number != 0);
        if (!found)
            return;
        QCOMPARE(found->number, number);
        // The returned name is the route exactly, so a match is never found by trimming or by
        // case.
        QCOMPARE(found->name, route);
        QCOMPARE(found->address, address);
    }

private:
    std::unique_ptr<TestEnvironment> env_;
};

// Builds a main with a QCoreApplication and no GUI. The moc include below is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(IfaxProfilesTest)
#include "test_ifax_profiles.moc"
