#pragma once
// The grid `sgGrid` as a table model straight over the importer's SheetGrid: no item per cell,
// so 100,000 rows cost no more than their texts. The horizontal header is the mapping row
// (target field or "..."), the vertical header the sheet row numbers; row 1 is painted yellow
// and never edited in place (a double-click there picks the column's field).

#include <QAbstractTableModel>

#include "sheetload/core/sheetgrid.h"

class SheetGridModel final : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit SheetGridModel(SheetGrid& grid, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  // The grid was replaced or refilled.
  void Reload();
  // Cells or the mapping changed in place.
  void Refresh();

 private:
  SheetGrid& grid_;
};
