/*
 * Drives Qt widgets with synthetic key and mouse events, as a user would, so the widgets' own
 * handlers and signals run. The erase and retype helpers build on typeText, and those for combo
 * boxes go through the box's line edit.
 */
#include "WidgetDriving.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QHelpEvent>
#include <QLineEdit>
#include <QTest>
#include <QToolTip>

void typeText(QWidget* widget, const QString& text) {
    // Each character is sent as its text with Key_unknown, so characters that have no key code
    // still arrive.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

void typeInto(QComboBox* box, const QString& text) {
    QLineEdit* edit = box->lineEdit();
    edit->setFocus();
    // Moves the cursor to the end without selecting, so typed text is appended.
    edit->end(false);
    typeText(edit, text);
}

void eraseText(QLineEdit* box) {
    box->setFocus();
    // Ctrl+A selects all, and Backspace then removes the selection.
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_Backspace);
}

void retype(QLineEdit* box, const QString& text) {
    eraseText(box);
    typeText(box, text);
}

void eraseText(QComboBox* box) {
    eraseText(box->lineEdit());
}

void retype(QComboBox* box, const QString& text) {
    eraseText(box);
    typeInto(box, text);
}

void pick(QComboBox* box, const QString& text) {
    const int row = box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // On failure QVERIFY2 records it and returns from this function.
    QVERIFY2(row >= 0,
             qPrintable(QStringLiteral("no entry %1 in %2").arg(text, box->objectName())));
    box->showPopup();
    QAbstractItemView* view = box->view();
    QTRY_VERIFY(view->isVisible());
    const QModelIndex index = view->model()->index(row, box->modelColumn());
    view->scrollTo(index);
    // Clicks the centre of the row's rectangle after scrolling it into view; the popup closing
    // confirms the pick was taken.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
    QTRY_VERIFY(!view->isVisible());
}

QStringList itemsOf(const QComboBox* box) {
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items.append(box->itemText(i));
    return items;
}

// A tooltip that is told to go stays a moment with its old text; a marker put up first tells a
// tooltip that went from one that came.
QString toolTipAt(QWidget* widget, const QPoint& pos) {
    // The leading control character keeps any real tooltip from ever equalling the marker.
    const QString marker = QStringLiteral("\u0001no tooltip");
    QToolTip::showText(widget->mapToGlobal(pos), marker, widget);
    QHelpEvent rest(QEvent::ToolTip, pos, widget->mapToGlobal(pos));
    QApplication::sendEvent(widget, &rest);
    const QString shown = QToolTip::isVisible() ? QToolTip::text() : QString();
    return shown == marker ? QString() : shown;
}
