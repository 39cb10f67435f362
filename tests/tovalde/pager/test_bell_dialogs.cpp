/*
 * Exercises the bell list dialog and its entry editor against a real settings file, driving them
 * with simulated clicks and keys and checking widgets, message boxes and the stored keys. Each
 * case writes the file with writeEntries, builds a KmBell (which reads it), acts, then reads the
 * file back through Main's bell accessors to confirm what was saved. Modal editors are handled
 * with whileModal, which runs the test's steps from a timer while the modal loop started by the
 * click is running. The fixture shortens Bell's pauses and resets its shared abort flag, and
 * RecordingMessageBoxes stands in for every box the dialogs show. The BellTestCall cases dial a
 * modem emulator and watch the dialog's busy state during the call.
 */
#include "Bell.h"
#include "BellKeyFilter.h"
#include "Cp932.h"
#include "GTestQtText.h"
#include "KmBell.h"
#include "KmEditBell.h"
#include "Main.h"
#include "ModemEmulator.h"
#include "RecordingMessageBoxes.h"
#include "TestEnvironment.h"
#include "Twips.h"
#include "WidgetDriving.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMap>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>

namespace {

// Entries as a person keeps them: "title" or "title|check0|data0|wait0|check1|data1|wait1...".
void writeEntries(const TestEnvironment& env, const QStringList& entries) {
    QString text;
    for (int slot = 0; slot < entries.size(); ++slot) {
        // Field 0 is always the title; any further fields are read in groups of three per data
        // row.
        const QStringList fields = entries[slot].split(QLatin1Char('|'));
        text += QStringLiteral("[Bell%1]\r\nBellTitle=%2\r\n").arg(slot).arg(fields[0]);
        // The group starting at field i belongs to row (i-1)/3, so fields 1-3 go to row 0 and
        // fields 4-6 to row 1.
        for (int i = 1; i < fields.size(); i += 3) {
            const int row = (i - 1) / 3;
            // QStringList::value returns an empty string past the end, so a short trailing group
            // such as "A|1|123" still yields check and data for row 0 and no wait.
            const QString values[] = {fields[i], fields.value(i + 1), fields.value(i + 2)};
            const char* stems[] = {"BellChecked", "BellData", "BellWait"};
            for (int k = 0; k < 3; ++k) {
                // Empty fields write no key at all. In "B||||1|22|5", row 0 is skipped entirely
                // and row 1 gets checked 1, data 22 and wait 5.
                if (!values[k].isEmpty())
                    text += QStringLiteral("%1%2=%3\r\n")
                                .arg(QLatin1String(stems[k]))
                                .arg(row)
                                .arg(values[k]);
            }
        }
    }
    // Sections use CRLF line ends and Cp932 encoding, and the whole file is replaced, so each call
    // sets the complete list that the next KmBell opens.
    env.writeFile(env.programDirectory() + "/KmBell.inf", Cp932::encode(text));
}

// Builds distinct titles, one per slot, so cases can reach the 98, 99 and 100 entry limits without
// writing each title by hand.
QStringList numbered(int count) {
    QStringList titles;
    for (int i = 0; i < count; ++i)
        titles << QStringLiteral("呼出%1").arg(i);
    return titles;
}

// Returns the list's texts in display order, which the tests compare with the titles they wrote in
// slot order.
QStringList rows(const KmBell& dlg) {
    QStringList texts;
    for (int row = 0; row < dlg.ListBell->count(); ++row)
        texts << dlg.ListBell->item(row)->text();
    return texts;
}

// Goes by selectedItems rather than currentRow, so a row that is current but deselected, as after
// a control-click, counts as -1.
int selected(const KmBell& dlg) {
    const auto items = dlg.ListBell->selectedItems();
    return items.isEmpty() ? -1 : dlg.ListBell->row(items.front());
}

// The order is fixed here, so the expected lists in the cases must follow it.
QStringList enabledButtons(const KmBell& dlg) {
    QStringList names;
    for (QPushButton* button :
         {dlg.CommandNew, dlg.CommandEdit, dlg.CommandCopy, dlg.CommandDel, dlg.CommandUp,
          dlg.CommandDown, dlg.CommandTest, dlg.CommandClose}) {
        // mid(7) drops the seven letters of "Command", so "CommandDel" is reported as "Del".
        if (button->isEnabled())
            names << button->objectName().mid(7);
    }
    return names;
}

// Collects "key=value" for each non-empty key of one slot, in the order Main::bellKeys gives,
// straight from the file rather than from the dialog.
QStringList keysOf(int slot) {
    QStringList keys;
    for (const QString& key : Main::bellKeys()) {
        const QString value = Main::strReadBellInf(Main::strBellSection(slot), key);
        if (!value.isEmpty())
            keys << key + "=" + value;
    }
    return keys;
}

// Runs `action` on the modal dialog of type T once `start` has opened it, then returns.
template <typename T>
void whileModal(const std::function<void()>& start, const std::function<void(T&)>& action) {
    // The timer lives on the stack and ticks every 10 ms, including inside the nested event loop
    // that start() runs while the modal dialog is open.
    bool handled = false;
    QTimer poll;
    poll.setInterval(10);
    // handled ensures the action runs once, even though the timer keeps firing until it is
    // destroyed.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
            dialog && !handled) {
            handled = true;
            action(*dialog);
        }
    });
    poll.start();
    // start() is expected to block until the modal dialog closes, so action must close it. If no T
    // ever becomes the active modal widget, handled stays false and the check below fails.
    start();
    EXPECT_TRUE(handled);
}

void quickSleep(int milliseconds) {
    // usleep takes microseconds, so a request of 1000 ms sleeps 10000 µs, one hundredth of the
    // time asked for.
    QThread::usleep(static_cast<unsigned long>(milliseconds) * 10);
}

// Gives each test its own TestEnvironment and message-box recorder, and patches Bell's global
// sleep and abort state around the test.
class BellDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        // Installed before any dialog exists, so every pause during a test call goes through
        // quickSleep.
        Bell::setSleep(quickSleep);
        // g_bBellAbort is shared static state; a test that ended mid-abort would otherwise leave
        // it set for the next one.
        Bell::g_bBellAbort = false;
    }
    // An empty function gives the sleep setting back, so later tests do not inherit quickSleep.
    void TearDown() override { Bell::setSleep({}); }

    TestEnvironment env;
    RecordingMessageBoxes boxes;
};

} // namespace

