#pragma once
// The result of "미리 보기": says plainly that nothing was written, the counts the import
// would reach, and beside them the first rows as they would be stored (sheet row and the
// mapped fields' values).

#include <QDialog>

#include "sheetload/core/previewrows.h"

class QLabel;
class QPushButton;
class QTableWidget;

class TfrmPreview final : public QDialog {
  Q_OBJECT

 public:
  TfrmPreview(const QString& summary, const PreviewRows& rows, QWidget* parent = nullptr);

  QLabel* labNothingWritten = nullptr;
  QLabel* labSummary = nullptr;
  QTableWidget* sgRows = nullptr;
  QPushButton* bcmdClose = nullptr;

 private:
  void FillRows(const PreviewRows& rows);
};
