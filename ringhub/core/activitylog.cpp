/*
 * Formats the numbered log lines and the receive-status lines, keeps each list bounded by
 * AppendKept, and emits one signal per change for whatever front shows them.
 */
#include "ringhub/core/activitylog.h"

#include <cstdio>

#include "common/clock.h"
#include "common/codepage.h"

namespace {

// Drops the first line when the list is over its size, then appends: the list never holds
// more than kKeptLines + 1 lines, and each append costs the same however long the run.
void AppendKept(std::deque<std::string>& lines, std::string line) {
  if (lines.size() > ActivityLog::kKeptLines) lines.pop_front();
  lines.push_back(std::move(line));
}

}  // namespace

std::string PadCp949(std::string_view text, std::size_t width, bool leftAligned) {
  // The width counts CP949 bytes, and a Hangul syllable takes 2, so a two-syllable subject padded
  // to 20 gets 16 blanks.
  const std::size_t bytes = cp949::FromUtf8(text).size();
  if (bytes >= width) return std::string(text);
  const std::string blanks(width - bytes, ' ');
  return leftAligned ? std::string(text) + blanks : blanks + std::string(text);
}

ActivityLog::ActivityLog(QObject* parent) : QObject(parent) {}

void ActivityLog::WriteLog(std::string_view subject, std::string_view kind,
                           std::string_view detail) {
  ++lineCounter_;
  char number[16];
  // %4d pads numbers below 1000 to four columns; larger numbers widen the field.
  std::snprintf(number, sizeof number, "%4d. ", lineCounter_);
  std::string line = number;
  line += PadCp949(subject, 20, true);
  line += ". ";
  line += kind;
  line += ". ";
  line += detail;
  AppendKept(logLines_, line);
  // The signal carries a reference to the stored line, which stays valid until the list drops it.
  emit logLineAdded(logLines_.back());
}

void ActivityLog::WriteReceiveStatus(std::string_view text, const QDateTime& now) {
  // The time text is formatted once per second and UTC offset, then reused for calls within that
  // second. A change of offset, such as a daylight-saving switch, forces a new text even within
  // the same second.
  const qint64 second = SecondOf(now.toMSecsSinceEpoch());
  const int offset = now.offsetFromUtc();
  if (second != screenTimeSecond_ || offset != screenTimeOffset_) {
    screenTime_ = ScreenTime(now);
    screenTimeSecond_ = second;
    screenTimeOffset_ = offset;
  }
  std::string line = screenTime_;
  line += " [";
  line += text;
  line += "]";
  AppendKept(receiveLines_, std::move(line));
  emit receiveLineAdded(receiveLines_.back());
}

void ActivityLog::ShowStatusLine(std::string_view text, Rgb colour) {
  statusText_ = std::string(text);
  statusColour_ = colour;
  emit statusLineChanged();
}

// Pages without a list of their own leave everything as it is.
void ActivityLog::ClearPage(ServerPage activePage) {
  switch (activePage) {
    case ServerPage::Log:
      logLines_.clear();
      emit logCleared();
      break;
    case ServerPage::ReceiveStatus:
      receiveLines_.clear();
      emit receiveStatusCleared();
      break;
    case ServerPage::Connections:
    case ServerPage::LgLines:
      break;
  }
}