TEST_F(BellDialogs, ListDialogLayout) {
    KmBell dlg;
    EXPECT_EQ(dlg.windowTitle(), "ポケベル登録");
    // Sizes and positions are given in twips and converted, so the expected numbers match the
    // layout table directly.
    EXPECT_EQ(dlg.size(), QSize(Twips::toPixels(6795), Twips::toPixels(3600)));
    // Equal minimum and maximum sizes mean the dialog cannot be resized.
    EXPECT_EQ(dlg.minimumSize(), dlg.maximumSize());
    const struct {
        QString name;
        QString caption;
        QRect twips;
    } controls[] = {
        {"ListBell", "", {405, 360, 4695, 2040}},
        {"CommandNew", "新規登録", {400, 2500, 1140, 300}},
        {"CommandEdit", "編集", {1590, 2500, 1140, 300}},
        {"CommandCopy", "複製", {2780, 2500, 1140, 300}},
        {"CommandDel", "削除", {3960, 2500, 1140, 300}},
        {"CommandUp", "上へ移動", {5200, 1020, 1140, 300}},
        {"CommandDown", "下へ移動", {5200, 1410, 1140, 300}},
        {"CommandTest", "発信テスト", {5200, 2500, 1140, 300}},
        {"CommandClose", "閉じる", {5200, 3150, 1140, 300}},
        {"Frame1", "", {135, 90, 6540, 2940}},
        {"lblBellStatus", "", {150, 3150, 4905, 315}},
    };
    // findChild looks controls up by object name, so a renamed control fails the ASSERT before its
    // geometry is compared.
    for (const auto& c : controls) {
        QWidget* control = dlg.findChild<QWidget*>(c.name);
        ASSERT_NE(control, nullptr) << c.name.toStdString();
        const QRect& t = c.twips;
        EXPECT_EQ(control->geometry(), Twips::rect(t.x(), t.y(), t.width(), t.height()))
            << c.name.toStdString();
        // Only push buttons carry a caption here; the list, frame and label entries have empty
        // captions that are not compared.
        if (auto* button = qobject_cast<QPushButton*>(control)) {
            EXPECT_EQ(button->text(), c.caption);
        }
    }
    EXPECT_TRUE(dlg.Frame1->title().isEmpty());
    EXPECT_TRUE(dlg.lblBellStatus->text().isEmpty());
    QStringList tabOrder{"ListBell"};
    // Walks the focus chain from the list until it wraps back or nine names are collected, keeping
    // only widgets that take Tab focus.
    for (QWidget* w = dlg.ListBell->nextInFocusChain(); w != dlg.ListBell && tabOrder.size() < 9;
         w = w->nextInFocusChain()) {
        if (w->focusPolicy() & Qt::TabFocus)
            tabOrder << w->objectName();
    }
    EXPECT_EQ(tabOrder,
              (QStringList{"ListBell", "CommandNew", "CommandEdit", "CommandCopy", "CommandDel",
                           "CommandUp", "CommandDown", "CommandTest", "CommandClose"}));
}

TEST_F(BellDialogs, ButtonStatesFollowTheSelection) {
    const struct {
        const char* name;
        QStringList entries;
        std::optional<int> select;
        QStringList enabled;
        // When set, the selected row is deselected with a control-click after the optional
        // setCurrentRow.
        bool controlClickSelectedRow = false;
    } cases[] = {
        {"no entries", {}, std::nullopt, {"New", "Close"}},
        {"one entry", {"A"}, std::nullopt, {"New", "Edit", "Copy", "Del", "Test", "Close"}},
        {"middle row",
         {"A", "B", "C"},
         1,
         {"New", "Edit", "Copy", "Del", "Up", "Down", "Test", "Close"}},
        {"last row", {"A", "B", "C"}, 2, {"New", "Edit", "Copy", "Del", "Up", "Test", "Close"}},
        {"nothing selected", {"A", "B"}, -1, {"New", "Close"}},
        {"selection clicked away", {"A", "B"}, std::nullopt, {"New", "Close"}, true},
        {"template", {"テンプレート", "B"}, 0, {"New", "Edit", "Copy", "Del", "Down", "Close"}},
        {"template in parentheses",
         {"A", "（テンプレート）携帯"},
         1,
         {"New", "Edit", "Copy", "Del", "Up", "Close"}},
        {"almost a template", {"テンプ"}, 0, {"New", "Edit", "Copy", "Del", "Test", "Close"}},
        {"98 entries", numbered(98), 0, {"New", "Edit", "Copy", "Del", "Down", "Test", "Close"}},
        {"99 entries", numbered(99), 0, {"Edit", "Copy", "Del", "Down", "Test", "Close"}},
        {"100 entries", numbered(100), 99, {"Edit", "Del", "Up", "Test", "Close"}},
    };
    // The same env is reused, and writeEntries replaces the file each round, so every case opens a
    // fresh list.
    for (const auto& c : cases) {
        writeEntries(env, c.entries);
        KmBell dlg;
        EXPECT_EQ(rows(dlg), c.entries) << c.name;
        // Opening selects row 0 whenever the list is not empty.
        EXPECT_EQ(selected(dlg), c.entries.isEmpty() ? -1 : 0) << c.name;
        // A select of -1 clears the selection, which differs from leaving it unset (nullopt),
        // where row 0 stays selected.
        if (c.select)
            dlg.ListBell->setCurrentRow(*c.select);
        if (c.controlClickSelectedRow) {
            // The dialog must be shown so the list viewport has geometry for the item rectangle to
            // hit.
            dlg.show();
            QListWidget* list = dlg.ListBell;
            QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier,
                              list->visualItemRect(list->currentItem()).center());
            EXPECT_EQ(selected(dlg), -1) << c.name;
        }
        // The table shows the rules: Up is off on the first row and Down on the last, and Test is
        // off for the template titles but not for a partial match. New is off from 99 entries and
        // Copy at 100.
        EXPECT_EQ(enabledButtons(dlg), c.enabled) << c.name;
    }
}

// [Bell1] and [Bell4] are not consecutive, and opening renumbers them to slots 0 and 1, keeping
// each section's other keys.
TEST_F(BellDialogs, OpeningPacksAHandWrittenFileSoRowsAreSlots) {
    env.writeFile(
        env.programDirectory() + "/KmBell.inf",
        Cp932::encode("[Bell1]\r\nBellTitle=一\r\n[Bell4]\r\nBellTitle=二\r\nBellData0=123\r\n"));
    KmBell dlg;
    EXPECT_EQ(rows(dlg), (QStringList{"一", "二"}));
    EXPECT_EQ(keysOf(0), QStringList{"BellTitle=一"});
    EXPECT_EQ(keysOf(1), (QStringList{"BellTitle=二", "BellData0=123"}));
    // The old Bell4 section is left empty after the rewrite, so row numbers and slot numbers agree
    // from then on.
    EXPECT_TRUE(keysOf(4).isEmpty());
}

