#pragma once
// The front end with a window: the main window over the server, the autostart entry its
// settings dialog switches, and the single instance's messages acting on the window. Closing
// the window ends the program.

#include <QObject>
#include <memory>

#include "ringhub/core/autostart.h"

class KtSource;
class RinghubServer;
class SingleInstance;
class TfrmRinghub;

class WindowFront final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(WindowFront)

 public:
  WindowFront(RinghubServer& server, SingleInstance& instance, QObject* parent = nullptr);
  ~WindowFront() override;

  // After the server's start-up: the window starts minimised, that is in the tray where the
  // desktop has one.
  void Start();
  // The KT source of the device side, which the KT page and the settings dialog drive.
  void SetKtSource(KtSource* kt);

 private:
  XdgAutoStart autoStart_;
  std::unique_ptr<TfrmRinghub> window_;
};
