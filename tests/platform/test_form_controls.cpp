#include "CutText.h"
#include "FormControls.h"
#include "HelpTopic.h"
#include "WidgetDriving.h"

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

namespace {

struct TwoButtonDialog {
    QDialog dialog;
    QLineEdit* box = new QLineEdit(&dialog);
    QPushButton* entry =
        FormControls::commandButton(&dialog, QStringLiteral("CommandEntry"), QStringLiteral("登録"),
                                    Twips::rect(0, 600, 1140, 300));
    QPushButton* cancel = FormControls::commandButton(&dialog, QStringLiteral("CommandCan"),
                                                      QStringLiteral("キャンセル"),
                                                      Twips::rect(1200, 600, 1140, 300));
    QSignalSpy entryClicks{entry, &QPushButton::clicked};
    QSignalSpy cancelClicks{cancel, &QPushButton::clicked};

    TwoButtonDialog() {
        dialog.show();
        dialog.activateWindow();
    }
};

TEST(FormControls, EnterPressesTheFocusedButtonOnly) {
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        TwoButtonDialog form;
        form.cancel->setFocus();
        QTest::keyClick(form.cancel, key);
        EXPECT_EQ(form.cancelClicks.count(), 1);
        EXPECT_EQ(form.entryClicks.count(), 0);
    }
}

TEST(FormControls, EnterInATextBoxPressesNoButton) {
    TwoButtonDialog form;
    // The entry button had the focus before: in a plain dialog it would now be the default.
    form.entry->setFocus();
    form.box->setFocus();
    QTest::keyClick(form.box, Qt::Key_Return);
    EXPECT_EQ(form.entryClicks.count(), 0);
    EXPECT_EQ(form.cancelClicks.count(), 0);
    EXPECT_TRUE(form.dialog.isVisible());
}

TEST(FormControls, ADisabledButtonIgnoresEnter) {
    TwoButtonDialog form;
    form.entry->setFocus();
    form.entry->setEnabled(false);
    QTest::keyClick(form.entry, Qt::Key_Return);
    EXPECT_EQ(form.entryClicks.count(), 0);
}

TEST(FormControls, ControlsCarryTheirNameAndTwipsGeometry) {
    TwoButtonDialog form;
    EXPECT_EQ(form.entry->objectName(), QStringLiteral("CommandEntry"));
    EXPECT_EQ(form.entry->geometry(), QRect(0, 40, 76, 20));
    EXPECT_FALSE(form.entry->autoDefault());
}

// Enter in a box the dialog names presses its accepting button, also in a combo box's edit
// field, where the text then goes nowhere else; a multi-line box keeps Enter for its lines.
TEST(FormControls, EnterInTheNamedBoxesPressesTheButton) {
    TwoButtonDialog form;
    auto* combo = new QComboBox(&form.dialog);
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::InsertAtBottom);
    auto* list = new QComboBox(&form.dialog);
    list->addItems({QStringLiteral("A"), QStringLiteral("B")});
    auto* lines = new QPlainTextEdit(&form.dialog);
    FormControls::pressOnEnter(form.entry, {form.box, combo, list});

    const struct {
        const char* name;
        QWidget* target;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int presses;
    } cases[] = {
        {"text box, Return", form.box, Qt::Key_Return, Qt::NoModifier, 1},
        {"text box, keypad Enter", form.box, Qt::Key_Enter, Qt::KeypadModifier, 1},
        {"text box, Shift+Return", form.box, Qt::Key_Return, Qt::ShiftModifier, 0},
        {"combo box's edit field", combo->lineEdit(), Qt::Key_Return, Qt::NoModifier, 1},
        {"drop-down list", list, Qt::Key_Return, Qt::NoModifier, 1},
        {"multi-line box", lines, Qt::Key_Return, Qt::NoModifier, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        form.entryClicks.clear();
        c.target->setFocus();
        QTest::keyClick(c.target, c.key, c.modifiers);
        EXPECT_EQ(form.entryClicks.count(), c.presses);
        EXPECT_EQ(form.cancelClicks.count(), 0);
    }
    EXPECT_EQ(combo->count(), 0) << "the typed text went into the list";
    EXPECT_EQ(lines->toPlainText(), QStringLiteral("\n"));
}

