#include "update/core/curlftpclient.h"

#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <deque>
#include <memory>

#include "update/core/releasesignature.h"
#include "update/core/updatetexts.h"

namespace {

constexpr long kConnectTimeoutSeconds = 30;
constexpr long kResponseTimeoutSeconds = 60;
// A transfer that moves less than a byte a second for a minute is taken as dead. Only a
// backstop: each transfer's own speed floor (FtpTransferLimits) cuts much earlier.
constexpr long kStallSeconds = 60;
constexpr auto kWorkInterval = std::chrono::milliseconds(50);
constexpr std::size_t kFileBuffer = 1 << 20;

CURL* Handle(void* p) { return static_cast<CURL*>(p); }

struct CurlGlobal {
  CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

// What a size query or the login brings (curl's header lines) is not wanted anywhere.
std::size_t Discard(char*, std::size_t size, std::size_t count, void*) { return size * count; }

std::string ErrorText(CURLcode code, const char* buffer) {
  return buffer && buffer[0] ? std::string(buffer) : std::string(curl_easy_strerror(code));
}

void SetError(FtpError* error, FtpErrorCode code, std::string message) {
  if (error) *error = FtpError{code, std::move(message)};
}

}  // namespace

struct CurlFtpClient::Transfer {
  using Time = std::chrono::steady_clock::time_point;
  struct Sample {
    Time at;
    std::int64_t bytes = 0;
  };

  std::FILE* file = nullptr;
  Sha256* hash = nullptr;
  FtpTransferLimits limits;
  std::int64_t bytes = 0;
  std::int64_t reported = -1;
  Time lastReport{};
  // Bytes received at moments of the last window, oldest first; the first is the newest one
  // that lies a whole window back.
  std::deque<Sample> samples;
  bool writeFailed = false;
  bool tooLarge = false;
  bool tooSlow = false;

  // True when the average over the last window fell under the floor.
  bool BelowSpeedFloor(Time now) {
    const auto window = limits.speedWindow;
    if (window.count() <= 0 || limits.minBytesPerSecond <= 0) return false;
    if (now - samples.back().at >= window / 30)
      samples.push_back({now, bytes});  // Get seeds the first
    while (samples.size() >= 2 && now - samples[1].at >= window) samples.pop_front();
    const auto span =
        std::chrono::duration_cast<std::chrono::milliseconds>(now - samples.front().at);
    if (span < window) return false;
    return (bytes - samples.front().bytes) * 1000 < limits.minBytesPerSecond * span.count();
  }
};

CurlFtpClient::CurlFtpClient() { static CurlGlobal global; }

CurlFtpClient::~CurlFtpClient() {
  if (curl_) curl_easy_cleanup(Handle(curl_));
}

void CurlFtpClient::Status(const std::string& text) {
  if (events_) events_->OnStatus(text);
}

std::string CurlFtpClient::Url(const std::string& remotePath) const {
  std::string host = login_.host;
  if (host.find(':') != std::string::npos) host = "[" + host + "]";
  std::string url = "ftp://" + host + ":" + std::to_string(login_.port) + "/";
  // Each folder of the path escaped on its own, so names with blanks or Korean letters reach
  // the server as they are written.
  std::size_t start = 0;
  while (start <= remotePath.size()) {
    std::size_t end = remotePath.find('/', start);
    if (end == std::string::npos) end = remotePath.size();
    const std::string part = remotePath.substr(start, end - start);
    if (char* escaped =
            curl_easy_escape(Handle(curl_), part.c_str(), static_cast<int>(part.size()))) {
      url += escaped;
      curl_free(escaped);
    }
    if (end < remotePath.size()) url += '/';
    start = end + 1;
  }
  return url;
}

bool CurlFtpClient::Connect(const FtpLogin& login, FtpError* error) {
  Disconnect();
  login_ = login;
  abort_ = false;
  CURL* curl = curl_easy_init();
  if (!curl) {
    SetError(error, FtpErrorCode::Other, "libcurl cannot start");
    return false;
  }
  curl_ = curl;
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp");
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_USERNAME, login.user.c_str());
  curl_easy_setopt(curl, CURLOPT_PASSWORD, login.password.c_str());
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, kResponseTimeoutSeconds);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
  curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, 256L * 1024);
  // No SIZE before RETR: curl takes a 550 to it for a missing file, and many servers refuse
  // SIZE. What the server announces bounds nothing here; each transfer has its own limits.
  curl_easy_setopt(curl, CURLOPT_IGNORE_CONTENT_LENGTH, 1L);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &Discard);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Discard);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &CurlFtpClient::OnProgress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
  // Progress calls let Abort() stop a login that hangs, too.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  if (login.tls) {
    curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    curl_easy_setopt(curl, CURLOPT_FTPSSLAUTH, static_cast<long>(CURLFTPAUTH_TLS));
    if (!login.caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, login.caFile.c_str());
  }

  Status(std::string(kTextConnecting) + " (" + login.host + ":" + std::to_string(login.port) + ")");
  char errorBuffer[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
  curl_easy_setopt(curl, CURLOPT_URL, Url("").c_str());
  curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  const CURLcode code = curl_easy_perform(curl);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
  if (code != CURLE_OK) {
    const FtpErrorCode why = code == CURLE_LOGIN_DENIED          ? FtpErrorCode::LoginDenied
                             : code == CURLE_ABORTED_BY_CALLBACK ? FtpErrorCode::Aborted
                                                                 : FtpErrorCode::CannotConnect;
    SetError(error, why, ErrorText(code, errorBuffer));
    curl_easy_cleanup(curl);
    curl_ = nullptr;
    return false;
  }
  connected_ = true;
  Status(kTextClientConnected);
  if (events_) events_->OnConnected();
  return true;
}

