#pragma once
// What the server reports to whoever watches it: the numbered activity log, the receive-status
// list with one line per incoming call, and the one-line status label. There is no log file;
// both lists keep their last 201 lines so a server that runs for weeks stays small.
//
// A window shows the lists and the label; the headless front prints the lines as they come.
// Both observe the signals below and read the accessors; neither keeps its own copy of state.

#include <QDateTime>
#include <QObject>
#include <deque>
#include <limits>
#include <string>
#include <string_view>

#include "ringhub/core/servercontext.h"

// The pages of the main window, as far as the log's clear entry cares about them.
enum class ServerPage { Connections, LgLines, ReceiveStatus, Log };

class ActivityLog final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(ActivityLog)

 public:
  // A list holds more than this many lines only for the moment before its first line goes.
  static constexpr std::size_t kKeptLines = 200;

  explicit ActivityLog(QObject* parent = nullptr);

  // "%4d. %-20s. %s. %s" of the line number (from 1, never reset), subject, kind and detail.
  // The subject is padded to 20 bytes of its CP949 form and never cut.
  void WriteLog(std::string_view subject, std::string_view kind, std::string_view detail);
  // "%s [%s]" of the screen time of `now` and the text.
  void WriteReceiveStatus(std::string_view text, const QDateTime& now);
  void ShowStatusLine(std::string_view text, Rgb colour);

  // The clear entry of the lists' popup menu: clears the list of the active page, if any.
  void ClearPage(ServerPage activePage);

  [[nodiscard]] const std::deque<std::string>& LogLines() const { return logLines_; }
  [[nodiscard]] const std::deque<std::string>& ReceiveLines() const { return receiveLines_; }
  [[nodiscard]] const std::string& StatusText() const { return statusText_; }
  [[nodiscard]] Rgb StatusColour() const { return statusColour_; }

 signals:
  void logLineAdded(const std::string& line);
  void receiveLineAdded(const std::string& line);
  void logCleared();
  void receiveStatusCleared();
  void statusLineChanged();

 private:
  int lineCounter_ = 0;
  std::deque<std::string> logLines_;
  std::deque<std::string> receiveLines_;
  std::string statusText_;
  Rgb statusColour_ = colours::kBlack;
  // The receive-status time text of the last second shown (its UTC second and offset): calls
  // within one second share it.
  qint64 screenTimeSecond_ = std::numeric_limits<qint64>::min();
  int screenTimeOffset_ = 0;
  std::string screenTime_;
};

// `text` padded with blanks to `width` bytes of its CP949 form, on the right (left-aligned) or
// on the left; never cut. Widths in the log count CP949 bytes, as the lines were laid out for
// the Korean code page.
[[nodiscard]] std::string PadCp949(std::string_view text, std::size_t width, bool leftAligned);
