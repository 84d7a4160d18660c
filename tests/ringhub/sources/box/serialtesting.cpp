#include "tests/ringhub/sources/box/serialtesting.h"

#include <QDate>
#include <QTest>
#include <QTime>

FakeServerContext::FakeServerContext()
    : clock_(QDateTime(QDate(2025, 12, 15), QTime(14, 23, 55))) {
  settings.autorun = 1;
  settings.device_offset = 3;
}

void FakeServerContext::DispatchCallPacket(const CallPacket& packet) {
  CallPacket copy = packet;
  copy.bytes[packet::kNulOffset] = '\0';
  settings.cti_is_memory = 1;
  dispatched.push_back(copy);
  if (device == nullptr) return;
  if (copy.Letter() == 'I') device->SendBoxCommand('I', "");
  else device->HandleBoxLetter(copy);
}

void FakeServerContext::WriteLog(std::string_view subject, std::string_view kind,
                                 std::string_view detail) {
  logs.push_back(std::string(subject) + "|" + std::string(kind) + "|" + std::string(detail));
}

void FakeServerContext::ShowStatusLine(std::string_view text, Rgb colour) {
  statuses.push_back({std::string(text), colour});
}

void FakeServerContext::ShowTitle(std::string_view text, Rgb colour) {
  titles.push_back({std::string(text), colour});
}

const ShownText& FakeServerContext::LastTitle() const {
  static const ShownText none{"(none)", {}};
  return titles.empty() ? none : titles.back();
}

const ShownText& FakeServerContext::LastStatus() const {
  static const ShownText none{"(none)", {}};
  return statuses.empty() ? none : statuses.back();
}

std::string BoxFrame(char letter, std::string_view data, std::string_view time, char line) {
  std::string frame{'\x02', line, letter};
  if (!time.empty()) frame += std::string(time).append(8, ' ').substr(0, 8);
  frame += std::string(data).append(18, ' ').substr(0, 18);
  frame += '\x03';
  return frame;
}

std::vector<std::string> SplitFrames(std::string_view bytes) {
  std::vector<std::string> frames;
  for (auto stx = bytes.find('\x02'); stx != std::string_view::npos; stx = bytes.find('\x02')) {
    const auto etx = bytes.find('\x03', stx);
    if (etx == std::string_view::npos) break;
    frames.emplace_back(bytes.substr(stx, etx - stx + 1));
    bytes.remove_prefix(etx + 1);
  }
  return frames;
}

std::pair<char, std::string> Command(const std::string& frame) {
  if (frame.size() < 4) return {'?', frame};
  std::string_view body = std::string_view(frame).substr(3, frame.size() - 4);
  if (frame.size() == 30) body.remove_prefix(8);
  while (!body.empty() && body.back() == ' ') body.remove_suffix(1);
  return {frame[2], std::string(body)};
}

bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
  return QTest::qWaitFor(done, timeoutMs);
}
