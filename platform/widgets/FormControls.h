#pragma once

#include "Twips.h"

#include <QList>
#include <QPushButton>
#include <QString>
#include <QWidget>

class QKeyEvent;

// How the forms build their controls: each is named after its specified control name (the
// objectName the form's callers and the tests find it by) and placed in twips.
namespace FormControls {

template <typename W> W* named(W* widget, const QString& name) {
    widget->setObjectName(name);
    return widget;
}

inline void place(QWidget* widget, int left, int top, int width, int height) {
    widget->setGeometry(Twips::rect(left, top, width, height));
}

// Makes a button behave as the forms' command buttons do: Enter or Space presses it while it has
// the focus, but it never becomes the dialog's default, so Enter in a list or a text box does
// not press a button the user never chose.
void makeCommandButton(QPushButton* button);

// Enter in one of the boxes (single-line text boxes, combo boxes with or without an edit field)
// presses `button`, as a dialog's accepting button is pressed from its boxes. The key goes no
// further: an edit field neither adds its text to its list nor reports it as chosen.
void pressOnEnter(QPushButton* button, const QList<QWidget*>& boxes);

// Enter, on the main keys or the keypad, without another modifier.
bool isEnterKey(const QKeyEvent& key);
// The keys that bring up a context menu from the keyboard: the menu key and Shift+F10.
bool isMenuKey(const QKeyEvent& key);

// A named, placed command button.
QPushButton* commandButton(QWidget* parent, const QString& name, const QString& caption,
                           const QRect& geometry);

} // namespace FormControls
