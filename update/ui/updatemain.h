#pragma once
// TfrmUpdatemain: the updater's borderless window. Three stacked full-size panels: the work
// panel pnUpgrade over the waiting panel pnWaitting over the completion view Panel3; hiding
// the upper panel reveals the next. Everything it shows comes from UpdateSequence.

#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <optional>

#include "update/core/updatesequence.h"

class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;

class TfrmUpdatemain final : public QWidget, public UpdateView {
  Q_OBJECT

 public:
  TfrmUpdatemain(std::string programFolder, FtpClient& client, const Clock& clock,
                 QWidget* parent = nullptr);
  ~TfrmUpdatemain() override;

  UpdateSequence& Sequence() { return sequence_; }

  void bcmdStartClick() { sequence_.bcmdStartClick(); }
  void bcmdCancelClick() { sequence_.bcmdCancelClick(); }
  // "시작" on the failure panel: back to the work panel and a new attempt.
  void bcmdRetryClick();
  // Timer1: one tick of the closing countdown.
  void Timer1Timer();

  // Message boxes shown so far (they open without blocking the window), newest last.
  [[nodiscard]] const QStringList& Messages() const { return messages_; }
  // The outcome of the last attempt, once it has ended.
  [[nodiscard]] std::optional<UpdateOutcome> Outcome() const { return outcome_; }
  // Message boxes open window-modally unless switched off (screenshots, tests).
  void SetMessageBoxesShown(bool shown) { messageBoxes_ = shown; }

  // Controls, named as the window has always named them.
  QFrame* pnUpgrade = nullptr;
  QFrame* pnWaitting = nullptr;
  QFrame* Panel3 = nullptr;
  QFrame* pnFile = nullptr;
  QFrame* pnCommand = nullptr;
  QLabel* labVersion = nullptr;
  QLabel* labNewversion = nullptr;
  QLabel* labPath = nullptr;
  QLabel* sbState = nullptr;
  QProgressBar* pbIng = nullptr;
  QPushButton* bcmdStart = nullptr;
  QPushButton* bcmdCancel = nullptr;
  QPushButton* bcmdRetry = nullptr;  // "시작" on the completion view, shown after a failure
  QLabel* labCount = nullptr;
  QLabel* labDone = nullptr;
  QLabel* labRestart = nullptr;
  QTimer Timer1;

  // UpdateView
  void ShowInstalledVersion(const QString& text) override;
  void ShowNewVersion(const QString& text) override;
  void ShowPath(const QString& text) override;
  void ShowStatus(const QString& text) override;
  void SetGaugeMax(qint64 max) override;
  void SetGaugePosition(qint64 position) override;
  void ShowFilePanel() override;
  void ShowMessage(const QString& text) override;
  void EnableStart(bool enabled) override;
  void EnableCancel(bool enabled) override;
  void ShowWaitingPanel() override;
  void HideCommandBar() override;
  void ShowCompletion(bool succeeded, const QString& reason) override;
  void CloseView() override;
  void Finished(UpdateOutcome outcome, const QString& detail) override;

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildUpgradePanel();
  void BuildWaitingPanel();
  void BuildCompletionPanel();
  void PlaceOnScreen();

  UpdateSequence sequence_;
  bool shown_ = false;
  bool messageBoxes_ = true;
  int gaugeShift_ = 0;  // the gauge counts in 2^shift bytes when a size passes its range
  QStringList messages_;
  std::optional<UpdateOutcome> outcome_;
};