// After deleting row 2 of five, D moves into row 2 and stays selected; deleting the last of three
// selects the new last row, 1.
TEST_F(BellDialogs, DeleteSelectsTheRowThatMovedIntoTheGapOrTheNewLast) {
    const struct {
        QStringList entries;
        int select;
        QStringList after;
        int selectedAfter;
    } cases[] = {
        {{"A", "B", "C", "D", "E"}, 2, {"A", "B", "D", "E"}, 2},
        {{"A", "B", "C"}, 2, {"A", "B"}, 1},
        {{"A"}, 0, {}, -1},
    };
    for (const auto& c : cases) {
        writeEntries(env, c.entries);
        KmBell dlg;
        dlg.ListBell->setCurrentRow(c.select);
        QTest::mouseClick(dlg.CommandDel, Qt::LeftButton);
        EXPECT_EQ(rows(dlg), c.after);
        EXPECT_EQ(selected(dlg), c.selectedAfter);
        // A second dialog reads the file again, which shows the deletion was saved and not only
        // shown.
        KmBell reopened;
        EXPECT_EQ(rows(reopened), c.after);
        if (c.after.isEmpty()) {
            EXPECT_EQ(enabledButtons(dlg), (QStringList{"New", "Close"}));
        }
    }
    // None of these titles is called by a rule, so no question is asked.
    EXPECT_TRUE(boxes.shown().isEmpty());
}

// Deleting an entry a rule calls asks first, naming the rules; the answer decides. An entry no
// rule calls, or one whose title another entry also has (the rules then call that one), goes
// without a question.
TEST_F(BellDialogs, DeletingAnEntryRulesCallAsksFirst) {
    // The callback given to KmBell maps a title to the names of the rules that call it; titles not
    // in the map get an empty list.
    const QMap<QString, QStringList> callers{{"夜間", {"すべて", "営業部", "総務部"}},
                                             {"携帯", {"大阪支店"}}};
    const QString question =
        QStringLiteral("ポケベル登録｢夜間｣は、次の転送先で使われています。\r\n\r\n"
                       "｢すべて｣\r\n｢営業部｣\r\n｢総務部｣\r\n\r\n"
                       "削除すると、これらの転送先ではポケベル呼出しができなくなります。\r\n"
                       "削除しますか？");
    const struct {
        const char* name;
        QStringList entries;
        int select;
        std::optional<MessageBox::Answer> answer; // none: no question
        QStringList after;
    } cases[] = {
        {"called, yes", {"夜間", "予備"}, 0, MessageBox::Answer::Yes, {"予備"}},
        {"called, no", {"夜間", "予備"}, 0, MessageBox::Answer::No, {"夜間", "予備"}},
        {"called by no rule", {"夜間", "予備"}, 1, std::nullopt, {"夜間"}},
        {"another entry has the title",
         {"夜間", "予備", "夜間"},
         0,
         std::nullopt,
         {"予備", "夜間"}},
    };
    // SCOPED_TRACE labels failures with the case name, and boxes.clear() keeps counts from one
    // case out of the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        writeEntries(env, c.entries);
        QStringList asked;
        // The dialog asks this callback for the rules of the selected title before deleting.
        KmBell dlg(nullptr, [&](const QString& title) {
            asked << title;
            return callers.value(title);
        });
        dlg.ListBell->setCurrentRow(c.select);
        // The answer is queued before the click, so the recorder can return it when the dialog
        // asks.
        if (c.answer)
            boxes.queueAnswer(*c.answer);
        QTest::mouseClick(dlg.CommandDel, Qt::LeftButton);

        EXPECT_EQ(rows(dlg), c.after);
        // With no queued answer, no box must appear; the remaining checks apply only to the asked
        // cases.
        ASSERT_EQ(boxes.shown().size(), c.answer ? 1 : 0);
        if (!c.answer)
            continue;
        const MessageBox::Request& box = boxes.shown().first();
        EXPECT_EQ(box.text, question);
        EXPECT_EQ(box.title, QStringLiteral("ポケベル登録"));
        EXPECT_EQ(box.icon, MessageBox::Icon::Question);
        EXPECT_EQ(box.buttons, MessageBox::Buttons::YesNo);
    }
}

TEST_F(BellDialogs, MovingExchangesEveryKeyOfTheTwoSlots) {
    // A's row 0 and B's row 1 fill different data rows, so a swap that mixed rows between slots
    // would show in keysOf.
    writeEntries(env, {"A|1|0312345678|3", "B||||1|22|5", "C"});
    KmBell dlg;
    // Selecting B (row 1) and moving it up swaps slots 0 and 1 in the file, not only the list
    // texts.
    dlg.ListBell->setCurrentRow(1);
    QTest::mouseClick(dlg.CommandUp, Qt::LeftButton);
    EXPECT_EQ(rows(dlg), (QStringList{"B", "A", "C"}));
    EXPECT_EQ(selected(dlg), 0);
    // Slot 0 now holds exactly B's keys and none of A's, so every key was exchanged, including
    // ones only one side had.
    EXPECT_EQ(keysOf(0),
              (QStringList{"BellTitle=B", "BellChecked1=1", "BellData1=22", "BellWait1=5"}));
    EXPECT_EQ(keysOf(1), (QStringList{"BellTitle=A", "BellChecked0=1", "BellData0=0312345678",
                                      "BellWait0=3"}));
    EXPECT_FALSE(dlg.CommandUp->isEnabled());

    // A is now at row 1; moving it down puts it in slot 2 and selects it there, the last row, so
    // Down turns off.
    dlg.ListBell->setCurrentRow(1);
    QTest::mouseClick(dlg.CommandDown, Qt::LeftButton);
    EXPECT_EQ(rows(dlg), (QStringList{"B", "C", "A"}));
    EXPECT_EQ(selected(dlg), 2);
    EXPECT_FALSE(dlg.CommandDown->isEnabled());
    EXPECT_EQ(keysOf(2), (QStringList{"BellTitle=A", "BellChecked0=1", "BellData0=0312345678",
                                      "BellWait0=3"}));
    // Slot 1 keeps only C's title, so no row keys of A were left behind.
    EXPECT_EQ(keysOf(1), QStringList{"BellTitle=C"});
}