std::int64_t CurlFtpClient::Size(const std::string& remotePath) {
  if (!curl_) return -1;
  CURL* curl = Handle(curl_);
  // SIZE always in binary mode: servers refuse or miscount it in ASCII mode, and the size is
  // only used for the gauge and to see whether the file is there.
  curl_easy_setopt(curl, CURLOPT_URL, Url(remotePath).c_str());
  curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  curl_easy_setopt(curl, CURLOPT_TRANSFERTEXT, 0L);
  if (curl_easy_perform(curl) != CURLE_OK) return -1;
  curl_off_t size = -1;
  if (curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &size) != CURLE_OK) return -1;
  return size < 0 ? -1 : static_cast<std::int64_t>(size);
}

std::size_t CurlFtpClient::OnWrite(char* data, std::size_t size, std::size_t count, void* p) {
  auto* transfer = static_cast<Transfer*>(p);
  const std::size_t n = size * count;
  // Cut before writing: not one byte past the cap reaches the disk.
  if (transfer->limits.maxBytes > 0 &&
      transfer->bytes + static_cast<std::int64_t>(n) > transfer->limits.maxBytes) {
    transfer->tooLarge = true;
    return 0;
  }
  if (std::fwrite(data, 1, n, transfer->file) != n) {
    transfer->writeFailed = true;
    return 0;
  }
  if (transfer->hash) transfer->hash->Update(data, n);
  transfer->bytes += static_cast<std::int64_t>(n);
  return n;
}

int CurlFtpClient::OnProgress(void* p, long long, long long, long long, long long) {
  auto* self = static_cast<CurlFtpClient*>(p);
  if (self->abort_) return 1;
  Transfer* transfer = self->transfer_;
  const auto now = std::chrono::steady_clock::now();
  if (transfer && transfer->BelowSpeedFloor(now)) {
    transfer->tooSlow = true;
    return 1;
  }
  if (transfer && self->events_ && transfer->bytes != transfer->reported &&
      now - transfer->lastReport >= kWorkInterval) {
    transfer->reported = transfer->bytes;
    transfer->lastReport = now;
    self->events_->OnWork(transfer->bytes);
  }
  return self->abort_ ? 1 : 0;
}

