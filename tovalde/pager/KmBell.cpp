/*
 * Dialog that lists the pager call entries and lets the user add, edit, copy, delete, reorder and
 * test-dial them. List rows stand for store slots: commands pack the store through `Main` so that
 * row n is slot n, then rebuild the list, restore a selection and recompute the buttons with
 * `INS_ButtonEnabled`. Editing goes through the modal `KmEditBell`, with `g_iCurrentBellNum` (-1
 * for a new entry) saying which slot is edited and `g_strLastTitle` used to select the row again
 * afterwards. A test call runs `Bell::iCallBell` inside the click handler while it lets events
 * run. `s_bTestBusy` turns the test button into an abort button and keeps the dialog from closing.
 */
#include "KmBell.h"

#include "Bell.h"
#include "FormControls.h"
#include "HelpTopic.h"
#include "KmEditBell.h"
#include "Main.h"
#include "MessageBox.h"
#include "Twips.h"
#include "WidgetItemList.h"

#include <QCloseEvent>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

namespace {

// The list dialog stops offering "新規登録" one entry before the store is full.
constexpr int kMostNewEntries = 99;

using FormControls::commandButton;

} // namespace

// `callers_` may be empty; then deleting never asks about rules.
KmBell::KmBell(QWidget* parent, PagerCallers callers)
    : QDialog(parent), callers_(std::move(callers)) {
    buildControls();
    Form_Load();
}

