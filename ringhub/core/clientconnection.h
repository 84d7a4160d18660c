#pragma once
// One accepted client of the client server, on its own non-blocking socket.
//
// Sending goes straight to the socket with one send call; the kernel takes the whole packet in
// nearly every case and nothing is copied or allocated. Only what the socket could not take is
// kept, in order, in this client's own queue and written when the socket says it is writable,
// so a partial send never leaves the client with a misaligned stream. Whatever the client sends
// is read and thrown away as it arrives.
//
// The connection does not watch its socket itself: the client server waits on all of them
// through one epoll set and calls OnReadable / OnWritable. The connection only says which
// events it wants (writability only while its queue holds something).
//
// Whether the client is still taking calls is judged by what it acknowledged, not by this
// queue alone: the system's send buffer takes hundreds of packets for a client that reads
// nothing, and the queue only starts once that is full.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class ClientConnection final {
 public:
  using SteadyTime = std::chrono::steady_clock::time_point;

  enum class SendResult {
    kSent,      // all bytes are in the socket
    kQueued,    // (part of) the bytes wait in this client's queue
    kOverflow,  // the queue would pass its byte cap; nothing of this record was taken
    kDropped,   // the connection is broken or closed; nothing was sent
  };

  // How a read ended: still open, or the client's side ended it (`error` 0 for an orderly end,
  // else the socket's error code).
  struct ReadResult {
    bool ended = false;
    int error = 0;
  };

  // Takes ownership of an accepted socket descriptor and registers it with `epollFd`, with
  // `this` as the event's data.
  ClientConnection(int descriptor, std::string address, int epollFd);
  ~ClientConnection();
  ClientConnection(const ClientConnection&) = delete;
  ClientConnection& operator=(const ClientConnection&) = delete;

  // The socket handle it was accepted with; kept after Close as the connection's key.
  [[nodiscard]] int Descriptor() const { return descriptor_; }
  [[nodiscard]] const std::string& Address() const { return address_; }
  [[nodiscard]] bool IsOpen() const { return open_; }
  // Bytes waiting in this client's queue.
  [[nodiscard]] std::size_t PendingBytes() const { return pending_.size() - head_; }

  // One look at the client's progress, at `now`: whether bytes wait for it (in this queue or
  // unacknowledged in the system's buffers), and whether it took none of them for `limit`
  // while answering. Progress is seen from one look to the next, so the time counts from the
  // first look that found bytes waiting, the last one that found the client had taken more, or
  // the last one that found its packets unanswered (a link that drops everything: that client
  // is kept until TCP's user time-out or its queue's byte cap ends it).
  struct Progress {
    bool waiting = false;
    bool stalled = false;
  };
  Progress CheckProgress(SteadyTime now, std::chrono::milliseconds limit);

  // Sends one record without waiting. A record that would take the queue past `maxQueuedBytes`
  // is not taken at all, so the stream stays whole up to the drop.
  SendResult Send(const char* data, std::size_t size, std::size_t maxQueuedBytes);

  // Drains what the client sent. Called when epoll reports the socket readable or in error.
  ReadResult OnReadable();
  // Writes from the queue. Called when epoll reports the socket writable.
  void OnWritable();

  // Leaves the epoll set and closes the socket.
  void Close();

 private:
  void WatchWritable(bool on);

  int descriptor_;
  std::string address_;
  int epollFd_;
  std::vector<char> pending_;  // unsent bytes from head_ on; capacity is kept between uses
  std::size_t head_ = 0;
  std::uint64_t handedToSystem_ = 0;  // all bytes the socket ever took
  std::uint64_t takenAtLook_ = 0;     // of those, acknowledged by the client at the last look
  SteadyTime progressAt_{};
  bool waitingAtLook_ = false;
  bool open_ = true;
  bool broken_ = false;  // a send failed hard; the read side reports the end
  bool watchingWritable_ = false;
};
