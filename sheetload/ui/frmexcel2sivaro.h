#pragma once
// The importer's main window: read a workbook into the grid, map its columns (double-click in
// the yellow row 1), convert into ADDR, preview, undo. A thin layer over ImportSession; the
// workbook is read, the conversion and an undo run on the window's job thread, and the window
// stays responsive, showing progress per row.

#include <QMainWindow>
#include <array>
#include <atomic>
#include <memory>

#include "common/jobthread.h"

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
  // "자료변환" and "미리 보기" (the same conversion as a dry run; its summary, nothing written).
  // "자료변환" and "미리 보기": start the conversion on the job thread and return;
  // conversionFinished() once it ended and its messages were shown.
  void bcmdWriteClick();
  void bcmdPreviewClick();
  // "마지막 변환 되돌리기": asks with the counts, then undoes the last import on the job
  // thread; undoFinished() once its result is shown.
  void bcmdUndoClick();
  void sgGridClick(const QModelIndex& index);
  void sgGridDblClick(const QModelIndex& index);
  // First show: the field list from the database.
  void FormShow();

  [[nodiscard]] bool IsReading() const { return reading_; }
  [[nodiscard]] bool IsConverting() const { return converting_; }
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
  void undoFinished();
  // A conversion started by either button ended and its messages were shown.
  void conversionFinished();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  class WindowCalls;
  class WindowFront;
  struct ReadJob;
  struct ConvertJob;

  void BuildGrid(QWidget* central);
  void BuildStatusLine(QWidget* central);
  void BuildButtons(QWidget* central);
  void LayOut(QWidget* central);
  void FinishRead();
  void FinishUndo(const UndoOutcome& outcome);
  void SetButtons(bool read, bool write, bool close);
  // The conversion behind both buttons, `dryRun` for "미리 보기": asks for the options and
  // posts it to the job thread; false when it did not start.
  bool StartConversion(bool dryRun);
  void FinishConversion(const ConvertJob& job);
  // After "미리 보기": its messages and first rows in the preview dialog.
  void ShowPreview(const ConversionReport& report);
  // After a conversion that left rows or values out: offers to save the list.
  void OfferRejectReport(const ConversionReport& report);

  ImportSession& session_;
  ImportPrompts& prompts_;
  WorkbookReadFunction read_;
  SheetGridModel* model_ = nullptr;
  std::unique_ptr<WindowFront> front_;
  std::unique_ptr<ReadJob> job_;
  std::array<bool, 3> undoButtons_{};  // read, write, close as they were before an undo
  bool reading_ = false;
  bool converting_ = false;
  bool closing_ = false;
  bool shown_ = false;
  std::unique_ptr<WindowCalls> calls_;
  // Last: ends (and waits for its job) before anything the job uses goes.
  std::unique_ptr<JobThread> jobs_;
};