TEST_F(BellDialogs, CopyAppendsTheSameEntryAndSelectsIt) {
    // "C|1|555|2|2|66" gives row 0 checked 1, data 555 and wait 2, and row 1 checked 2 and data 66
    // with no wait.
    writeEntries(env, {"A", "B", "C|1|555|2|2|66", "D", "E"});
    KmBell dlg;
    dlg.ListBell->setCurrentRow(2);
    QTest::mouseClick(dlg.CommandCopy, Qt::LeftButton);
    // The copy goes to the end of the list, not next to its source, and becomes the selection.
    EXPECT_EQ(rows(dlg), (QStringList{"A", "B", "C", "D", "E", "C"}));
    EXPECT_EQ(selected(dlg), 5);
    EXPECT_EQ(keysOf(5), keysOf(2));
    // Comparing against slot 2 and against literals shows the copy carries every key, including
    // the check value 2.
    EXPECT_EQ(keysOf(5), (QStringList{"BellTitle=C", "BellChecked0=1", "BellData0=555",
                                      "BellWait0=2", "BellChecked1=2", "BellData1=66"}));
}

TEST_F(BellDialogs, CopyFillsTheLastSlotThenStops) {
    writeEntries(env, numbered(99));
    KmBell dlg;
    dlg.ListBell->setCurrentRow(3);
    // New is already off at 99 entries while Copy stays on, so the last slot can only be filled by
    // copying.
    EXPECT_FALSE(dlg.CommandNew->isEnabled());
    QTest::mouseClick(dlg.CommandCopy, Qt::LeftButton);
    EXPECT_EQ(dlg.ListBell->count(), 100);
    EXPECT_EQ(selected(dlg), 99);
    // Slot 99 gets the copied title of row 3, so Bell99 is a valid section.
    EXPECT_EQ(Main::strReadBellInf("Bell99", "BellTitle"), "呼出3");
    EXPECT_FALSE(dlg.CommandCopy->isEnabled());
    // Calling the handler directly bypasses the disabled button; the count stays at 100 and no
    // Bell100 section appears.
    dlg.CommandCopy_Click();
    EXPECT_EQ(dlg.ListBell->count(), 100);
    EXPECT_TRUE(Main::strReadBellInf("Bell100", "BellTitle").isEmpty());
}

TEST_F(BellDialogs, NewEntryIsTypedAndSavedAfterTheLast) {
    writeEntries(env, {"A", "B"});
    KmBell dlg;
    dlg.show();
    // The click opens the editor modally, and the lambda types into it and presses the entry
    // button, which closes it.
    whileModal<KmEditBell>([&] { QTest::mouseClick(dlg.CommandNew, Qt::LeftButton); },
                           [&](KmEditBell& editor) {
                               EXPECT_EQ(editor.windowTitle(), "ポケベル新規登録");
                               EXPECT_TRUE(editor.TextTitle->text().isEmpty());
                               typeText(editor.TextTitle, "営業部 携帯");
                               QTest::mouseClick(editor.CheckData[0], Qt::LeftButton);
                               // Row 0 keeps digits and commas, so "0,03-1234a5" is stored as
                               // "0,0312345".
                               typeText(editor.TextData[0], "0,03-1234a5");
                               typeText(editor.TextWait[0], "1.5");
                               QTest::mouseClick(editor.CheckData[2], Qt::LeftButton);
                               // Other rows drop the comma, so "*1#, 2" becomes "*1# 2".
                               typeText(editor.TextData[2], "*1#, 2");
                               QTest::mouseClick(editor.CommandEntry, Qt::LeftButton);
                           });
    EXPECT_EQ(rows(dlg), (QStringList{"A", "B", "営業部 携帯"}));
    EXPECT_EQ(selected(dlg), 2);
    // The new entry takes slot 2, after the two existing ones. Rows left unchecked write no keys,
    // and the typed "1.5" is kept as "15" because the wait box takes digits only.
    EXPECT_EQ(keysOf(2),
              (QStringList{"BellTitle=営業部 携帯", "BellChecked0=1", "BellData0=0,0312345",
                           "BellWait0=15", "BellChecked2=1", "BellData2=*1# 2"}));
    EXPECT_TRUE(boxes.shown().isEmpty());
}

TEST_F(BellDialogs, NewEntryWithATitleHigherUpSelectsTheHigherOne) {
    writeEntries(env, {"A", "B"});
    KmBell dlg;
    dlg.show();
    whileModal<KmEditBell>([&] { dlg.CommandNew_Click(); },
                           [&](KmEditBell& editor) {
                               typeText(editor.TextTitle, "A");
                               QTest::mouseClick(editor.CommandEntry, Qt::LeftButton);
                           });
    EXPECT_EQ(rows(dlg), (QStringList{"A", "B", "A"}));
    // The saved title matches row 0, and the selection goes to that first row with it, not the
    // appended row 2.
    EXPECT_EQ(selected(dlg), 0);
}

TEST_F(BellDialogs, CancelledEditorWritesNothingAndSelectsByTheLastTitle) {
    // Rows 0 and 2 share the title X with different data, so selecting by title can be told apart
    // from selecting by row.
    writeEntries(env, {"X|1|123", "Y", "X|1|456"});
    const QByteArray before = env.readFile(env.programDirectory() + "/KmBell.inf");
    KmBell dlg;
    dlg.show();
    dlg.ListBell->setCurrentRow(2);
    // Double-clicking the list opens the editor on the current row, here slot 2 with data 456.
    whileModal<KmEditBell>([&] { dlg.ListBell_DblClick(); },
                           [&](KmEditBell& editor) {
                               EXPECT_EQ(editor.windowTitle(), "ポケベル設定編集");
                               EXPECT_EQ(editor.TextData[0]->text(), "456");
                               typeText(editor.TextData[0], "789");
                               QTest::mouseClick(editor.CommandCancel, Qt::LeftButton);
                           });
    // The whole file is compared byte for byte, so a cancel must not rewrite anything.
    EXPECT_EQ(env.readFile(env.programDirectory() + "/KmBell.inf"), before);
    // g_strLastTitle keeps the title of the edited entry, and the selection goes to the first row
    // with it, row 0, not the row that was edited.
    EXPECT_EQ(dlg.g_strLastTitle, "X");
    EXPECT_EQ(selected(dlg), 0);

    // A new entry given up on: the title from before decides, here "X" again.
    whileModal<KmEditBell>([&] { dlg.CommandNew_Click(); },
                           [&](KmEditBell& editor) { QTest::keyClick(&editor, Qt::Key_Escape); });
    EXPECT_EQ(env.readFile(env.programDirectory() + "/KmBell.inf"), before);
    EXPECT_EQ(selected(dlg), 0);

    // With no last title, a cancelled new entry leaves nothing selected, and only New and Close
    // stay enabled.
    dlg.g_strLastTitle.clear();
    whileModal<KmEditBell>([&] { dlg.CommandNew_Click(); },
                           [&](KmEditBell& editor) { editor.close(); });
    EXPECT_EQ(selected(dlg), -1);
    EXPECT_EQ(enabledButtons(dlg), (QStringList{"New", "Close"}));
}

