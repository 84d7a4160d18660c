#pragma once
// The FTP client the updater needs: passive mode, SIZE, ASCII and binary transfers, download
// to a local file, abort, quit. Calls block until the server has answered; the update sequence
// runs them on its worker thread. Events are reported on the calling thread.

#include <cstdint>
#include <string>

enum class FtpTransferType { Ascii, Binary };

struct FtpLogin {
  std::string host;
  int port = 21;
  std::string user;
  std::string password;  // never shown or logged
  bool tls = false;      // explicit FTP over TLS on the control and data connections
  std::string caFile;    // extra certificates to trust (PEM); empty for the system's only
};

class FtpEvents {
 public:
  virtual ~FtpEvents() = default;
  virtual void OnStatus(const std::string& text) = 0;
  virtual void OnConnected() = 0;
  virtual void OnDisconnected() = 0;
  // total: the size announced for the transfer, 0 when none was.
  virtual void OnWorkBegin(std::int64_t total) = 0;
  virtual void OnWork(std::int64_t bytesSoFar) = 0;
  virtual void OnWorkEnd() = 0;
};

class FtpClient {
 public:
  virtual ~FtpClient() = default;

  virtual void SetEvents(FtpEvents* events) = 0;
  // Connects and logs in. false with the reason on failure (the reason never holds the
  // password).
  [[nodiscard]] virtual bool Connect(const FtpLogin& login, std::string* error) = 0;
  [[nodiscard]] virtual bool Connected() const = 0;
  virtual void SetTransferType(FtpTransferType type) = 0;
  // Size of a remote file in bytes, negative when the server reports none.
  [[nodiscard]] virtual std::int64_t Size(const std::string& remotePath) = 0;
  // Fetches a remote file to `localPath`, replacing it, never resuming. The file appears under
  // its name only when the whole transfer succeeded; a failed or aborted transfer leaves no
  // file under that name. `sha256Hex`, when given, receives the SHA-256 of what was received.
  [[nodiscard]] virtual bool Get(const std::string& remotePath, const std::string& localPath,
                                 std::string* error, std::string* sha256Hex = nullptr) = 0;
  // Ends a running transfer soon; callable from any thread. Transfers stay refused until the
  // next Connect.
  virtual void Abort() = 0;
  // Sends QUIT (when the connection still answers) and closes it.
  virtual void Disconnect() = 0;
};
