#pragma once
// The FTP client the updater needs: passive mode, SIZE, ASCII and binary transfers, download
// to a local file, abort, quit. Calls block until the server has answered; the update sequence
// runs them on its worker thread. Events are reported on the calling thread.

#include <chrono>
#include <cstdint>
#include <string>

enum class FtpTransferType { Ascii, Binary };

// Why a call failed, so that callers can tell the user in their own words.
enum class FtpErrorCode {
  None,
  CannotConnect,  // no connection to the server (refused, unreachable, timed out, TLS)
  LoginDenied,    // the server refused the user name or password
  NotFound,       // the server says the file is not there
  TooLarge,       // more bytes came than the transfer allows
  TooSlow,        // the average speed stayed under the floor for a whole window
  Aborted,        // Abort() was called
  LocalFile,      // the local file could not be written
  Other
};

struct FtpError {
  FtpErrorCode code = FtpErrorCode::None;
  std::string message;  // the technical reason, for logs (never holds the password)
};

// Bounds of one transfer. A hostile or broken server can send without end or drip a byte now
// and then; either holds the updater and fills the disk unless the transfer is cut.
struct FtpTransferLimits {
  // The transfer fails with TooLarge as soon as more bytes than this have come; 0: no cap.
  std::int64_t maxBytes = 0;
  // The transfer fails with TooSlow when, over the last `speedWindow`, fewer than
  // `minBytesPerSecond` a second have come on average (checked once a window has passed).
  std::chrono::milliseconds speedWindow{30000};
  std::int64_t minBytesPerSecond = 1024;
};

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
  [[nodiscard]] virtual bool Connect(const FtpLogin& login, FtpError* error) = 0;
  [[nodiscard]] virtual bool Connected() const = 0;
  virtual void SetTransferType(FtpTransferType type) = 0;
  // Size of a remote file in bytes, negative when the server reports none. Only a hint: many
  // servers refuse SIZE, and a hostile one lies.
  [[nodiscard]] virtual std::int64_t Size(const std::string& remotePath) = 0;
  // Fetches a remote file to `localPath`, replacing it, never resuming, within `limits`
  // whatever the server announced. The file appears under its name only when the whole
  // transfer succeeded; a failed or aborted transfer leaves no file, not even a partial one.
  // `sha256Hex`, when given, receives the SHA-256 of what was received.
  [[nodiscard]] virtual bool Get(const std::string& remotePath, const std::string& localPath,
                                 const FtpTransferLimits& limits, FtpError* error,
                                 std::string* sha256Hex = nullptr) = 0;
  // Ends a running transfer soon; callable from any thread. Transfers stay refused until the
  // next Connect.
  virtual void Abort() = 0;
  // Sends QUIT (when the connection still answers) and closes it.
  virtual void Disconnect() = 0;
};
