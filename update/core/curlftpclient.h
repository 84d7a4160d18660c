#pragma once
// FtpClient over libcurl. One easy handle holds the logged-in control connection between
// calls; passive mode (EPSV, then PASV). Transfers are bounded by their own limits, never by
// what the server says of the file's size.

#include <atomic>
#include <memory>

#include "update/core/ftpclient.h"

class CurlFtpClient final : public FtpClient {
 public:
  CurlFtpClient();
  ~CurlFtpClient() override;
  CurlFtpClient(const CurlFtpClient&) = delete;
  CurlFtpClient& operator=(const CurlFtpClient&) = delete;

  void SetEvents(FtpEvents* events) override { events_ = events; }
  [[nodiscard]] bool Connect(const FtpLogin& login, FtpError* error) override;
  [[nodiscard]] bool Connected() const override { return connected_; }
  void SetTransferType(FtpTransferType type) override { type_ = type; }
  [[nodiscard]] std::int64_t Size(const std::string& remotePath) override;
  [[nodiscard]] bool Get(const std::string& remotePath, const std::string& localPath,
                         const FtpTransferLimits& limits, FtpError* error,
                         std::string* sha256Hex) override;
  void Abort() override { abort_ = true; }
  void Disconnect() override;

 private:
  struct Transfer;
  static int OnProgress(void* self, long long dltotal, long long dlnow, long long, long long);
  static std::size_t OnWrite(char* data, std::size_t size, std::size_t count, void* transfer);

  [[nodiscard]] std::string Url(const std::string& remotePath) const;
  void Status(const std::string& text);

  FtpEvents* events_ = nullptr;
  void* curl_ = nullptr;
  FtpLogin login_;
  bool connected_ = false;
  FtpTransferType type_ = FtpTransferType::Binary;
  std::atomic<bool> abort_{false};
  Transfer* transfer_ = nullptr;  // the running Get, for the progress callback
};
