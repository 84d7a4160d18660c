#pragma once
// The call board's HTTP and WebSocket server (Qt's HTTP server with its WebSocket hand-over).
//
//   GET /            the board for a browser with a session, else the key form
//   GET /?key=KEY    checks the key, sets the session cookie, sends the browser on to /
//   POST /login      the key form's answer, the same way
//   GET /board.css, /board.js, /icon.svg   the page's own files, compiled into the program
//   WebSocket /ws    the live feed: JSON messages, pushed; a browser without a session is
//                    told so and closed
//
// Every browser gets what is sent without waiting for it: a browser whose unsent data passes
// kQueueBytes, or that answered no ping for two rounds, is dropped. Beyond the browser limit a
// new one is told the board is full and closed.

#include <QAbstractHttpServer>
#include <QDateTime>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QWebSocket>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/clock.h"
#include "common/logsink.h"
#include "ringhub/board/loginthrottle.h"
#include "ringhub/core/allowlist.h"

class BoardListener;

class BoardServer final : public QAbstractHttpServer {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(BoardServer)

 public:
  static constexpr qint64 kQueueBytes = 1024 * 1024;
  static constexpr std::chrono::seconds kPingInterval{20};
  inline static const QByteArray kCookieName = "ringhub_board";

  // The key hash is read from the settings file below `programFolder` whenever the file
  // changed, so a new key made by another process takes effect at once. Sessions and the
  // login throttle go by `clock` (the system's when none is given).
  BoardServer(std::string programFolder, LogSink log, QObject* parent = nullptr,
              const Clock* clock = nullptr);
  ~BoardServer() override;

  // Listens on `port` on every interface. False with the reason when the port cannot be bound.
  bool Start(int port, AllowList allow, int maxBrowsers, std::string* error = nullptr);
  // Closes the listener and every browser.
  void Stop();
  [[nodiscard]] bool IsActive() const { return listener_ != nullptr; }
  [[nodiscard]] quint16 Port() const;
  [[nodiscard]] int BrowserCount() const { return static_cast<int>(browsers_.size()); }

  // The messages a browser gets first when it joins (the current state).
  void SetWelcome(std::function<std::vector<QString>()> welcome) { welcome_ = std::move(welcome); }
  // Sends `message` to every browser without waiting for any.
  void Broadcast(const QString& message);

 signals:
  void browsersChanged();

 protected:
  bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
  void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

 private:
  struct Browser {
    std::unique_ptr<QWebSocket> socket;
    std::string address;
    int unansweredPings = 0;
  };

  void OnWebSocket();
  void AdmitBrowser(std::unique_ptr<QWebSocket> socket);
  void DropBrowser(QWebSocket* socket, bool log);
  void PingBrowsers();
  void CheckKey(const QHttpServerRequest& request, QTcpSocket* socket, const QString& typed);
  [[nodiscard]] bool HasSession(const QByteArray& cookieHeader);
  [[nodiscard]] const std::string& KeyHash();

  SystemClock systemClock_;
  const Clock& clock_;
  std::string programFolder_;
  LogSink log_;
  int maxBrowsers_ = 50;
  BoardListener* listener_ = nullptr;
  std::vector<Browser> browsers_;
  std::function<std::vector<QString>()> welcome_;
  QTimer pingTimer_;
  LoginThrottle throttle_;
  QThreadPool verifier_;  // one key check at a time, off the event loop
  std::string keyHash_;
  QDateTime keyFileTime_;
  qint64 keyFileSize_ = -1;
};