TEST(FormControls, DisabledButtonIsNotPressedFromABox) {
    TwoButtonDialog form;
    FormControls::pressOnEnter(form.entry, {form.box});
    form.entry->setEnabled(false);
    form.box->setFocus();
    QTest::keyClick(form.box, Qt::Key_Return);
    EXPECT_EQ(form.entryClicks.count(), 0);
}

// A window names its topic; what is inside it, and a window over it that names none, shares it.
TEST(HelpTopic, TopicOfTheNearestWindowThatNamesOne) {
    QDialog outer;
    HelpTopic::set(&outer, QStringLiteral("destination"));
    auto* box = new QLineEdit(&outer);
    QMessageBox message(&outer);
    QDialog inner(&outer);
    HelpTopic::set(&inner, QStringLiteral("pager"));
    auto* innerBox = new QLineEdit(&inner);
    QDialog alone;

    EXPECT_EQ(HelpTopic::of(&outer), QStringLiteral("destination"));
    EXPECT_EQ(HelpTopic::of(box), QStringLiteral("destination"));
    EXPECT_EQ(HelpTopic::of(&message), QStringLiteral("destination"));
    EXPECT_EQ(HelpTopic::of(innerBox), QStringLiteral("pager"));
    EXPECT_EQ(HelpTopic::of(&alone), QString());
}

// A label as the main window's rule labels are: framed, white, black text, 160 x 19 pixels.
template <typename Label> void dressAsARuleLabel(Label& label) {
    label.setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label.setFixedSize(160, 19);
    label.setAutoFillBackground(true);
    QPalette palette = label.palette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::WindowText, Qt::black);
    label.setPalette(palette);
    label.show();
}

QImage pictureOfAPlainLabel(const QString& text) {
    QLabel plain(text);
    dressAsARuleLabel(plain);
    return plain.grab().toImage();
}

// A text too long for the label is drawn up to "…" where a plain label would draw it, instead of
// being cut through a character at the edge, and shows whole as the tooltip; text() stays whole.
// A text that fits is drawn as a plain label draws it, with no tooltip.
TEST(ElidedLabel, TextTooLongEndsInAnEllipsisAndShowsWholeAsTheTooltip) {
    const QString longText =
        QStringLiteral("0312345678＞インターネットFAXの標準の宛先＞営業部共有サーバー＞本社");
    ElidedLabel label(longText);
    dressAsARuleLabel(label);

    EXPECT_TRUE(label.isCut());
    EXPECT_EQ(label.text(), longText);
    EXPECT_EQ(toolTipAt(&label, label.rect().center()), longText);
    const QImage cut = label.grab().toImage();
    EXPECT_NE(cut, pictureOfAPlainLabel(longText));
    QString shortened = longText;
    while (!shortened.isEmpty() && cut != pictureOfAPlainLabel(shortened + QStringLiteral("…")))
        shortened.chop(1);
    EXPECT_FALSE(shortened.isEmpty()) << "no text ending in an ellipsis draws as the label does";

    label.setText(QStringLiteral("03123"));
    EXPECT_FALSE(label.isCut());
    EXPECT_EQ(toolTipAt(&label, label.rect().center()), QString());
    EXPECT_EQ(label.grab().toImage(), pictureOfAPlainLabel(QStringLiteral("03123")));
}

// Only cells the view cuts short have a tooltip, and it is their whole text; a cell's own
// tooltip stays.
TEST(CutText, CellsCutShortShowTheirWholeText) {
    QStandardItemModel model(1, 3);
    const QString longText = QStringLiteral("受信待機中ではなかったため転送していません");
    model.setItem(0, 0, new QStandardItem(QStringLiteral("短い")));
    model.setItem(0, 1, new QStandardItem(longText));
    auto* own = new QStandardItem(longText);
    own->setToolTip(QStringLiteral("own"));
    model.setItem(0, 2, own);
    QTableView view;
    view.setModel(&model);
    for (int column = 0; column < 3; ++column)
        view.setColumnWidth(column, 80);
    CutText::showWholeInToolTips(&view);
    view.resize(900, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    const auto tip = [&view, &model](int column) {
        return toolTipAt(view.viewport(), view.visualRect(model.index(0, column)).center());
    };
    EXPECT_EQ(tip(0), QString());
    EXPECT_EQ(tip(1), longText);
    EXPECT_EQ(tip(2), QStringLiteral("own"));
    view.setColumnWidth(1, 600);
    EXPECT_EQ(tip(1), QString());
}

} // namespace