TEST_F(BellDialogs, EditingSavesWaitsAndUncheckedRowsAsTheFileExpects) {
    // Slot 0 starts with row 0 (checked, 123, wait 3) and row 1 (checked, 45, wait 2).
    writeEntries(env, {"A|1|123|3|1|45|2"});
    KmBell dlg;
    dlg.show();
    whileModal<KmEditBell>([&] { QTest::mouseClick(dlg.CommandEdit, Qt::LeftButton); },
                           [&](KmEditBell& editor) {
                               EXPECT_EQ(editor.TextWait[0]->text(), "3");
                               // A row with no wait key shows "0" in the editor.
                               EXPECT_EQ(editor.TextWait[5]->text(), "0");
                               // Clearing first keeps typeText from appending to the existing "3".
                               editor.TextWait[0]->clear();
                               typeText(editor.TextWait[0], "0");
                               // Unchecking disables the data box but keeps its text, and the text
                               // is saved without a check key.
                               QTest::mouseClick(editor.CheckData[1], Qt::LeftButton);
                               EXPECT_FALSE(editor.TextData[1]->isEnabled());
                               EXPECT_EQ(editor.TextData[1]->text(), "45");
                               QTest::mouseClick(editor.CommandEntry, Qt::LeftButton);
                           });
    // A wait of 0 writes no BellWait0, and the unchecked row 1 keeps BellData1 and BellWait1 but
    // loses BellChecked1.
    EXPECT_EQ(keysOf(0), (QStringList{"BellTitle=A", "BellChecked0=1", "BellData0=123",
                                      "BellData1=45", "BellWait1=2"}));
    // Reopening shows the missing wait as "0" again; reject closes the modal editor without
    // saving.
    whileModal<KmEditBell>([&] { dlg.CommandEdit_Click(); },
                           [&](KmEditBell& editor) {
                               EXPECT_EQ(editor.TextWait[0]->text(), "0");
                               editor.reject();
                           });
}

TEST_F(BellDialogs, EmptyTitleIsRefusedAndTheEditorStaysOpen) {
    writeEntries(env, {"A|1|123"});
    KmBell dlg;
    // The editor is built directly with KmEditBell(dlg) rather than through a button, so the slot
    // to edit and the last title are set on the dialog first.
    dlg.g_iCurrentBellNum = 0;
    dlg.g_strLastTitle = "A";
    KmEditBell editor(dlg);
    editor.setWindowTitle("ポケベル設定編集");
    editor.show();
    editor.TextTitle->clear();
    QTest::mouseClick(editor.CommandEntry, Qt::LeftButton);
    ASSERT_EQ(boxes.shown().size(), 1);
    EXPECT_EQ(boxes.shown()[0].text, "タイトルは省略できません。");
    EXPECT_EQ(boxes.shown()[0].title, "ポケベル設定編集");
    EXPECT_EQ(boxes.shown()[0].icon, MessageBox::Icon::Exclamation);
    EXPECT_TRUE(editor.isVisible());
    // The refused save clears g_strLastTitle, while the file keeps slot 0 as it was.
    EXPECT_TRUE(dlg.g_strLastTitle.isEmpty());
    EXPECT_EQ(keysOf(0), (QStringList{"BellTitle=A", "BellChecked0=1", "BellData0=123"}));
}

TEST_F(BellDialogs, TextTheFileCannotHoldIsRefusedInsteadOfLost) {
    KmBell dlg;
    KmEditBell editor(dlg);
    editor.show();
    // The emoji cannot be encoded in Cp932, the encoding the file uses.
    editor.TextTitle->setText("携帯 😀");
    QTest::mouseClick(editor.CommandEntry, Qt::LeftButton);
    ASSERT_EQ(boxes.shown().size(), 1);
    EXPECT_EQ(boxes.shown()[0].icon, MessageBox::Icon::Exclamation);
    EXPECT_TRUE(editor.isVisible());
    // No slot has the title, so the refusal happened before anything was written.
    EXPECT_EQ(Main::iFindBellTitle("携帯 😀"), -1);
}

