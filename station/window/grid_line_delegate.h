#pragma once
#include <QStyledItemDelegate>

namespace station::window {

// Rows of one fixed height, so that all twenty ports fit the port views
// without scrolling whatever the font's own line height.
class FixedRowDelegate : public QStyledItemDelegate {
  public:
    FixedRowDelegate(int rowPixels, QObject* parent)
        : QStyledItemDelegate(parent), rowPixels_(rowPixels) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  private:
    int rowPixels_;
};

// Draws each cell as the default does, then its right and bottom border, so
// that a report list shows grid lines (QTreeWidget has none of its own).
class GridLineDelegate : public FixedRowDelegate {
  public:
    using FixedRowDelegate::FixedRowDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

}  // namespace station::window
