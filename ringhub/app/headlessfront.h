#pragma once
// The front end without a window: every activity-log and receive-status line goes to standard
// output as it is written, one per line, UTF-8, flushed at once, so a service manager's journal
// or a terminal shows what the window's pages would.

#include <QObject>
#include <cstdio>
#include <string_view>

class RinghubServer;

class HeadlessFront final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(HeadlessFront)

 public:
  // Prints the lines the server already holds, then follows it.
  explicit HeadlessFront(RinghubServer& server, std::FILE* out = stdout, QObject* parent = nullptr);

 private:
  void Print(std::string_view line);

  std::FILE* out_;
};