// A user who may not write the shared file is told, and nothing is taken as done: the editor
// stays open with what was typed, and the list shows the file as it is.
TEST_F(BellDialogs, ChangesTheSharedFileRefusesAreReportedNotDropped) {
    const QString file = env.programDirectory() + "/KmBell.inf";
    // Rewrites the three entries and then makes the file read-only for everyone; the ASSERT inside
    // ends the test if the permission change fails.
    const auto readOnly = [&] {
        writeEntries(env, {"A|1|111", "B|1|222", "C"});
        ASSERT_TRUE(
            QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    };
    // The warning names the file's full path, which comes from the environment's program
    // directory.
    const QString warning = QStringLiteral("ポケベル登録を保存できませんでした。\r\n"
                                           "%1 に書き込めるか確認してください。")
                                .arg(file);

    readOnly();
    {
        KmBell dlg;
        // Slot 1 is B, so a save that went through would show as "B2" in Bell1.
        dlg.g_iCurrentBellNum = 1;
        KmEditBell editor(dlg);
        editor.show();
        editor.TextTitle->setText("B2");
        QTest::mouseClick(editor.CommandEntry, Qt::LeftButton);
        ASSERT_EQ(boxes.shown().size(), 1);
        EXPECT_EQ(boxes.shown()[0].text, warning);
        EXPECT_EQ(boxes.shown()[0].icon, MessageBox::Icon::Exclamation);
        EXPECT_TRUE(editor.isVisible());
        EXPECT_EQ(editor.TextTitle->text(), "B2");
        // The file still has B, and the editor kept "B2" and stayed open, so nothing was lost or
        // taken as saved.
        EXPECT_EQ(Main::strReadBellInf("Bell1", "BellTitle"), "B");
    }

    // Each command writes to the file, so each must hit the same warning; delete is called through
    // its handler directly.
    const struct {
        const char* command;
        std::function<void(KmBell&)> click;
    } commands[] = {
        {"copy", [](KmBell& dlg) { QTest::mouseClick(dlg.CommandCopy, Qt::LeftButton); }},
        {"up", [](KmBell& dlg) { QTest::mouseClick(dlg.CommandUp, Qt::LeftButton); }},
        {"down", [](KmBell& dlg) { QTest::mouseClick(dlg.CommandDown, Qt::LeftButton); }},
        {"delete", [](KmBell& dlg) { dlg.CommandDel_Click(); }},
    };
    for (const auto& command : commands) {
        SCOPED_TRACE(command.command);
        boxes.clear();
        // Every command gets a fresh file and dialog, so a failed change cannot affect the next
        // case.
        readOnly();
        KmBell dlg;
        dlg.ListBell->setCurrentRow(1);
        command.click(dlg);
        ASSERT_EQ(boxes.shown().size(), 1);
        EXPECT_EQ(boxes.shown()[0].text, warning);
        // The list shows the file as it is, and row 1 stays selected.
        EXPECT_EQ(rows(dlg), (QStringList{"A", "B", "C"}));
        EXPECT_EQ(selected(dlg), 1);
    }
}

TEST_F(BellDialogs, EditorLayoutAndRowEnabling) {
    KmBell dlg;
    KmEditBell editor(dlg);
    EXPECT_EQ(editor.size(), QSize(Twips::toPixels(6795), Twips::toPixels(4080)));
    EXPECT_EQ(editor.TextTitle->geometry(), Twips::rect(1485, 405, 4635, 300));
    EXPECT_EQ(editor.Label11->text(), "タイトル：");
    EXPECT_EQ(editor.CommandEntry->text(), "登録");
    EXPECT_EQ(editor.CommandCancel->text(), "キャンセル");
    EXPECT_EQ(editor.Image1->geometry(), Twips::rect(180, 180, 6405, 3345));
    QStringList tabOrder;
    // Twenty-one names is TextTitle, three widgets for each of six rows and the two buttons; the
    // comparison below fails if kRows is not six.
    for (QWidget* w = editor.TextTitle; tabOrder.size() < 21; w = w->nextInFocusChain()) {
        if (w->focusPolicy() & Qt::TabFocus)
            tabOrder << w->objectName();
    }
    QStringList expectedOrder{"TextTitle"};
    for (int r = 0; r < BellInf::kRows; ++r) {
        expectedOrder << QStringLiteral("CheckData(%1)").arg(r)
                      << QStringLiteral("TextData(%1)").arg(r)
                      << QStringLiteral("TextWait(%1)").arg(r);
        EXPECT_EQ(editor.CheckData[r]->text(), r == 0 ? "発信先：" : "データ：");
        // Rows are 405 twips apart, so row 3's check box sits at 990 + 3 × 405 = 2205 twips.
        EXPECT_EQ(editor.CheckData[r]->geometry(), Twips::rect(450, 990 + 405 * r, 1000, 240));
        EXPECT_EQ(editor.TextData[r]->geometry(), Twips::rect(1485, 945 + 405 * r, 4100, 300));
        EXPECT_EQ(editor.TextWait[r]->geometry(), Twips::rect(5715, 945 + 405 * r, 400, 300));
        EXPECT_EQ(editor.LabelSec[r]->geometry(), Twips::rect(6165, 990 + 405 * r, 405, 300));
        EXPECT_EQ(editor.LabelSec[r]->text(), "秒");
    }
    EXPECT_EQ(tabOrder, expectedOrder + QStringList({"CommandEntry", "CommandCancel"}));

    const QColor face = QApplication::palette().color(QPalette::Button);
    const QColor window = QApplication::palette().color(QPalette::Base);
    // The check below only means something if the button face and base colours differ in the
    // running style.
    ASSERT_NE(face, window);
    editor.show();
    for (int r = 0; r < BellInf::kRows; ++r) {
        EXPECT_FALSE(editor.TextData[r]->isEnabled());
        EXPECT_FALSE(editor.TextWait[r]->isEnabled());
        EXPECT_FALSE(editor.LabelSec[r]->isEnabled());
        // Disabled data boxes take the button face as their base colour instead of the usual text
        // background.
        EXPECT_EQ(editor.TextData[r]->palette().color(QPalette::Base), face);
    }
    // Checking row 3 enables only that row's data box, wait box and seconds label, and the wait
    // box gets the normal base colour back.
    QTest::mouseClick(editor.CheckData[3], Qt::LeftButton);
    EXPECT_TRUE(editor.TextData[3]->isEnabled());
    EXPECT_TRUE(editor.TextWait[3]->isEnabled());
    EXPECT_TRUE(editor.LabelSec[3]->isEnabled());
    EXPECT_EQ(editor.TextWait[3]->palette().color(QPalette::Base), window);
    EXPECT_FALSE(editor.TextData[2]->isEnabled());
}

TEST_F(BellDialogs, GreyRowsStayOffUntilClickedOn) {
    // Row 0 is stored with check value 2 and row 1 with 7.
    writeEntries(env, {"A|2|123|0|7|45"});
    KmBell dlg;
    dlg.g_iCurrentBellNum = 0;
    KmEditBell editor(dlg);
    editor.show();
    // Check value 2 opens as partly checked with the data box still disabled, and 7 opens
    // unchecked.
    EXPECT_EQ(editor.CheckData[0]->checkState(), Qt::PartiallyChecked);
    EXPECT_FALSE(editor.TextData[0]->isEnabled());
    EXPECT_EQ(editor.CheckData[1]->checkState(), Qt::Unchecked);
    // A click from the grey state goes to Checked and enables the box; the next click unchecks it.
    QTest::mouseClick(editor.CheckData[0], Qt::LeftButton);
    EXPECT_EQ(editor.CheckData[0]->checkState(), Qt::Checked);
    EXPECT_TRUE(editor.TextData[0]->isEnabled());
    QTest::mouseClick(editor.CheckData[0], Qt::LeftButton);
    EXPECT_EQ(editor.CheckData[0]->checkState(), Qt::Unchecked);
    EXPECT_FALSE(editor.TextData[0]->isEnabled());
    // Clicking on never brings the grey state back, neither to this row nor to a row that
    // opened unchecked.
    for (QCheckBox* box : {editor.CheckData[0], editor.CheckData[1]}) {
        QTest::mouseClick(box, Qt::LeftButton);
        EXPECT_EQ(box->checkState(), Qt::Checked) << box->objectName().toStdString();
        QTest::mouseClick(box, Qt::LeftButton);
        EXPECT_EQ(box->checkState(), Qt::Unchecked) << box->objectName().toStdString();
    }
}

TEST_F(BellDialogs, KeyFiltersOfTheDataAndWaitBoxes) {
    KmBell dlg;
    KmEditBell editor(dlg);
    editor.show();
    // Every row is checked first so all data and wait boxes are enabled and can receive text.
    for (QCheckBox* box : editor.CheckData)
        QTest::mouseClick(box, Qt::LeftButton);
    // Each box filters key by key: row 0 keeps digits, comma, space, # and *; other rows also drop
    // the comma; wait boxes keep digits only; full-width characters are dropped; the title box
    // takes anything.
    const struct {
        QLineEdit* box;
        QString typed;
        QString kept;
    } cases[] = {
        {editor.TextData[0], "0,12 3#*", "0,12 3#*"}, {editor.TextData[1], "1,2-3aB.", "123"},
        {editor.TextData[5], "# * 9", "# * 9"},       {editor.TextData[2], "０１２ｱ＃", ""},
        {editor.TextWait[0], "1.5s,-", "15"},         {editor.TextWait[4], " 3#", "3"},
        {editor.TextTitle, "ﾃｽﾄ-1,a.", "ﾃｽﾄ-1,a."},
    };
    for (const auto& c : cases) {
        // typeText appends to what the box holds, so the later Backspace checks act on these
        // results.
        typeText(c.box, c.typed);
        EXPECT_EQ(c.box->text(), c.kept) << c.box->objectName().toStdString();
    }

    // Backspace still corrects; a paste shortcut is a control character the boxes drop.
    QTest::keyClick(editor.TextData[0], Qt::Key_Backspace);
    // Backspace removed the last "*" from "0,12 3#*", and on the wait box it turns "15" into "1".
    EXPECT_EQ(editor.TextData[0]->text(), "0,12 3#");
    QTest::keyClick(editor.TextWait[0], Qt::Key_Backspace);
    EXPECT_EQ(editor.TextWait[0]->text(), "1");

    // Tab is not typed into a box: it moves on through the tab order, both ways.
    QApplication::setActiveWindow(&editor);
    const struct {
        QWidget* from;
        Qt::Key key;
        QWidget* to;
    } moves[] = {
        {editor.TextData[0], Qt::Key_Tab, editor.TextWait[0]},
        {editor.TextWait[0], Qt::Key_Tab, editor.CheckData[1]},
        {editor.TextData[4], Qt::Key_Backtab, editor.CheckData[4]},
        {editor.TextWait[5], Qt::Key_Tab, editor.CommandEntry},
    };
    // The editor is made the active window first, so QApplication::focusWidget reports focus
    // inside it after each key.
    for (const auto& m : moves) {
        m.from->setFocus();
        QTest::keyClick(m.from, m.key,
                        m.key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        const QWidget* focus = QApplication::focusWidget();
        EXPECT_EQ(focus ? focus->objectName() : QString(), m.to->objectName())
            << m.from->objectName().toStdString();
    }
    // The text is unchanged after the Tab moves, so no tab character reached the box.
    EXPECT_EQ(editor.TextData[0]->text(), "0,12 3#");

    // Text committed by an input method goes through the same filter.
    QInputMethodEvent commit;
    // An input method commit skips key events, and the same filter still turns "12ab,3" into "123"
    // on row 3.
    commit.setCommitString("12ab,3");
    QApplication::sendEvent(editor.TextData[3], &commit);
    EXPECT_EQ(editor.TextData[3]->text(), "123");
}

TEST_F(BellDialogs, KeyFilterTable) {
    const struct {
        QChar c;
        bool dataRow0;
        bool dataRow1;
        bool wait;
    } cases[] = {
        {'0', true, true, true},
        {'9', true, true, true},
        {' ', true, true, false},
        {'#', true, true, false},
        {'*', true, true, false},
        {',', true, false, false},
        {'-', false, false, false},
        {'.', false, false, false},
        {'a', false, false, false},
        {QChar(8), true, true, true},
        {QChar(127), true, true, true},
        {QChar(22), false, false, false},
        {QChar(0xFF10), false, false, false},
    };
    for (const auto& c : cases) {
        // Row 0 and rows 1 to 5 differ only in the comma; rows 1 and 5 are both checked against
        // dataRow1.
        EXPECT_EQ(BellKeyFilter::bAcceptDataChar(c.c, 0), c.dataRow0) << c.c.unicode();
        EXPECT_EQ(BellKeyFilter::bAcceptDataChar(c.c, 1), c.dataRow1) << c.c.unicode();
        // Codes 8 and 127 pass every filter, so editing keys keep working in boxes that refuse
        // most characters.
        EXPECT_EQ(BellKeyFilter::bAcceptDataChar(c.c, 5), c.dataRow1) << c.c.unicode();
        EXPECT_EQ(BellKeyFilter::bAcceptWaitChar(c.c), c.wait) << c.c.unicode();
    }
}

// The test call, against the modem emulator on a real pseudo-terminal.
class BellTestCall : public BellDialogs {
protected:
    // Lists the dialog's direct child widgets that are enabled, by object name; sorting makes the
    // comparison independent of child order.
    QStringList controlsEnabled(const KmBell& dlg) {
        QStringList names;
        for (QWidget* w : dlg.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (w->isEnabled())
                names << w->objectName();
        }
        names.sort();
        return names;
    }
};

TEST_F(BellTestCall, RunsWithEverythingElseDisabledAndCannotBeClosed) {
    ModemEmulator modem(env.winePrefix());
    ASSERT_TRUE(modem.isReady());
    // Row 0 is a template title and row 1 is a real entry with two checked rows, so the test call
    // dials row 1's two numbers.
    writeEntries(env, {"テンプレート|1|000", "携帯|1|0312345678|1|1|88|1"});
    KmBell dlg;
    dlg.show();
    dlg.ListBell->setCurrentRow(1);
    QStringList during;
    QString buttonText;
    QString status;
    bool stillOpen = false;
    // The click below blocks for the whole call, so this zero-delay single-shot timer fires inside
    // the call to look at the dialog while it is busy.
    QTimer probe;
    probe.setSingleShot(true);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        during = controlsEnabled(dlg);
        buttonText = dlg.CommandTest->text();
        status = dlg.lblBellStatus->text();
        EXPECT_TRUE(dlg.s_bTestBusy);
        // Both closing and Escape are tried during the call; the dialog must stay visible.
        dlg.close();
        QTest::keyClick(&dlg, Qt::Key_Escape);
        stillOpen = dlg.isVisible();
    });
    // The probe is started before the click so it is already pending when the call's event
    // processing begins.
    probe.start(0);
    QTest::mouseClick(dlg.CommandTest, Qt::LeftButton);

    EXPECT_EQ(during, (QStringList{"CommandTest", "lblBellStatus"}));
    EXPECT_EQ(buttonText, "テスト中断");
    EXPECT_EQ(status, "発信テスト中、しばらくお待ちください．．．");
    EXPECT_TRUE(stillOpen);
    // A call that went through says so.
    ASSERT_EQ(boxes.shown().size(), 1);
    EXPECT_EQ(boxes.shown().at(0).text, "正常に終了しました。");
    EXPECT_EQ(boxes.shown().at(0).title, "ポケベル登録");
    EXPECT_EQ(boxes.shown().at(0).icon, MessageBox::Icon::Information);
    // The emulator logs each command: two setup commands, each checked row's number dialled in row
    // order, then hang-up.
    EXPECT_EQ(modem.transcript(),
              (QStringList{"ATZ", "ATE0Q0X0V1", "ATDT0312345678;", "ATDT88;", "ATH0"}));
    EXPECT_EQ(dlg.CommandTest->text(), "発信テスト");
    EXPECT_TRUE(dlg.lblBellStatus->text().isEmpty());
    // After the call the controls come back; Down stays off because row 1 is the last row.
    EXPECT_EQ(enabledButtons(dlg),
              (QStringList{"New", "Edit", "Copy", "Del", "Up", "Test", "Close"}));
    EXPECT_TRUE(dlg.ListBell->isEnabled());
    EXPECT_FALSE(dlg.s_bTestBusy);
    EXPECT_FALSE(Bell::g_bBellAbort);
    dlg.close();
    EXPECT_FALSE(dlg.isVisible());
}

