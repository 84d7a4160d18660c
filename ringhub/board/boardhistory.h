#pragma once
// Today's calls for the board, read from the CTI table on a thread of their own (a slow
// database must not hold up the event loop that carries the calls), and which of them count as
// missed: an incoming call that nobody talked on (no call time recorded) and that no later call
// with the same number answered or returned.

#include <QObject>
#include <QThread>
#include <memory>
#include <string>
#include <vector>

#include "common/logsink.h"

class DatabaseLink;
class RemovableDriveCheck;

struct BoardCall {
  std::string time;    // CSTIME, "yyyy-mm-dd hh:nn:ss"
  std::string number;  // TELNO, display form
  std::string name, role, office;
  std::string kind;   // SUBAL: "수신" or "걸기"
  std::string state;  // GUBUN
  int seconds = 0;    // CTIMES
};

// `calls` newest first; the missed ones, newest first.
[[nodiscard]] std::vector<BoardCall> MissedCalls(const std::vector<BoardCall>& calls);

// The board's JSON message for today's calls and the missed ones.
[[nodiscard]] std::string HistoryMessage(const std::vector<BoardCall>& calls);

// Lives on its own thread; Refresh() reads today's rows and hands the message over through
// `ready` (called on the reader's thread).
class HistoryReader final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(HistoryReader)

 public:
  // At most this many of today's rows are shown.
  static constexpr int kMaxRows = 300;

  HistoryReader(std::string programFolder, const RemovableDriveCheck& removable, LogSink log,
                std::function<void(std::string)> ready);
  ~HistoryReader() override;

  // Reads the rows of the day of `today` ("yyyy-mm-dd").
  void Refresh(const std::string& today);

 private:
  std::string programFolder_;
  const RemovableDriveCheck& removable_;
  LogSink log_;
  std::function<void(std::string)> ready_;
  std::unique_ptr<DatabaseLink> link_;
  bool failing_ = false;
};
