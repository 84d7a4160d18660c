#pragma once
// The importer's main window: read a workbook into the grid, map its columns (double-click in
// the yellow row 1), convert into ADDR. A thin layer over ImportSession; the workbook is read
// on a worker thread and the window stays responsive, showing progress per row.

#include <QMainWindow>
#include <atomic>
#include <memory>
#include <thread>

#include "sheetload/core/importcommand.h"
#include "sheetload/core/importsession.h"

class ImportPrompts;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableView;
class SheetGridModel;

class TfrmExcel2sivaro final : public QMainWindow {
  Q_OBJECT

 public:
  TfrmExcel2sivaro(ImportSession& session, ImportPrompts& prompts,
                   WorkbookReadFunction read = DefaultWorkbookReader(), QWidget* parent = nullptr);
  ~TfrmExcel2sivaro() override;

  // Handlers, public so that tests drive them as a click would.
  void bcmdReadClick();
  void bcmdWriteClick();
  // "미리 보기": the same conversion as a dry run; its summary, nothing written.
  void bcmdPreviewClick();
  // "마지막 변환 되돌리기": asks with the counts, then undoes the last import.
  void bcmdUndoClick();
  void sgGridClick(const QModelIndex& index);
  void sgGridDblClick(const QModelIndex& index);
  // First show: the field list from the database.
  void FormShow();

  [[nodiscard]] bool IsReading() const { return reading_; }
  [[nodiscard]] SheetGridModel* Model() const { return model_; }
  // Sizes the grid's columns to their widest text (at most 300 pixels).
  void FitColumnWidths();
  // labCount "%d / %d" and the progress bar.
  void ShowProgress(int row, int rows);

  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  QLabel* Label3 = nullptr;
  QLabel* Label4 = nullptr;
  QLabel* labExcelname = nullptr;
  QLabel* labCount = nullptr;
  QProgressBar* pbIng = nullptr;
  QTableView* sgGrid = nullptr;
  QPushButton* bcmdRead = nullptr;
  QPushButton* bcmdPreview = nullptr;
  QPushButton* bcmdWrite = nullptr;
  QPushButton* bcmdUndo = nullptr;
  QPushButton* bcmdClose = nullptr;

 signals:
  void readFinished();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  class WindowFront;
  struct ReadJob;

  void FinishRead();
  void SetButtons(bool read, bool write, bool close);
  // The conversion behind both buttons; `dryRun` for "미리 보기".
  void RunConversion(bool dryRun);
  // After a conversion that left rows or values out: offers to save the list.
  void OfferRejectReport(const ConversionReport& report);

  ImportSession& session_;
  ImportPrompts& prompts_;
  WorkbookReadFunction read_;
  SheetGridModel* model_ = nullptr;
  std::unique_ptr<WindowFront> front_;
  std::unique_ptr<ReadJob> job_;
  std::thread worker_;
  bool reading_ = false;
  bool converting_ = false;
  bool closing_ = false;
  bool shown_ = false;
};
