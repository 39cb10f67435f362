/*
 * Tests the rule-editing helpers against hand-built forwarding rules. It covers building the fax
 * number list from the all-folders rule and every receive-folder row, splitting a stored fax
 * destination into the dialog's number and route boxes, joining those boxes back into a stored
 * form, and finding the pager rules that name a title. Table-driven tests stream each case's label
 * into the failure message; no state is shared between tests.
 */
#include "GTestQtText.h"
#include "ItemList.h"
#include "RuleEditing.h"

#include <gtest/gtest.h>
#include <ostream>

namespace {

// A rule must carry this exact type name for its destination to be listed; the last number-list
// case shows that the shorter "FAX" does not qualify.
const QString kFax = QStringLiteral("FAXまたはメールに転送");

// Every row gets the same folder name and fax ID, so cases differ only in the rule's type and
// destination; tests that need distinct folders overwrite strFolder afterwards.
ReceiveFolderRow folder(const QString& port, const QString& adr) {
    ReceiveFolderRow row;
    row.strFolder = QStringLiteral("受信");
    row.strFaxId = QStringLiteral("0311112222");
    row.rule = {port, adr};
    return row;
}

// The number list takes the number part of every fax rule, switched on or not, in rule order.
TEST(FaxNumberList, HoldsTheNumberOfEveryFaxRuleInRuleOrder) {
    // Each case gives the all-folders rule, the folder rows and the exact list expected, with what
    // naming the case when it fails.
    const struct {
        const char* what;
        ForwardingRule allRule;
        QVector<ReceiveFolderRow> rows;
        QStringList numbers;
    } cases[] = {
        {"nothing to list", {QStringLiteral("(なし)"), QString()}, {}, {}},
        {"the all-folders number first, then the folders in profile order",
         {kFax, QStringLiteral("0298765432＞ローカルモデム")},
         {folder(kFax, QStringLiteral("0612345678")),
          folder(kFax, QStringLiteral("0312345678＞FAXモデム共有サーバー"))},
         {"0298765432", "0612345678", "0312345678"}},
        {"a number used twice is listed twice",
         {kFax, QStringLiteral("0312345678")},
         {folder(kFax, QStringLiteral("0312345678＞ローカルモデム"))},
         {"0312345678", "0312345678"}},
        {"mail addresses given as route and empty destinations add nothing",
         {kFax, QStringLiteral("＞soumu@example.jp")},
         {folder(kFax, QString()), folder(kFax, QStringLiteral("＞taro@example.jp")),
          folder(kFax, QStringLiteral("hanako@example.jp"))},
         {"hanako@example.jp"}},
        {"other types and short type names are passed over",
         {QStringLiteral("FAX"), QStringLiteral("0311111111")},
         {folder(QStringLiteral("プリンタで印刷"), QStringLiteral("0322222222")),
          folder(QStringLiteral("ポケベル呼出し"), QStringLiteral("0333333333")),
          folder(QString(), QStringLiteral("0344444444"))},
         {}},
    };
    // A fresh store per case keeps one case's rows out of the next.
    for (const auto& c : cases) {
        ForwardingRuleStore rules;
        rules.allRule = c.allRule;
        rules.rows = c.rows;
        StringItemList list;
        // Seeding the list with a stale item checks that INS_SetFaxList replaces the list's
        // contents rather than appending to them.
        list.items = {QStringLiteral("left over from before")};
        RuleEditing::INS_SetFaxList(list, rules);
        EXPECT_EQ(list.items, c.numbers) << c.what;
    }
}

// What the dialog's boxes show for a stored fax destination, and what registering them
// unchanged stores: an old route name keeps its number and comes back under its current name.
TEST(FaxDestinationInTheDialog, OpensInItsBoxesAndComesBack) {
    // level is passed both to the split and to the join: at 2 the route box is filled and stored,
    // at 1 it stays empty and only the number is stored, as the level-1 case with the same stored
    // text shows. A stored half-width '>' is also read as the separator and comes back full-width.
    const struct {
        const char* stored;
        int level;
        const char* number;
        const char* route;
        const char* registered;
    } cases[] = {
        {"0312345678＞ローカルモデム", 2, "0312345678", "ローカルモデム",
         "0312345678＞ローカルモデム"},
        {"0312345678＞ＮＰサーバー", 2, "0312345678", "FAXモデム共有サーバー",
         "0312345678＞FAXモデム共有サーバー"},
        {"0312345678＞インターネット", 2, "0312345678", "インターネットFAXの標準の宛先",
         "0312345678＞インターネットFAXの標準の宛先"},
        {"0312345678>ＮＰサーバー", 2, "0312345678", "FAXモデム共有サーバー",
         "0312345678＞FAXモデム共有サーバー"},
        {"＞taro@example.jp", 2, "", "taro@example.jp", "＞taro@example.jp"},
        {"0312345678", 2, "0312345678", "", "0312345678"},
        {"0312345678＞ＮＰサーバー", 1, "0312345678", "", "0312345678"},
        {"", 2, "", "", ""},
    };
    for (const auto& c : cases) {
        const QString stored = QString::fromUtf8(c.stored);
        const RuleEditing::FaxBoxes boxes = RuleEditing::faxBoxesFor(stored, c.level);
        EXPECT_EQ(boxes.number, QString::fromUtf8(c.number)) << c.stored;
        EXPECT_EQ(boxes.route, QString::fromUtf8(c.route)) << c.stored;
        // Joining the unchanged boxes under rule type 1 must give the registered form, so every
        // case is a full round trip.
        EXPECT_EQ(RuleEditing::registeredDestination(1, boxes.number, boxes.route, c.level),
                  QString::fromUtf8(c.registered))
            << c.stored;
    }
}

// Only a fax rule on an engine that takes routes gets a route part.
TEST(FaxDestinationInTheDialog, RouteIsAddedOnlyToAFaxRuleWhereRoutesAreTaken) {
    // Types other than 1 take the number box alone; type 0 with an empty number yields an empty
    // destination even when a route is given.
    const QString route = QStringLiteral("ローカルモデム");
    EXPECT_EQ(RuleEditing::registeredDestination(1, QStringLiteral("0312"), route, 2),
              QStringLiteral("0312＞ローカルモデム"));
    EXPECT_EQ(RuleEditing::registeredDestination(1, QStringLiteral("0312"), route, 1),
              QStringLiteral("0312"));
    EXPECT_EQ(RuleEditing::registeredDestination(2, QStringLiteral("PDF"), route, 2),
              QStringLiteral("PDF"));
    EXPECT_EQ(RuleEditing::registeredDestination(0, QString(), route, 2), QString());
}

// A pager entry is called by the rules of type pager that name its title exactly, switched on
// or not: the all-folders rule by "すべて", the folders by their names in profile order.
TEST(PagerCallers, RulesNamingTheTitleExactly) {
    const QString pager = QStringLiteral("ポケベル呼出し");
    ForwardingRuleStore rules;
    rules.allRule = {pager, QStringLiteral("夜間")};
    rules.allSwitch = 0;
    ReceiveFolderRow sales = folder(pager, QStringLiteral("夜間"));
    sales.strFolder = QStringLiteral("営業部");
    ReceiveFolderRow printed = folder(QStringLiteral("プリンタで印刷"), QStringLiteral("夜間"));
    printed.strFolder = QStringLiteral("総務部");
    // Differs from the other titles only by a trailing space, so it is matched only by that exact
    // title.
    ReceiveFolderRow other = folder(pager, QStringLiteral("夜間 "));
    other.strFolder = QStringLiteral("経理部");
    ReceiveFolderRow osaka = folder(pager, QStringLiteral("夜間"));
    osaka.strFolder = QStringLiteral("大阪支店");
    rules.rows = {sales, printed, other, osaka};

    // The all-folders rule is listed although allSwitch is 0, and the printing row is skipped
    // although it names the same title, because its type differs.
    EXPECT_EQ(RuleEditing::rulesCallingPager(rules, QStringLiteral("夜間")),
              (QStringList{"すべて", "営業部", "大阪支店"}));
    EXPECT_EQ(RuleEditing::rulesCallingPager(rules, QStringLiteral("夜間 ")),
              QStringList{"経理部"});
    EXPECT_EQ(RuleEditing::rulesCallingPager(rules, QStringLiteral("携帯")), QStringList());
}

} // namespace
