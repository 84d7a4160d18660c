/*
 * Adapts SheetGrid, whose rows and columns count from 1, to Qt's 0-based indexes by adding 1 on
 * every access. Reads go through Shown(), so while a frozen copy exists the view paints it instead
 * of the live grid, and setData refuses edits until Thaw().
 */
#include "sheetload/ui/sheetgridmodel.h"

#include <QColor>

SheetGridModel::SheetGridModel(SheetGrid& grid, QObject* parent)
    : QAbstractTableModel(parent), grid_(grid) {}

int SheetGridModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : Shown().RowCount();
}

int SheetGridModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : Shown().ColumnCount();
}

QVariant SheetGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  // Model row 0 is sheet row 1; index (0, 2) reads Cell(1, 3).
  const int row = index.row() + 1;
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
      return QString::fromStdString(Shown().Cell(row, index.column() + 1));
    case Qt::BackgroundRole:
      if (row == 1) return QColor(Qt::yellow);
      return {};
    default:
      return {};
  }
}

bool SheetGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  // Refused on the yellow row and while frozen, so an edit never touches the grid the conversion
  // is working on.
  if (!index.isValid() || role != Qt::EditRole || index.row() == 0 || frozen_) return false;
  grid_.SetCell(index.row() + 1, index.column() + 1, value.toString().toStdString());
  emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
  return true;
}

QVariant SheetGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return QAbstractTableModel::headerData(section, orientation, role);
  // Column section 0 shows the mapping of grid column 1; rows are numbered from 1.
  if (orientation == Qt::Horizontal) return QString::fromStdString(Shown().Mapping(section + 1));
  return QString::number(section + 1);
}

Qt::ItemFlags SheetGridModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (index.row() != 0) f |= Qt::ItemIsEditable;
  return f;
}

// A reset makes views ask for the counts again, which in-place Refresh() does not.
void SheetGridModel::Reload() {
  beginResetModel();
  endResetModel();
}

// Works on grid_, not Shown(), so it must run when no copy is frozen; an empty grid emits nothing.
void SheetGridModel::Refresh() {
  if (grid_.RowCount() > 0 && grid_.ColumnCount() > 0)
    emit dataChanged(index(0, 0), index(grid_.RowCount() - 1, grid_.ColumnCount() - 1));
  if (grid_.ColumnCount() > 0) emit headerDataChanged(Qt::Horizontal, 0, grid_.ColumnCount() - 1);
}

// Copies the whole grid, texts included.
void SheetGridModel::Freeze() { frozen_ = grid_; }

void SheetGridModel::Thaw() {
  frozen_.reset();
  Refresh();
}
