/*
 * Fills the given panel with the two port views side by side: a tree with one node per port, and a
 * list that gets its columns here but no rows. FillPortList adds the rows later and looks the list
 * up by its object name, so the names set here must stay in step with the lookups. One column
 * table supplies the number of columns, their headers and their widths.
 */
#include <QHeaderView>
#include <QStringList>
#include <QTreeWidget>

#include "station/window/grid_line_delegate.h"
#include "station/window/main_form_layout.h"
#include "station/window/main_form_layout_parts.h"

namespace station::window {
namespace {

constexpr int kPortCount = 20;
constexpr QRect kTreeGeometry(4, 4, 104, 260);
constexpr QRect kListGeometry(112, 4, 964, 260);
// Twenty rows of this height and the list's header fit the views' 260.
constexpr int kPortRowPixels = 12;
constexpr QSize kPortImageSize(10, 10);

// The position in the table is the column index. RowItem places a row's cells by index, so the
// order here must match the order of the cells.
struct ListColumn {
    const char* header;
    int width;
};
// The port list's columns; every one but the port number is centred.
constexpr ListColumn kListColumns[] = {
    {"Port", 36},      {"Con.", 40},      {"VID / PID / SN", 190},
    {"Capacity", 100}, {"FWVer", 65},     {"Verify", 50},
    {"U3.0", 50},      {"Partition", 50}, {"Format", 65},
    {"R/W Test", 85},  {"S/W", 50},       {"F/C", 50},
    {"F/W", 55},       {"EEPROM", 60},
};

// "Port   1" .. "Port   9" (three blanks), "Port 10" .. "Port 20" (one).
QString PortNodeText(int port) {
    return (port < 10 ? QStringLiteral("Port   %1") : QStringLiteral("Port %1")).arg(port);
}

void BuildPortTree(QWidget& panel2) {
    auto* tree = new QTreeWidget(&panel2);
    tree->setObjectName(QStringLiteral("TreeView1"));
    tree->setGeometry(kTreeGeometry);
    tree->setHeaderHidden(true);
    tree->setRootIsDecorated(false);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree->setIconSize(kPortImageSize);
    tree->setUniformRowHeights(true);
    tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tree->setItemDelegate(new FixedRowDelegate(kPortRowPixels, tree));
    for (int port = 1; port <= kPortCount; ++port) {
        // Port n gets index n - 1; TreeView1Click relies on that when it turns the selected node
        // into a port number.
        auto* node = new QTreeWidgetItem(tree, QStringList(PortNodeText(port)));
        node->setIcon(0, PortImage(0));
    }
}

void SetListColumns(QTreeWidget& list) {
    QStringList headers;
    for (const ListColumn& column : kListColumns) {
        headers << QString::fromLatin1(column.header);
    }
    list.setHeaderLabels(headers);
    // The count was set from the table's size, so the index stays inside the table.
    for (int column = 0; column < list.columnCount(); ++column) {
        list.setColumnWidth(column, kListColumns[column].width);
        if (column > 0) {
            list.headerItem()->setTextAlignment(column, Qt::AlignCenter);
        }
    }
}

void BuildPortList(QWidget& panel2) {
    auto* list = new QTreeWidget(&panel2);
    list->setObjectName(QStringLiteral("ListView1"));
    list->setGeometry(kListGeometry);
    list->setColumnCount(static_cast<int>(std::size(kListColumns)));
    SetListColumns(*list);
    list->setRootIsDecorated(false);
    list->setItemsExpandable(false);
    list->setUniformRowHeights(true);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The widths add up to 946 of the view's 964 pixels; stretching would widen the last column
    // beyond its 60.
    list->header()->setStretchLastSection(false);
    list->setItemDelegate(new GridLineDelegate(kPortRowPixels, list));
}

}  // namespace

void BuildPortArea(QWidget& panel2) {
    BuildPortTree(panel2);
    BuildPortList(panel2);
}

}  // namespace station::window
