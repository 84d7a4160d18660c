#pragma once
// One accepted client of the client server, on its own non-blocking socket.
//
// Sending goes straight to the socket with one send call; the kernel takes the whole packet in
// nearly every case and nothing is copied or allocated. Only what the socket could not take is
// kept, in order, in this client's own queue and written when the socket says it is writable,
// so a partial send never leaves the client with a misaligned stream. Whatever the client sends
// is read and thrown away as it arrives.

#include <QObject>
#include <QString>
#include <cstddef>
#include <functional>
#include <vector>

class QSocketNotifier;

class ClientConnection final : public QObject {
 public:
  // Called once when the connection ends from the client's side: `error` 0 for an orderly end,
  // else the socket's error code. The owner then closes the connection.
  using EndedHandler = std::function<void(ClientConnection& connection, int error)>;

  enum class SendResult {
    kSent,      // all bytes are in the socket
    kQueued,    // (part of) the bytes wait in this client's queue
    kOverflow,  // the queue passed its bound; the caller should drop this client
    kDropped,   // the connection is broken or closed; nothing was sent
  };

  // Takes ownership of an accepted socket descriptor.
  ClientConnection(qintptr descriptor, EndedHandler onEnded, QObject* parent = nullptr);
  ~ClientConnection() override;
  Q_DISABLE_COPY_MOVE(ClientConnection)

  // The socket handle it was accepted with; kept after Close as the connection's key.
  [[nodiscard]] qintptr Descriptor() const { return descriptor_; }
  // Dotted remote address; IPv4 clients on a dual-stack socket are shown in IPv4 form.
  [[nodiscard]] const QString& Address() const { return address_; }
  [[nodiscard]] bool IsOpen() const { return open_; }
  // Caps the system's send buffer of this socket. Left at its default (megabytes on loopback)
  // it would hold thousands of packets for a client that stopped reading before our own
  // queue and its bound even come into play.
  void LimitSendBuffer(int bytes);
  // Bytes waiting in this client's queue.
  [[nodiscard]] std::size_t PendingBytes() const { return pending_.size() - head_; }

  // Sends one record without waiting. `maxQueuedRecords` bounds how many records (of
  // `size` bytes, a partly sent one counting whole) may wait in the queue.
  SendResult Send(const char* data, std::size_t size, int maxQueuedRecords);

  // Stops watching the socket and closes it. No handler is called afterwards.
  void Close();

 private:
  void ReadAndDiscard();
  void FlushQueue();
  void Fail(int error);

  qintptr descriptor_;
  QString address_;
  EndedHandler onEnded_;
  QSocketNotifier* readNotifier_ = nullptr;
  QSocketNotifier* writeNotifier_ = nullptr;
  std::vector<char> pending_;  // unsent bytes from head_ on; capacity is kept between uses
  std::size_t head_ = 0;
  bool open_ = true;
  bool broken_ = false;  // a send failed hard; the read side reports the end
};
