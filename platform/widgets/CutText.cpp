/*
 * Handles text that does not fit its space in item views and labels. An event filter on a view's
 * viewport answers tooltip events for cells whose text the view cuts short, and ElidedLabel
 * measures its text against the room it computes, then paints it elided and shows the whole text
 * on hover.
 */
#include "CutText.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

namespace CutText {
namespace {

// Whether the cell's text is wider than the room the view gives it.
bool isCellCut(const QAbstractItemView& view, const QModelIndex& index) {
    // An empty cell is never cut.
    const QString text = index.data(Qt::DisplayRole).toString();
    if (text.isEmpty())
        return false;
    const QVariant font = index.data(Qt::FontRole);
    const QFontMetrics metrics(font.isValid() ? font.value<QFont>() : view.font());
    // The margin an item view keeps on either side of a cell's text.
    const int margin = view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1;
    // A list's row is as wide as its text; what the viewport shows of it is the room.
    int room = view.visualRect(index).intersected(view.viewport()->rect()).width() - 2 * margin;
    if (index.data(Qt::DecorationRole).isValid())
        room -= view.iconSize().isValid() ? view.iconSize().width() + margin : 0;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (metrics.horizontalAdvance(line) > room)
            return true;
    }
    return false;
}

class CellToolTips : public QObject {
public:
    explicit CellToolTips(QAbstractItemView* view) : QObject(view), view_(view) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::ToolTip)
            return false;
        auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = view_->indexAt(help->pos());
        // Returning false lets the view show the cell's own tooltip.
        if (index.isValid() && !index.data(Qt::ToolTipRole).toString().isEmpty())
            return false;
        if (index.isValid() && isCellCut(*view_, index)) {
            // Passing the cell's rectangle hides the tooltip once the pointer leaves that cell.
            QToolTip::showText(help->globalPos(), index.data(Qt::DisplayRole).toString(),
                               view_->viewport(), view_->visualRect(index));
        } else {
            QToolTip::hideText();
            event->ignore();
        }
        // The event is consumed in both branches, so the view never shows a tooltip of its own for
        // a cell that fits.
        return true;
    }

private:
    QAbstractItemView* view_;
};

} // namespace

void showWholeInToolTips(QAbstractItemView* view) {
    // The filter is parented to the view and is deleted with it. It goes on the viewport because
    // help events over cells arrive there.
    view->viewport()->installEventFilter(new CellToolTips(view));
}

} // namespace CutText

QRect ElidedLabel::textRect() const {
    const int m = margin();
    QRect room = contentsRect().adjusted(m, m, -m, -m);
    int indent = this->indent();
    // A negative indent on a framed label becomes half the width of an 'x' less the margin.
    if (indent < 0 && frameWidth() > 0)
        indent = fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2 - m;
    if (indent > 0) {
        if (alignment() & Qt::AlignLeft)
            room.setLeft(room.left() + indent);
        if (alignment() & Qt::AlignRight)
            room.setRight(room.right() - indent);
    }
    return room;
}

bool ElidedLabel::isCut() const {
    // Only a single line is measured, against the width of textRect.
    return fontMetrics().horizontalAdvance(text()) > textRect().width();
}

bool ElidedLabel::event(QEvent* event) {
    // A label with a tooltip of its own leaves it to QLabel.
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        if (isCut())
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text(), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QLabel::event(event);
}

void ElidedLabel::paintEvent(QPaintEvent* event) {
    if (!isCut()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    const QRect room = textRect();
    // The text is elided to the width of the room, and the alignment is mirrored for right-to-left
    // layouts.
    const QString elided = fontMetrics().elidedText(text(), Qt::ElideRight, room.width());
    style()->drawItemText(&painter, room,
                          QStyle::visualAlignment(layoutDirection(), alignment()) |
                              Qt::TextSingleLine,
                          palette(), isEnabled(), elided, foregroundRole());
}
