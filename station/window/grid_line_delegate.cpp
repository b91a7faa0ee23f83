/*
 * Keeps the rows of item views at one height and draws grid lines over the default cell painting.
 */
#include "station/window/grid_line_delegate.h"

#include <QPainter>

namespace station::window {

QSize FixedRowDelegate::sizeHint(const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    return {QStyledItemDelegate::sizeHint(option, index).width(), rowPixels_};
}

void GridLineDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    // Goes first, since a selected cell's background would cover the lines.
    QStyledItemDelegate::paint(painter, option, index);
    painter->save();
    painter->setPen(QColor(192, 192, 192));
    const QRect cell = option.rect;
    // QRect's right edge is left + width - 1, so a 100-pixel cell at x 0 gets its line at 99,
    // inside itself.
    painter->drawLine(cell.topRight(), cell.bottomRight());
    painter->drawLine(cell.bottomLeft(), cell.bottomRight());
    painter->restore();
}

}  // namespace station::window