bool CurlFtpClient::Get(const std::string& remotePath, const std::string& localPath,
                        const FtpTransferLimits& limits, FtpError* error, std::string* sha256Hex) {
  // Whatever stood under the name is not the result of this transfer.
  std::remove(localPath.c_str());
  if (!curl_) {
    SetError(error, FtpErrorCode::Other, "not connected");
    return false;
  }
  if (abort_) {
    SetError(error, FtpErrorCode::Aborted, "transfer aborted");
    return false;
  }
  // Received into a side file that takes the name only when the transfer is whole.
  const std::string partPath = localPath + ".part";
  std::FILE* file = std::fopen(partPath.c_str(), "wb");
  if (!file) {
    SetError(error, FtpErrorCode::LocalFile, "cannot create " + partPath);
    return false;
  }
  std::unique_ptr<char[]> buffer(new char[kFileBuffer]);
  std::setvbuf(file, buffer.get(), _IOFBF, kFileBuffer);
  Sha256 hash;
  Transfer transfer;
  transfer.file = file;
  transfer.hash = sha256Hex ? &hash : nullptr;
  transfer.limits = limits;
  transfer.samples.push_back({std::chrono::steady_clock::now(), 0});

  CURL* curl = Handle(curl_);
  char errorBuffer[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
  curl_easy_setopt(curl, CURLOPT_URL, Url(remotePath).c_str());
  curl_easy_setopt(curl, CURLOPT_NOBODY, 0L);
  curl_easy_setopt(curl, CURLOPT_TRANSFERTEXT, type_ == FtpTransferType::Ascii ? 1L : 0L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &CurlFtpClient::OnWrite);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  transfer_ = &transfer;
  if (events_) events_->OnWorkBegin(0);
  const CURLcode code = curl_easy_perform(curl);
  transfer_ = nullptr;
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Discard);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, nullptr);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
  if (events_) {
    if (transfer.bytes != transfer.reported) events_->OnWork(transfer.bytes);
    events_->OnWorkEnd();
  }

  const bool closed = std::fclose(file) == 0;
  FtpError failure;
  if (transfer.tooLarge) {
    failure = {FtpErrorCode::TooLarge,
               remotePath + ": more than " + std::to_string(limits.maxBytes) + " bytes"};
  } else if (transfer.tooSlow) {
    failure = {FtpErrorCode::TooSlow,
               remotePath + ": " + std::to_string(transfer.bytes) + " bytes, under " +
                   std::to_string(limits.minBytesPerSecond) + " bytes a second over " +
                   std::to_string(limits.speedWindow.count()) + " ms"};
  } else if (code == CURLE_ABORTED_BY_CALLBACK) {
    failure = {FtpErrorCode::Aborted, "transfer aborted"};
  } else if (code == CURLE_REMOTE_FILE_NOT_FOUND) {
    failure = {FtpErrorCode::NotFound, ErrorText(code, errorBuffer)};
  } else if (code != CURLE_OK && !transfer.writeFailed) {
    failure = {FtpErrorCode::Other, ErrorText(code, errorBuffer)};
  } else if (transfer.writeFailed || !closed) {
    failure = {FtpErrorCode::LocalFile, "cannot write " + partPath};
  } else if (std::rename(partPath.c_str(), localPath.c_str()) != 0) {
    failure = {FtpErrorCode::LocalFile, "cannot rename " + partPath};
  }
  if (failure.code != FtpErrorCode::None) {
    std::remove(partPath.c_str());
    if (error) *error = std::move(failure);
    return false;
  }
  if (sha256Hex) *sha256Hex = hash.HexDigest();
  return true;
}

void CurlFtpClient::Disconnect() {
  if (!curl_) return;
  // Closing the handle sends QUIT on a connection that still answers.
  curl_easy_cleanup(Handle(curl_));
  curl_ = nullptr;
  if (connected_) {
    connected_ = false;
    Status(kTextClientDisconnected);
    if (events_) events_->OnDisconnected();
  }
}
