#pragma once
// SIGINT, SIGTERM and SIGHUP end the event loop the ordinary way, so a program shuts down in
// its usual order instead of dying in the middle of its work. The signal handler only writes a byte
// to a pipe; the loop sees it through a socket notifier and quits.

#include <QObject>

class QSocketNotifier;

class StopSignals final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(StopSignals)

 public:
  // Installs the handlers. One instance per process.
  explicit StopSignals(QObject* parent = nullptr);
  ~StopSignals() override;

 signals:
  void stopRequested();

 private:
  QSocketNotifier* notifier_ = nullptr;
};