TEST_F(BellTestCall, SecondClickAbortsDuringAPause) {
    ModemEmulator modem(env.winePrefix());
    ASSERT_TRUE(modem.isReady());
    // A wait of 600 after the first number keeps the call paused long enough for a second click to
    // land before 88 would be dialled.
    writeEntries(env, {"携帯|1|0312345678|600|1|88"});
    KmBell dlg;
    dlg.show();
    QString status;
    bool testEnabled = true;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        // Clicks only once: the call must be running, not yet aborting and past the first number,
        // and after that click the abort flag holds further ticks back.
        if (!dlg.s_bTestBusy || Bell::g_bBellAbort ||
            !modem.transcript().contains("ATDT0312345678;"))
            return;
        QTest::mouseClick(dlg.CommandTest, Qt::LeftButton);
        status = dlg.lblBellStatus->text();
        testEnabled = dlg.CommandTest->isEnabled();
    });
    watcher.start(5);
    QTest::mouseClick(dlg.CommandTest, Qt::LeftButton);
    // The first click returns only after the aborted call ends, so the watcher has already done
    // its one click.
    watcher.stop();

    EXPECT_EQ(status, "発信テスト中断処理中．．．");
    EXPECT_FALSE(testEnabled);
    ASSERT_EQ(boxes.shown().size(), 1);
    EXPECT_EQ(boxes.shown()[0].text, "発信テストを中断しました。");
    EXPECT_EQ(boxes.shown()[0].title, "ポケベル登録");
    EXPECT_EQ(boxes.shown()[0].icon, MessageBox::Icon::Exclamation);
    // transcriptOnceItHas waits until four lines are logged; hang-up follows the first number
    // directly and 88 is never dialled.
    EXPECT_EQ(modem.transcriptOnceItHas(4),
              (QStringList{"ATZ", "ATE0Q0X0V1", "ATDT0312345678;", "ATH0"}));
    EXPECT_FALSE(Bell::g_bBellAbort);
    EXPECT_FALSE(dlg.s_bTestBusy);
    EXPECT_TRUE(dlg.CommandTest->isEnabled());
}

