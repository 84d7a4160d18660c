#pragma once
// The front end without a window: every activity-log and receive-status line goes to standard
// output, one per line, UTF-8, in the order written, so a service manager's journal or a
// terminal shows what the window's pages would. Lines are gathered and written together when
// the event loop has handled what woke it and goes to sleep (or at once past kFlushBytes; a
// front without an event loop writes them kFlushDelay later): one write per burst instead of
// one per line, none inside the handling of a call, and no wake-up of its own. So do the device's
// states that the window shows in its top bar, its status line and the LG U+ line table ("[장치]
// ...", "[상태] ...",
// "[LG U+ N] ..."): whether the port opened, the connection countdown, a provider's login.

#include <QObject>
#include <QTimer>
#include <array>
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>

#include "ringhub/core/ctisettings.h"

class RinghubServer;

class HeadlessFront final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(HeadlessFront)

 public:
  // Prints the lines the server already holds, then follows it.
  explicit HeadlessFront(RinghubServer& server, std::FILE* out = stdout, QObject* parent = nullptr);
  // Writes what is still gathered.
  ~HeadlessFront() override;

  // How long a line may wait for the lines after it, and how much may gather before a write.
  static constexpr std::chrono::milliseconds kFlushDelay{50};
  static constexpr std::size_t kFlushBytes = 64 * 1024;

  // Writes the gathered lines now and flushes the stream. Once a write failed (the output was
  // closed), nothing more is written.
  void Flush();

 private:
  void Print(std::string_view line);
  void PrintTitle(const std::string& title);
  void PrintStatus(const std::string& status);
  void PrintLineStates(RinghubServer& server);

  std::FILE* out_;
  std::string pending_;
  QTimer flushTimer_;
  bool outputGone_ = false;
  bool flushOnSleep_ = false;  // the event loop's sleep writes the lines, not the timer
  std::string lastTitle_;
  std::string lastStatusShape_;  // the last status printed, its digits left out
  std::array<std::string, kLgLineCount + 1> lastLineStates_;
};