void KmBell::buildControls() {
    setObjectName(QStringLiteral("KmBell"));
    setWindowTitle(QStringLiteral("ポケベル登録"));
    HelpTopic::set(this, QStringLiteral("pager"));
    setFont(QFont(QStringLiteral("ＭＳ Ｐゴシック"), 9));
    // Sizes and positions are given in twips and converted to pixels by `Twips`.
    setFixedSize(Twips::toPixels(6795), Twips::toPixels(3600));

    Frame1 = new QGroupBox(this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setGeometry(Twips::rect(135, 90, 6540, 2940));

    ListBell = new QListWidget(this);
    ListBell->setObjectName(QStringLiteral("ListBell"));
    ListBell->setGeometry(Twips::rect(405, 360, 4695, 2040));
    ListBell->setSelectionMode(QAbstractItemView::SingleSelection);
    ListBell->setSortingEnabled(false);

    CommandNew = commandButton(this, "CommandNew", QStringLiteral("新規登録"),
                               Twips::rect(400, 2500, 1140, 300));
    CommandEdit = commandButton(this, "CommandEdit", QStringLiteral("編集"),
                                Twips::rect(1590, 2500, 1140, 300));
    CommandCopy = commandButton(this, "CommandCopy", QStringLiteral("複製"),
                                Twips::rect(2780, 2500, 1140, 300));
    CommandDel = commandButton(this, "CommandDel", QStringLiteral("削除"),
                               Twips::rect(3960, 2500, 1140, 300));
    CommandUp = commandButton(this, "CommandUp", QStringLiteral("上へ移動"),
                              Twips::rect(5200, 1020, 1140, 300));
    CommandDown = commandButton(this, "CommandDown", QStringLiteral("下へ移動"),
                                Twips::rect(5200, 1410, 1140, 300));
    CommandTest = commandButton(this, "CommandTest", QStringLiteral("発信テスト"),
                                Twips::rect(5200, 2500, 1140, 300));
    CommandClose = commandButton(this, "CommandClose", QStringLiteral("閉じる"),
                                 Twips::rect(5200, 3150, 1140, 300));

    lblBellStatus = new QLabel(this);
    lblBellStatus->setObjectName(QStringLiteral("lblBellStatus"));
    lblBellStatus->setGeometry(Twips::rect(150, 3150, 4905, 315));

    // The frame is drawn around the list and the buttons, beneath them.
    Frame1->lower();
    // Tab order runs from the list through the buttons in the order of this array.
    QWidget* const order[] = {ListBell,  CommandNew,  CommandEdit, CommandCopy, CommandDel,
                              CommandUp, CommandDown, CommandTest, CommandClose};
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    // A control-click takes the selection away without moving the current row, so the buttons
    // follow the selection itself.
    connect(ListBell, &QListWidget::itemSelectionChanged, this, &KmBell::ListBell_Click);
    connect(ListBell, &QListWidget::itemDoubleClicked, this, &KmBell::ListBell_DblClick);
    connect(CommandNew, &QPushButton::clicked, this, &KmBell::CommandNew_Click);
    connect(CommandEdit, &QPushButton::clicked, this, &KmBell::CommandEdit_Click);
    connect(CommandCopy, &QPushButton::clicked, this, &KmBell::CommandCopy_Click);
    connect(CommandDel, &QPushButton::clicked, this, &KmBell::CommandDel_Click);
    connect(CommandUp, &QPushButton::clicked, this, &KmBell::CommandUp_Click);
    connect(CommandDown, &QPushButton::clicked, this, &KmBell::CommandDown_Click);
    connect(CommandTest, &QPushButton::clicked, this, &KmBell::CommandTest_Click);
    connect(CommandClose, &QPushButton::clicked, this, &KmBell::CommandClose_Click);
}

// Entries written by hand may leave gaps; packing first makes every row's position its slot,
// which every command here relies on.
void KmBell::Form_Load() {
    Main::PackBellInf();
    refillList();
    if (ListBell->count() > 0)
        selectRow(0);
    INS_ButtonEnabled();
}

void KmBell::refillList() {
    ListWidgetItems items(ListBell);
    Main::SetBellTitleList(items);
    // A refill leaves no row current, so every caller selects the row it wants afterwards.
    ListBell->setCurrentRow(-1);
}

void KmBell::selectRow(int row) {
    ListBell->setCurrentRow(row);
}

// The current item counts only while it is also selected. After a control-click removes the
// selection this returns -1, and the commands that need a row do nothing.
int KmBell::selectedRow() const {
    const QListWidgetItem* item = ListBell->currentItem();
    return item && item->isSelected() ? ListBell->row(item) : -1;
}

// Example: with 3 entries and row 2 selected, Up is enabled and Down is disabled (2 < 2 fails).
// With nothing selected, only New (while allowed) stays enabled.
void KmBell::INS_ButtonEnabled() {
    const int sel = selectedRow();
    const int count = ListBell->count();
    const QString title = sel >= 0 ? ListBell->item(sel)->text() : QString();
    CommandEdit->setEnabled(sel >= 0);
    CommandDel->setEnabled(sel >= 0);
    // A copy goes after the last entry; with every slot taken there is nowhere to put it.
    CommandCopy->setEnabled(sel >= 0 && count < Main::kBellSlots);
    CommandNew->setEnabled(count < kMostNewEntries);
    CommandUp->setEnabled(sel > 0);
    CommandDown->setEnabled(sel >= 0 && sel < count - 1 && count > 1);
    // A test needs a non-empty title that `Main::bIsBellTemplate` does not reject.
    CommandTest->setEnabled(sel >= 0 && !title.isEmpty() && !Main::bIsBellTemplate(title));
}

// Selects the first row whose text equals `g_strLastTitle`. When none matches, the list keeps no
// selection.
void KmBell::INS_SelectLastTitle() {
    if (g_strLastTitle.isEmpty() || ListBell->count() == 0)
        return;
    for (int row = 0; row < ListBell->count(); ++row) {
        if (ListBell->item(row)->text() == g_strLastTitle) {
            selectRow(row);
            return;
        }
    }
}

// A failed swap warns here, so callers only decide where the selection goes.
bool KmBell::INS_SwapBellInf(int varSrc, int varDest) {
    if (Main::SwapBellInf(varSrc, varDest))
        return true;
    warnNotWritten(this);
    return false;
}

// The warning names the store file in native separators and takes the caption of the window it
// appears over.
void KmBell::warnNotWritten(QWidget* over) {
    MessageBox::show(over,
                     QStringLiteral("ポケベル登録を保存できませんでした。\r\n"
                                    "%1 に書き込めるか確認してください。")
                         .arg(QDir::toNativeSeparators(Main::strBellInfPath())),
                     over->windowTitle(), MessageBox::Icon::Exclamation);
}

void KmBell::showEditor(const QString& caption) {
    // The editor is given this dialog and runs modally; the list is rebuilt only after it returns.
    KmEditBell editor(*this);
    editor.setWindowTitle(caption);
    editor.exec();
}

void KmBell::ListBell_Click() {
    INS_ButtonEnabled();
}

void KmBell::ListBell_DblClick() {
    CommandEdit_Click();
}

void KmBell::CommandNew_Click() {
    Main::PackBellInf();
    refillList();
    // -1 tells the editor that a new entry is being made rather than a slot edited.
    g_iCurrentBellNum = -1;
    showEditor(QStringLiteral("ポケベル新規登録"));
    refillList();
    INS_SelectLastTitle();
    INS_ButtonEnabled();
}

void KmBell::CommandEdit_Click() {
    const int sel = selectedRow();
    // The title is recorded, or cleared when nothing is selected, before the check, so a later
    // reselect does not pick a stale title.
    g_strLastTitle = sel >= 0 ? ListBell->item(sel)->text() : QString();
    if (sel < 0)
        return;
    g_iCurrentBellNum = sel;
    showEditor(QStringLiteral("ポケベル設定編集"));
    // The store is packed again after the editor, so rows match slots before the list is rebuilt.
    Main::PackBellInf();
    refillList();
    INS_SelectLastTitle();
    INS_ButtonEnabled();
}

void KmBell::CommandCopy_Click() {
    const int count = ListBell->count();
    const int sel = selectedRow();
    if (sel < 0 || count >= Main::kBellSlots)
        return;
    // The copy goes to slot `count`, just after the last entry. Example: with 4 entries, copying
    // row 1 writes slot 4 and then row 4 is selected. On failure the source row stays selected.
    const bool copied = Main::CopyAndPackBellInf(sel, count);
    if (!copied)
        warnNotWritten(this);
    refillList();
    selectRow(copied ? count : sel);
    INS_ButtonEnabled();
}

// Rules name an entry by its title; with the entry gone they would call nothing. Another entry
// of the same title would stand in for it, so then there is nothing to ask.
bool KmBell::confirmDelete(int row) {
    // Without a way to look up rules, deletion goes ahead without asking.
    if (!callers_)
        return true;
    const QString title = ListBell->item(row)->text();
    // Another entry with the same title means the rules still find an entry, so there is nothing
    // to ask.
    for (int other = 0; other < ListBell->count(); ++other) {
        if (other != row && ListBell->item(other)->text() == title)
            return true;
    }
    // `callers_` returns the names of the rules that use this title; with none, the entry is
    // deleted without asking.
    const QStringList rules = callers_(title);
    if (rules.isEmpty())
        return true;
    QStringList names;
    for (const QString& rule : rules)
        names.append(QStringLiteral("｢%1｣").arg(rule));
    const QString text =
        QStringLiteral("ポケベル登録｢%1｣は、次の転送先で使われています。\r\n\r\n%2\r\n\r\n"
                       "削除すると、これらの転送先ではポケベル呼出しができなくなります。\r\n"
                       "削除しますか？")
            .arg(title, names.join(QStringLiteral("\r\n")));
    // Only the Yes answer deletes; closing the box counts as No.
    return MessageBox::show(this, text, windowTitle(), MessageBox::Icon::Question,
                            MessageBox::Buttons::YesNo) == MessageBox::Answer::Yes;
}

void KmBell::CommandDel_Click() {
    const int sel = selectedRow();
    if (sel < 0 || !confirmDelete(sel))
        return;
    if (!Main::DeleteAndPackBellInf(sel))
        warnNotWritten(this);
    refillList();
    // The same row index then holds the entry that followed the deleted one. Deleting the last row
    // selects the new last row, and an emptied list selects nothing. Example: deleting row 2 of 3
    // selects row 1.
    if (ListBell->count() > sel)
        selectRow(sel);
    else if (ListBell->count() > 0)
        selectRow(ListBell->count() - 1);
    INS_ButtonEnabled();
}

void KmBell::CommandUp_Click() {
    const int sel = selectedRow();
    if (sel <= 0)
        return;
    // When the swap fails the selection stays on the row it was on.
    const bool moved = INS_SwapBellInf(sel, sel - 1);
    refillList();
    selectRow(moved ? sel - 1 : sel);
    INS_ButtonEnabled();
}

void KmBell::CommandDown_Click() {
    const int sel = selectedRow();
    const int count = ListBell->count();
    // The guard repeats the Down button's enable rule, for calls that do not come from an enabled
    // button.
    if (count <= 1 || sel < 0 || sel >= count - 1)
        return;
    const bool moved = INS_SwapBellInf(sel, sel + 1);
    refillList();
    selectRow(moved ? sel + 1 : sel);
    INS_ButtonEnabled();
}

// One button starts a test call and, clicked again while the call lets window events run,
// asks it to stop.
void KmBell::CommandTest_Click() {
    // A second click only raises the abort flag, which the dialer's waits check. Disabling the
    // button keeps the abort from being asked for twice.
    if (s_bTestBusy) {
        lblBellStatus->setText(QStringLiteral("発信テスト中断処理中．．．"));
        CommandTest->setEnabled(false);
        Bell::g_bBellAbort = true;
        return;
    }
    s_bTestBusy = true;
    // Every control is disabled, then the test button alone is enabled again so it can serve to
    // abort.
    setControlsEnabled(false);
    CommandTest->setEnabled(true);
    lblBellStatus->setEnabled(true);
    CommandTest->setText(QStringLiteral("テスト中断"));
    lblBellStatus->setText(QStringLiteral("発信テスト中、しばらくお待ちください．．．"));

    // The call runs within this handler; its waits let the button's second click be handled. The
    // list is disabled, so the selected row cannot change meanwhile.
    const int rc = Bell::iCallBell(selectedRow());

    lblBellStatus->clear();
    // A nonzero code is reported as an error even when the call was aborted. Only a result of 0
    // with the flag raised counts as aborted.
    if (rc != 0) {
        MessageBox::show(this, Bell::strGetBellResultMsg(rc), windowTitle(),
                         MessageBox::Icon::Critical);
    } else if (Bell::g_bBellAbort) {
        MessageBox::show(this, QStringLiteral("発信テストを中断しました。"), windowTitle(),
                         MessageBox::Icon::Exclamation);
    } else {
        // A call that went through would otherwise look like one that never started.
        MessageBox::show(this, Bell::strGetBellResultMsg(rc), windowTitle(),
                         MessageBox::Icon::Information);
    }
    CommandTest->setText(QStringLiteral("発信テスト"));
    setControlsEnabled(true);
    INS_ButtonEnabled();
    // The flag is cleared only once the call has returned, so the next test starts without an
    // abort pending.
    Bell::g_bBellAbort = false;
    s_bTestBusy = false;
}

void KmBell::CommandClose_Click() {
    close();
}

// Only direct children are touched: the frame, the list, the buttons and the status label.
void KmBell::setControlsEnabled(bool enabled) {
    for (QWidget* control : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        control->setEnabled(enabled);
}

void KmBell::closeEvent(QCloseEvent* event) {
    // While a test call runs, the dialog stays open; the call has to end, or be aborted with the
    // button, first.
    if (s_bTestBusy) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void KmBell::reject() {
    // Escape and other rejects are ignored during a test call, for the same reason as closing.
    if (s_bTestBusy)
        return;
    QDialog::reject();
}
