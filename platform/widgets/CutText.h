#pragma once

#include <QLabel>

class QAbstractItemView;

// Text that does not fit where it is shown: a cell or a label cuts it with "…", never in the
// middle of a character, and shows the whole text as its tooltip. Text that fits looks and
// behaves as before.
namespace CutText {

// Cells of the view that the view cuts short show their whole text as a tooltip; a cell with a
// tooltip of its own keeps it.
void showWholeInToolTips(QAbstractItemView* view);

} // namespace CutText

// A one-line label whose text, when it does not fit, ends in "…" where the room ends and is
// shown whole as the tooltip. text() stays the whole text.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

    // Whether the text is drawn cut short.
    bool isCut() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // The room the label gives its text, as QLabel lays it out.
    QRect textRect() const;
};
