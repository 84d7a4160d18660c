#pragma once
// The front end without a window: every activity-log and receive-status line goes to standard
// output as it is written, one per line, UTF-8, flushed at once, so a service manager's journal
// or a terminal shows what the window's pages would. So do the device's states that the window
// shows in its top bar, its status line and the LG U+ line table ("[장치] ...", "[상태] ...",
// "[LG U+ N] ..."): whether the port opened, the connection countdown, a provider's login.

#include <QObject>
#include <array>
#include <cstdio>
#include <string>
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
  void PrintTitle(const std::string& title);
  void PrintStatus(const std::string& status);
  void PrintLineStates(RinghubServer& server);

  std::FILE* out_;
  std::string lastTitle_;
  std::string lastStatus_;
  std::array<std::string, 11> lastLineStates_;
};
