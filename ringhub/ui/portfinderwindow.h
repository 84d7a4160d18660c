#pragma once
// The COM port finder's window `TfrmGetPort_cti_cs`: shows the finder's state label and its
// two buttons. The search itself is the finder's (ringhub/sources/portfinder.h).

#include <QDialog>

class PortFinder;
class QLabel;
class QPushButton;

class TfrmGetPort_cti_cs final : public QDialog {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(TfrmGetPort_cti_cs)

 public:
  static constexpr int kClientWidth = 397;
  static constexpr int kClientHeight = 192;

  // `finder` must outlive the window.
  explicit TfrmGetPort_cti_cs(PortFinder& finder, QWidget* parent = nullptr);

  [[nodiscard]] QLabel* StateLabel() const { return labState_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  PortFinder& finder_;
  QLabel* labState_;
  QPushButton* bcmdSeek_;
};
