#pragma once
// The update sequence without a window: status lines and messages on standard output, the
// outcome as the exit code (0 when an update was installed or none was needed).

#include <QElapsedTimer>
#include <functional>

#include "update/core/updatesequence.h"

class UnattendedFront final : public UpdateView {
 public:
  explicit UnattendedFront(std::function<void(int exitCode)> finished)
      : finished_(std::move(finished)) {}

  [[nodiscard]] static int ExitCode(UpdateOutcome outcome);

  void ShowInstalledVersion(const QString& text) override;
  void ShowNewVersion(const QString& text) override;
  void ShowPath(const QString&) override {}
  void ShowStatus(const QString& text) override;
  void SetGaugeMax(qint64) override {}
  void SetGaugePosition(qint64) override {}
  void ShowFilePanel() override {}
  void ShowMessage(const QString& text) override;
  void EnableStart(bool) override {}
  void EnableCancel(bool) override {}
  void ShowWaitingPanel() override;
  void HideCommandBar() override {}
  void ShowCompletion(bool succeeded, const QString& reason) override;
  void CloseView() override {}
  void Finished(UpdateOutcome outcome, const QString& detail) override;

 private:
  void Print(const QString& line);

  std::function<void(int)> finished_;
  QString lastStatus_;
  QElapsedTimer speedShown_;
};
