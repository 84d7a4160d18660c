#pragma once
// The grid `sgGrid` as a table model straight over the importer's SheetGrid: no item per cell,
// so 100,000 rows cost no more than their texts. The horizontal header is the mapping row
// (target field or "..."), the vertical header the sheet row numbers; row 1 is painted yellow
// and never edited in place (a double-click there picks the column's field).

#include <QAbstractTableModel>
#include <optional>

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
  // While the conversion works on the grid on the job thread, the view paints a copy taken
  // here; Thaw() goes back to the grid and shows what the conversion wrote into it.
  void Freeze();
  void Thaw();

 private:
  [[nodiscard]] const SheetGrid& Shown() const { return frozen_ ? *frozen_ : grid_; }

  SheetGrid& grid_;
  std::optional<SheetGrid> frozen_;
};
