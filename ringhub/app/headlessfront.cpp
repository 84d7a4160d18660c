#include "ringhub/app/headlessfront.h"

#include <QAbstractEventDispatcher>
#include <QThread>
#include <string>

#include "ringhub/core/ringhubserver.h"
#include "ringhub/core/texts.h"

HeadlessFront::HeadlessFront(RinghubServer& server, std::FILE* out, QObject* parent)
    : QObject(parent), out_(out) {
  flushTimer_.setSingleShot(true);
  flushTimer_.setTimerType(Qt::CoarseTimer);
  connect(&flushTimer_, &QTimer::timeout, this, [this] { Flush(); });
  // The lines a round of the event loop gathered are written as it goes to sleep: a call's lines
  // leave with the call's own wake-up instead of one of their own a moment later. Without an
  // event loop yet the timer writes them.
  if (QAbstractEventDispatcher* loop = QAbstractEventDispatcher::instance(thread())) {
    flushOnSleep_ = true;
    connect(loop, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
      if (!pending_.empty()) Flush();
    });
  }
  ActivityLog& log = server.Log();
  for (const std::string& line : log.LogLines()) Print(line);
  for (const std::string& line : log.ReceiveLines()) Print(line);
  // What was there before is written now; only what follows waits.
  Flush();
  connect(&log, &ActivityLog::logLineAdded, this, [this](const std::string& line) { Print(line); });
  connect(&log, &ActivityLog::receiveLineAdded, this,
          [this](const std::string& line) { Print(line); });

  PrintTitle(server.TitleText());
  connect(&server, &RinghubServer::titleChanged, this,
          [this, &server] { PrintTitle(server.TitleText()); });
  connect(&log, &ActivityLog::statusLineChanged, this,
          [this, &log] { PrintStatus(log.StatusText()); });
  connect(&server, &RinghubServer::lgLinesChanged, this,
          [this, &server] { PrintLineStates(server); });
}

HeadlessFront::~HeadlessFront() { Flush(); }

namespace {

// A status text with its numbers taken out: the countdown's lines differ in nothing else.
std::string WithoutDigits(const std::string& text) {
  std::string rest;
  for (const char c : text)
    if (c < '0' || c > '9') rest += c;
  return rest;
}

}  // namespace

void HeadlessFront::PrintTitle(const std::string& title) {
  // Sources set the same title again on every attempt; a journal wants the changes.
  if (title == lastTitle_) return;
  lastTitle_ = title;
  Print(text::kLineDevice + title);
}

void HeadlessFront::PrintStatus(const std::string& status) {
  // An empty text only clears the window's line. The countdown ticks every second: its first
  // value is printed, the following ones (the same line with another number) are not.
  if (status.empty()) {
    lastStatusShape_.clear();
    return;
  }
  std::string shape = WithoutDigits(status);
  if (shape == lastStatusShape_) return;
  lastStatusShape_ = std::move(shape);
  Print(text::kLineStatus + status);
}

void HeadlessFront::PrintLineStates(RinghubServer& server) {
  const auto& lines = server.LgLines();
  for (std::size_t n = 1; n < lines.size(); ++n) {
    const std::string& state = lines[n].doc;
    if (state == lastLineStates_[n]) continue;
    lastLineStates_[n] = state;
    if (!state.empty()) Print("[LG U+ " + std::to_string(n) + "] " + state);
  }
}

void HeadlessFront::Print(std::string_view line) {
  // A line may carry its own line breaks (the start-up block's "\r\n" lines, which show as
  // blank lines in the window); a terminal wants them without the carriage return.
  std::size_t from = 0;
  for (std::size_t cr = line.find('\r'); cr != std::string_view::npos;
       cr = line.find('\r', cr + 1)) {
    if (cr + 1 >= line.size() || line[cr + 1] != '\n') continue;
    pending_.append(line.substr(from, cr - from));
    from = cr + 1;
  }
  pending_.append(line.substr(from));
  pending_ += '\n';
  if (pending_.size() >= kFlushBytes) {
    Flush();
  } else if (!flushOnSleep_ && !flushTimer_.isActive()) {
    flushTimer_.start(kFlushDelay);
  }
}

void HeadlessFront::Flush() {
  flushTimer_.stop();
  if (outputGone_) {
    pending_.clear();
    return;
  }
  if (!pending_.empty()) std::fwrite(pending_.data(), 1, pending_.size(), out_);
  pending_.clear();
  // The reader of a pipe that went away (EPIPE), a terminal that was closed (EIO): nobody reads
  // on; the program goes on without printing.
  if (std::fflush(out_) != 0 || std::ferror(out_)) outputGone_ = true;
}
