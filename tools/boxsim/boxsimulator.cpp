/*
 * Plays a caller-ID box on one file descriptor for tests. Frames going out pass through SendFrame,
 * which may add noise or split them, into the `output_` queue; Pump drains that queue in order and
 * WriteNow does the writes. Incoming bytes arrive through the socket notifier in OnReadable, which
 * cuts them into STX…ETX frames for OnCommand. OnCommand records each command, answers identity
 * requests and drives the memory-record handshake. `serverUsesLong_` is updated by every command
 * except a short identity request on a long-only box, and it picks short or long format for the
 * box's own frames.
 */
#include "tools/boxsim/boxsimulator.h"

#include <poll.h>
#include <unistd.h>
#include <QDateTime>
#include <QTimer>
#include <cerrno>

namespace {

// Each frame is STX, the line character, the command letter, an optional 8-character time, an
// 18-character data field (`kData`) and ETX. That is 1+1+1+18+1 = 22 bytes, or 30 bytes with the
// time.
constexpr char kStx = 0x02;
constexpr char kEtx = 0x03;
constexpr std::size_t kData = 18;

// Cuts `text` to `width`, then pads it with blanks to exactly `width`. For example, Padded("ab",
// 4) gives "ab  ".
std::string Padded(std::string_view text, std::size_t width) {
  std::string out(text.substr(0, width));
  out.append(width - out.size(), ' ');
  return out;
}

// Strips only blanks from both ends; other whitespace stays.
std::string Trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return std::string(text);
}

}  // namespace

BoxSimulator::BoxSimulator(BoxSimOptions options, QObject* parent)
    : QObject(parent), options_(std::move(options)) {}

BoxSimulator::~BoxSimulator() { Detach(); }

// A long frame carries the box's clock.
std::string BoxSimulator::BoxTime() const {
  // "MMddhhmm" gives exactly 8 characters, which is the time field width Frame pads to.
  return clock_.Now().toString(QStringLiteral("MMddhhmm")).toStdString();
}

void BoxSimulator::Attach(int fd) {
  // Detaching first drops any earlier notifier and queued output, so a second Attach starts clean.
  // Clearing `pending_` throws away any half frame left from the old descriptor.
  Detach();
  fd_ = fd;
  pending_.clear();
  notifier_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, &BoxSimulator::OnReadable);
}

void BoxSimulator::Detach() {
  // Resetting the notifier stops OnReadable from firing on a descriptor the caller may be about to
  // close. Queued output and memory delivery are abandoned, but queued memory records are kept.
  notifier_.reset();
  output_.clear();
  fd_ = -1;
  deliveringMemory_ = false;
}

std::string BoxSimulator::LastArgument(char letter) const {
  const auto it = arguments_.find(letter);
  return it == arguments_.end() ? std::string() : it->second;
}

std::string BoxSimulator::Frame(char letter, std::string_view data, std::string_view time) const {
  std::string frame;
  frame += kStx;
  frame += options_.line;
  frame += letter;
  if (!time.empty()) frame += Padded(time, 8);
  frame += Padded(data, kData);
  frame += kEtx;
  return frame;
}

std::string BoxSimulator::IdentityData() const {
  // "WORLD " is 6 characters, then the model padded to 7, giving 13 characters. The whole is
  // padded to 18, so the model sits at data positions 6-12.
  return Padded("WORLD " + Padded(options_.model, 7), kData);
}

void BoxSimulator::Ring(std::string_view number) {
  // The broken frame only enters the queue here. The SendFrame below pumps it out ahead of the
  // real call. It goes around SendFrame, so it is not counted in `framesSent_`.
  if (options_.misbehave.contains(Misbehaviour::NoEtx)) {
    // A call frame the box broke off: the real one follows.
    std::string broken;
    broken += kStx;
    broken += options_.line;
    broken += 'I';
    broken += "0299";
    output_.emplace_back(0, broken);
  }
  SendFrame(serverUsesLong_ ? Frame('I', number, BoxTime()) : Frame('I', number));
}

void BoxSimulator::SendIdentity() {
  // After a reset the box speaks short format until the server's next frame sets the format again.
  serverUsesLong_ = false;
  SendFrame(Frame('P', IdentityData()));
}

void BoxSimulator::SendStatus(std::string_view data) { SendFrame(Frame('Z', data)); }

void BoxSimulator::SendRequest(char letter) {
  SendFrame(serverUsesLong_ ? Frame(letter, "", BoxTime()) : Frame(letter, ""));
}

void BoxSimulator::QueueMemoryRecord(std::string_view number, std::string_view time) {
  memory_.push_back(Frame('m', number, time));
  // A size of 1 means the queue had run dry while delivery was on. No further 'I' would then pull
  // this record, so it is sent at once.
  if (deliveringMemory_ && memory_.size() == 1) SendNextMemoryRecord();
}

