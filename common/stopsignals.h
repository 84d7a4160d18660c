#pragma once
// SIGINT, SIGTERM and SIGHUP end a program the ordinary way: its event loop quits and it shuts
// down in its usual order (journal flushed, database detached) instead of dying in the middle
// of a call.
//
// No handler runs for them. The database client installs its own INT and TERM handlers on its
// first attach, and those shut every connection down from a thread of the client's own while
// the program is still using them (and while it shuts down itself: a crash in that thread at
// exit). So the three signals are blocked in every thread, and one thread of their own takes
// them with sigwait and tells the event loop through a socket pair. For every thread to
// inherit the mask, BlockStopSignals runs first thing in main(), before any thread starts; a
// process started from the program gets an empty mask again.
//
// A closed standard output or error (a pipe whose reader is gone, a closed terminal) ends the
// printing, not the program: SIGPIPE is ignored, so such a write fails with EPIPE instead.

#include <QObject>
#include <thread>

class QSocketNotifier;

// Blocks INT, TERM and HUP in the calling thread and ignores SIGPIPE. Call first thing in
// main(), before anything starts a thread: a stop that comes while the program starts waits
// for the event loop instead of killing it half-way.
void BlockStopSignals();
// For a run that takes no StopSignals (a short command-line job): the signals end the
// process at once again, one that came meanwhile included.
void UnblockStopSignals();

class StopSignals final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(StopSignals)

 public:
  // Starts the thread that takes the signals (after BlockStopSignals). One per process, once
  // the application object exists.
  explicit StopSignals(QObject* parent = nullptr);
  // Stops that thread; a signal from then on stays pending until the process ends.
  ~StopSignals() override;

 signals:
  // Each of INT, TERM and HUP that arrived (after one that is not handled yet, only once).
  void stopRequested();

 private:
  int pipe_[2] = {-1, -1};
  QSocketNotifier* notifier_ = nullptr;
  std::thread waiter_;
};
