#pragma once
#include <QStyledItemDelegate>

namespace station::window {

// Draws each cell as the default does, then its right and bottom border, so
// that a report list shows grid lines (QTreeWidget has none of its own).
class GridLineDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

}  // namespace station::window
