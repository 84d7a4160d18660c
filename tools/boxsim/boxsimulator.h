#pragma once
// A caller-ID box of the "CTI WORLD" family, played on a line's file descriptor: answers the
// identity request with its model, takes the configuration, sends incoming calls, memory
// records, status reports and its own requests, and can misbehave on purpose. It writes its
// frames itself rather than through the server's code, so that the two sides check each other.

#include <QObject>
#include <QSocketNotifier>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/clock.h"

enum class Misbehaviour {
  Split,  // every frame in two writes, the second a moment later
  Noise,  // junk bytes (no STX, ETX or zero) before every frame
  NoEtx,  // a call frame broken off without ETX before every real call
};

struct BoxSimOptions {
  std::string model = "CTI-131";  // 7 characters
  bool longOnly = false;          // ignores short identity requests (a memory-capable box)
  char line = '1';
  std::set<Misbehaviour> misbehave;
  int splitDelayMs = 30;
};

class BoxSimulator final : public QObject {
  Q_OBJECT

 public:
  explicit BoxSimulator(BoxSimOptions options, QObject* parent = nullptr);
  ~BoxSimulator() override;

  // Starts playing the box on `fd` (not owned). Detach before the descriptor is closed.
  void Attach(int fd);
  void Detach();
  [[nodiscard]] bool Attached() const { return fd_ >= 0; }

  // Box to server.
  void Ring(std::string_view number);
  void SendIdentity();  // as after power-on or a reset: short format
  void SendStatus(std::string_view data);
  void SendRequest(char letter);  // 'T', 'C', 'M'
  // Queues a memory record ("mmddhhnn" time of the call); records go out one at a time once
  // the server asked with 'm', each after the server's 'I' for the one before.
  void QueueMemoryRecord(std::string_view number, std::string_view time);
  void SendRaw(std::string_view bytes);

  // Server to box: every command frame received, in order.
  [[nodiscard]] const std::vector<std::string>& Received() const { return received_; }
  // The last argument received with a command letter (blanks trimmed); empty when never sent.
  [[nodiscard]] std::string LastArgument(char letter) const;
  // Frames the box has sent (misbehaviour's extra bytes not counted).
  [[nodiscard]] int FramesSent() const { return framesSent_; }
  [[nodiscard]] const BoxSimOptions& Options() const { return options_; }
  void SetMisbehaviour(std::set<Misbehaviour> misbehave) {
    options_.misbehave = std::move(misbehave);
  }

  // A frame as the box writes it: 22 bytes, or 30 with the time when `time` is given.
  [[nodiscard]] std::string Frame(char letter, std::string_view data,
                                  std::string_view time = {}) const;
  // The identity data field: six characters, then the model name at data positions 6-12.
  [[nodiscard]] std::string IdentityData() const;

 signals:
  void commandReceived(const QString& frameText);
  void lineLost();

 private:
  void OnReadable();
  void OnCommand(const std::string& frame);
  void SendFrame(const std::string& frame);
  // Writes queued output in order; a chunk with a delay waits that long after the one before.
  void Pump();
  void WriteNow(std::string_view bytes);
  void SendNextMemoryRecord();
  [[nodiscard]] std::string BoxTime() const;

  SystemClock clock_;
  BoxSimOptions options_;
  int fd_ = -1;
  std::unique_ptr<QSocketNotifier> notifier_;
  std::string pending_;
  std::vector<std::string> received_;
  std::map<char, std::string> arguments_;
  bool serverUsesLong_ = false;
  std::deque<std::string> memory_;
  bool deliveringMemory_ = false;
  int framesSent_ = 0;
  std::deque<std::pair<int, std::string>> output_;  // (delay in ms, bytes)
  bool waiting_ = false;
};