void BoxSimulator::SendRaw(std::string_view bytes) {
  output_.emplace_back(0, std::string(bytes));
  Pump();
}

void BoxSimulator::SendNextMemoryRecord() {
  if (memory_.empty()) return;
  // The record is copied before pop_front, because pop_front destroys the element the front
  // reference points to.
  const std::string record = memory_.front();
  memory_.pop_front();
  SendFrame(record);
}

void BoxSimulator::SendFrame(const std::string& frame) {
  ++framesSent_;
  std::string bytes;
  // Noise comes before the frame, so with Split the junk is part of the first half.
  if (options_.misbehave.contains(Misbehaviour::Noise)) bytes += "~#\x7f noise ";
  bytes += frame;
  if (options_.misbehave.contains(Misbehaviour::Split)) {
    // For a 22-byte frame with no noise, the first 11 bytes go now and the other 11 after
    // `splitDelayMs`.
    const std::size_t half = bytes.size() / 2;
    output_.emplace_back(0, bytes.substr(0, half));
    output_.emplace_back(options_.splitDelayMs, bytes.substr(half));
  } else {
    output_.emplace_back(0, std::move(bytes));
  }
  Pump();
}

void BoxSimulator::Pump() {
  // While a delayed chunk waits on its timer, `waiting_` makes nested Pump calls return at once.
  // Chunks queued meanwhile cannot then overtake it.
  while (!waiting_ && !output_.empty()) {
    auto& [delay, bytes] = output_.front();
    if (delay > 0) {
      const int wait = delay;
      // The delay is cleared before the timer is armed. When the timer fires and calls Pump again,
      // that chunk is written at once instead of waiting a second time.
      delay = 0;
      waiting_ = true;
      QTimer::singleShot(wait, this, [this] {
        waiting_ = false;
        Pump();
      });
      return;
    }
    WriteNow(bytes);
    output_.pop_front();
  }
}

void BoxSimulator::WriteNow(std::string_view bytes) {
  // `write` may take only part of the bytes, so the loop advances by what was written. On EAGAIN
  // or EINTR it waits up to 50 ms for the descriptor to accept output and retries. Any other error
  // drops the rest of the chunk. A detached descriptor (`fd_ < 0`) writes nothing.
  while (fd_ >= 0 && !bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EAGAIN || errno == EINTR) {
        pollfd p{fd_, POLLOUT, 0};
        poll(&p, 1, 50);
        continue;
      }
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void BoxSimulator::OnReadable() {
  char buf[1024];
  const ssize_t n = ::read(fd_, buf, sizeof buf);
  // Zero bytes (end of file) or a hard error means the line is gone. The box detaches before
  // emitting `lineLost`, so slots see `Attached()` as false.
  if (n <= 0) {
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    Detach();
    emit lineLost();
    return;
  }
  pending_.append(buf, static_cast<std::size_t>(n));
  for (;;) {
    const auto stx = pending_.find(kStx);
    // Bytes with no STX can never start a frame, so they are all discarded.
    if (stx == std::string::npos) {
      pending_.clear();
      return;
    }
    const auto etx = pending_.find(kEtx, stx);
    if (etx == std::string::npos) {
      // Junk before the STX is dropped, and the partial frame waits for more bytes.
      pending_.erase(0, stx);
      return;
    }
    const std::string frame = pending_.substr(stx, etx - stx + 1);
    pending_.erase(0, etx + 1);
    OnCommand(frame);
  }
}

void BoxSimulator::OnCommand(const std::string& frame) {
  received_.push_back(frame);
  emit commandReceived(QString::fromLatin1(frame.data(), static_cast<qsizetype>(frame.size())));
  // Frames shorter than 4 bytes have no letter and body to parse; they are only recorded and
  // signalled.
  if (frame.size() < 4) return;
  const bool isLong = frame.size() == 30;
  const char letter = frame[2];
  // The body runs from after the letter up to, but not including, ETX. For a 30-byte frame the
  // body is 26 bytes. The first 8 are the time and are skipped, leaving the 18 data characters.
  const std::string_view body = std::string_view(frame).substr(3, frame.size() - 4);
  arguments_[letter] = Trimmed(isLong ? body.substr(std::min<std::size_t>(8, body.size())) : body);

  if (letter == 'P') {
    // A long-only box ignores a short identity request entirely. It gives no answer and leaves the
    // format flag alone.
    if (options_.longOnly && !isLong) return;
    serverUsesLong_ = isLong;
    SendFrame(isLong ? Frame('P', IdentityData(), BoxTime()) : Frame('P', IdentityData()));
    return;
  }
  serverUsesLong_ = isLong;
  if (letter == 'm') {
    // 'm' starts delivery and sends the first queued record. Each later 'I' from the server
    // acknowledges one record and releases the next. An empty queue sends nothing.
    deliveringMemory_ = true;
    SendNextMemoryRecord();
  } else if (letter == 'I' && deliveringMemory_) {
    SendNextMemoryRecord();
  }
}
