#include "ringhub/app/headlessfront.h"

#include <string>

#include "ringhub/core/ringhubserver.h"

HeadlessFront::HeadlessFront(RinghubServer& server, std::FILE* out, QObject* parent)
    : QObject(parent), out_(out) {
  ActivityLog& log = server.Log();
  for (const std::string& line : log.LogLines()) Print(line);
  for (const std::string& line : log.ReceiveLines()) Print(line);
  connect(&log, &ActivityLog::logLineAdded, this, [this](const std::string& line) { Print(line); });
  connect(&log, &ActivityLog::receiveLineAdded, this, [this](const std::string& line) { Print(line); });
}

void HeadlessFront::Print(std::string_view line) {
  // A line may carry its own line breaks (the start-up block's "\r\n" lines, which show as
  // blank lines in the window); a terminal wants them without the carriage return.
  std::string text;
  text.reserve(line.size() + 1);
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\r' && i + 1 < line.size() && line[i + 1] == '\n') continue;
    text += line[i];
  }
  text += '\n';
  std::fwrite(text.data(), 1, text.size(), out_);
  std::fflush(out_);
}
