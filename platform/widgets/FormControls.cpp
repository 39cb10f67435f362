/*
 * Event filters that give Enter to push buttons outside Qt's default-button handling, plus key
 * tests the forms share. A command button presses itself on Enter while it has the focus.
 * pressOnEnter routes Enter from chosen boxes to one button and swallows the key there.
 */
#include "FormControls.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>

namespace FormControls {
namespace {

// Qt presses a focused button on Enter only when it may become the default button; this gives
// the focused button the key without that.
class EnterPressesFocusedButton : public QObject {
public:
    using QObject::QObject;

protected:
    // The filter is installed on the button itself, so watched is always that button. Enter is
    // consumed even when the button is disabled, and any modifiers are accepted here.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter)
            return false;
        auto* button = static_cast<QPushButton*>(watched);
        if (button->isEnabled())
            button->click();
        return true;
    }
};

bool isEnter(const QEvent* event) {
    return event->type() == QEvent::KeyPress && isEnterKey(*static_cast<const QKeyEvent*>(event));
}

class EnterPressesButton : public QObject {
public:
    explicit EnterPressesButton(QPushButton* button) : QObject(button), button_(button) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (!isEnter(event))
            return false;
        // Enter is swallowed whether or not the button clicks, so the box never acts on it.
        if (button_->isEnabled() && button_->isVisible())
            button_->click();
        return true;
    }

private:
    QPushButton* button_;
};

} // namespace

bool isEnterKey(const QKeyEvent& key) {
    return (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) &&
           (key.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

bool isMenuKey(const QKeyEvent& key) {
    return key.key() == Qt::Key_Menu ||
           (key.key() == Qt::Key_F10 && key.modifiers() == Qt::ShiftModifier);
}

void pressOnEnter(QPushButton* button, const QList<QWidget*>& boxes) {
    // One filter serves all the boxes and is owned by the button.
    auto* filter = new EnterPressesButton(button);
    for (QWidget* box : boxes) {
        box->installEventFilter(filter);
        // An edit field takes the keys of its combo box first.
        if (auto* combo = qobject_cast<QComboBox*>(box); combo && combo->lineEdit())
            combo->lineEdit()->installEventFilter(filter);
    }
}

void makeCommandButton(QPushButton* button) {
    // Without auto-default, Qt never makes this button the dialog's default.
    button->setAutoDefault(false);
    button->installEventFilter(new EnterPressesFocusedButton(button));
}

QPushButton* commandButton(QWidget* parent, const QString& name, const QString& caption,
                           const QRect& geometry) {
    auto* button = named(new QPushButton(caption, parent), name);
    button->setGeometry(geometry);
    makeCommandButton(button);
    return button;
}

} // namespace FormControls