TEST_F(BellTestCall, FailuresAreReportedWithTheStopIcon) {
    const struct {
        const char* name;
        QString entry;
        bool modem;
        bool abortWhileInitialising;
        QString message;
    } cases[] = {
        {"no modem", "携帯|1|123", false, false, "COMポートのオープンに失敗しました。"},
        {"no number", "携帯|1||0|1|88", true, false, "呼び出し情報がありません。"},
        {"abort during initialisation", "携帯|1|123", true, true,
         "COMポートのオープンに失敗しました。"},
    };
    // The optional emulator is destroyed at the end of each round, so each case starts with COM1
    // unplugged.
    for (const auto& c : cases) {
        std::optional<ModemEmulator> modem;
        // Without a modem, COM1 is a link whose device has gone.
        QFile::remove(env.winePrefix() + "/dosdevices/com1");
        QFile::link(env.root() + "/unplugged", env.winePrefix() + "/dosdevices/com1");
        // With "--default silence" the modem does not answer setup, so the queued second click
        // aborts while the port is still being set up; this reports the same port-open message.
        if (c.modem)
            modem.emplace(env.winePrefix(), 1,
                          c.abortWhileInitialising ? QStringList{"--default", "silence"}
                                                   : QStringList{});
        writeEntries(env, {c.entry});
        boxes.clear();
        KmBell dlg;
        dlg.show();
        QTimer abort;
        abort.setSingleShot(true);
        // The single-shot timer clicks Test again from inside the running call, acting as the
        // abort button.
        QObject::connect(&abort, &QTimer::timeout,
                         [&] { QTest::mouseClick(dlg.CommandTest, Qt::LeftButton); });
        if (c.abortWhileInitialising)
            abort.start(0);
        // The "no number" entry has row 0 checked with empty data, and it fails even though row 1
        // holds 88.
        QTest::mouseClick(dlg.CommandTest, Qt::LeftButton);
        ASSERT_EQ(boxes.shown().size(), 1) << c.name;
        EXPECT_EQ(boxes.shown()[0].text, c.message) << c.name;
        EXPECT_EQ(boxes.shown()[0].title, "ポケベル登録") << c.name;
        EXPECT_EQ(boxes.shown()[0].icon, MessageBox::Icon::Critical) << c.name;
        EXPECT_FALSE(dlg.s_bTestBusy) << c.name;
        EXPECT_FALSE(Bell::g_bBellAbort) << c.name;
    }
}
