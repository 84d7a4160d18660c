// The baseline: the least a program can do for the same result. Reads the pseudo-terminal raw,
// cuts STX..ETX, fills 544 bytes and sends them to every client with one send() each, then
// writes a 22-byte acknowledgement back. No framework, no copies beyond the packet.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <vector>

#include "bench/boxframe/benchsides.h"
#include "bench/support/loopback.h"

namespace {

class BareRelay final : public BenchSide {
 public:
  ~BareRelay() override { Stop(); }

  bool Start(const std::string& slavePath, std::uint16_t port) override {
    // Non-blocking, so a read after poll() never stalls the thread; an empty or failed read just
    // goes back to poll() below.
    serial_ = ::open(slavePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (serial_ < 0) return false;
    termios t{};
    tcgetattr(serial_, &t);
    cfmakeraw(&t);
    tcsetattr(serial_, TCSANOW, &t);

    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    const int yes = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    const sockaddr_in addr = LoopbackAddress(port);
    if (::bind(listener_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listener_, 128) != 0 || ::pipe(stop_) != 0) {
      Close();
      return false;
    }
    // The thread starts only once every descriptor is open, and it alone touches `clients_fd_`
    // until `Close()` runs after the join.
    thread_ = std::thread([this] { Run(); });
    return true;
  }

  void Stop() override {
    if (thread_.joinable()) {
      const char c = 'x';
      // One byte on the pipe wakes poll() in `Run()`, which then returns. Without a started
      // thread, `Stop()` only closes descriptors, which tolerates the -1 ones.
      [[maybe_unused]] const auto n = ::write(stop_[1], &c, 1);
      thread_.join();
    }
    Close();
  }

 private:
  void Run() {
    std::string pending;
    std::array<char, 1024> buf{};
    std::array<char, 544> packet{};
    std::string ack = std::string("\x02 I") + std::string(26, ' ') + "\x03";
    for (;;) {
      pollfd fds[3] = {{serial_, POLLIN, 0}, {listener_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
      // A failed poll(), for instance one interrupted by a signal, is simply retried.
      if (::poll(fds, 3, -1) < 0) continue;
      if (fds[2].revents != 0) return;
      if (fds[1].revents & POLLIN) {
        const int fd = ::accept(listener_, nullptr, nullptr);
        if (fd >= 0) {
          const int one = 1;
          setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
          clients_fd_.push_back(fd);
          // Publishes the count for the measuring thread, which waits until all clients are
          // accepted.
          clients_.store(static_cast<int>(clients_fd_.size()));
        }
      }
      if (!(fds[0].revents & POLLIN)) continue;
      const ssize_t n = ::read(serial_, buf.data(), buf.size());
      if (n <= 0) continue;
      pending.append(buf.data(), static_cast<std::size_t>(n));
      // Cuts every complete STX..ETX frame now in `pending`. Bytes before an STX are dropped by
      // the erase below, and an unfinished tail waits for the next read.
      for (;;) {
        const auto stx = pending.find('\x02');
        const auto etx = stx == std::string::npos ? stx : pending.find('\x03', stx);
        if (etx == std::string::npos) break;
        packet.fill(' ');
        // STX, line and letter, a time, the 18 number bytes at their place in the packet.
        std::memcpy(packet.data(), pending.data() + stx, 3);
        std::memcpy(packet.data() + 3, "12151423", 8);
        // Copies the bytes between line-and-letter and ETX, capped at 18. For example, STX at 0
        // and ETX at 13 copies 10 bytes to offset 11; a frame of three bytes or fewer copies none.
        std::memcpy(packet.data() + 11, pending.data() + stx + 3,
                    std::min<std::size_t>(etx - stx > 3 ? etx - stx - 3 : 0, 18));
        packet[542] = '\x03';
        packet[543] = '\0';
        pending.erase(0, etx + 1);
        // With broadcast off, the packet is still built and acknowledged, so the receive path
        // alone is timed.
        if (broadcast_.load(std::memory_order_relaxed)) {
          // MSG_NOSIGNAL keeps a client that has gone from raising SIGPIPE.
          for (const int fd : clients_fd_) ::send(fd, packet.data(), packet.size(), MSG_NOSIGNAL);
        }
        [[maybe_unused]] const auto w = ::write(serial_, ack.data(), ack.size());
        // Release order makes the count visible only after this frame's sends and acknowledgement.
        frames_.fetch_add(1, std::memory_order_release);
      }
    }
  }

  void Close() {
    for (const int fd : clients_fd_) ::close(fd);
    clients_fd_.clear();
    // Each handle is reset to -1, so the destructor's second `Close()` after `Stop()` closes
    // nothing twice.
    for (int* fd : {&serial_, &listener_, &stop_[0], &stop_[1]}) {
      if (*fd >= 0) ::close(*fd);
      *fd = -1;
    }
  }

  int serial_ = -1;
  int listener_ = -1;
  int stop_[2] = {-1, -1};
  std::vector<int> clients_fd_;
  std::thread thread_;
};

}  // namespace

std::unique_ptr<BenchSide> MakeBareRelay() { return std::make_unique<BareRelay>(); }
