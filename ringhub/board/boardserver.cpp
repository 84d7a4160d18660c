/*
 * Serves the call board over Qt's HTTP server. handleRequest answers the compiled-in assets, the
 * key form and the board page, and hands "/ws" upgrades to OnWebSocket. A key check runs on the
 * one-thread verifier pool, and its answer is posted back to the application thread, where the
 * throttle and the session cookie are handled. Admitted WebSockets live in browsers_, which
 * Broadcast, PingBrowsers and DropBrowser share; the ping timer runs only while that list is
 * non-empty. Start creates and binds the listener, and Stop removes browsers and listener; Start
 * and the destructor both call Stop first.
 */
#include "ringhub/board/boardserver.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QTcpSocket>
#include <QUrlQuery>

#include "ringhub/board/boardkey.h"
#include "ringhub/board/boardlistener.h"
#include "ringhub/core/ctisettings.h"
#include "ringhub/core/texts.h"

namespace {

using Status = QHttpServerResponder::StatusCode;

// The page's own files, compiled in.
struct Asset {
  // path is matched exactly against the request path, resource is read from Qt's resource system
  // on every request, and type goes into Content-Type as it stands.
  const char* path;
  const char* resource;
  const char* type;
};
// Found by a linear scan in handleRequest; only GET and HEAD get them.
constexpr Asset kAssets[] = {
    {"/board.css", ":/board/board.css", "text/css; charset=utf-8"},
    {"/board.js", ":/board/board.js", "text/javascript; charset=utf-8"},
    {"/icon.svg", ":/board/icon.svg", "image/svg+xml"},
};

// An unreadable resource gives an empty body, not an error, so the caller still answers 200 with
// Content-Length 0.
QByteArray Resource(const char* path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString PeerText(const QHostAddress& address) {
  bool mapped = false;
  const quint32 v4 = address.toIPv4Address(&mapped);
  return mapped ? QHostAddress(v4).toString() : address.toString();
}

// Writes the status line, then the fixed headers, then the headers in extra, then the body.
// Content-Length is the body's byte count, so HEAD answers carry the same length as GET. The extra
// headers let a caller add Set-Cookie or Location without repeating the fixed ones.
void Send(QHttpServerResponder& responder, Status status, const QByteArray& type,
          const QByteArray& body, const QList<QPair<QByteArray, QByteArray>>& extra = {}) {
  responder.writeStatusLine(status);
  responder.writeHeader("Content-Type", type);
  responder.writeHeader("Content-Length", QByteArray::number(body.size()));
  responder.writeHeader("Cache-Control", "no-store");
  responder.writeHeader("X-Content-Type-Options", "nosniff");
  responder.writeHeader("Content-Security-Policy",
                        "default-src 'self'; connect-src 'self' ws: wss:; img-src 'self'; "
                        "frame-ancestors 'none'");
  for (const auto& [key, value] : extra) responder.writeHeader(key, value);
  responder.writeBody(body);
}

// The key form, with a line saying why it is shown again.
QByteArray LoginPage(const QString& message) {
  // The {{message}} placeholder gets the HTML-escaped text; an empty message just removes the
  // placeholder.
  QByteArray page = Resource(":/board/login.html");
  page.replace("{{message}}", message.toHtmlEscaped().toUtf8());
  return page;
}

// Returns the value of the first item whose name matches exactly: for "a=1; ringhub_board=xyz" it
// returns "xyz". The '=' is part of the match, so ringhub_board2=... does not match. A missing
// cookie or an empty header gives an empty array.
QByteArray CookieValue(const QByteArray& header, const QByteArray& name) {
  for (const QByteArray& part : header.split(';')) {
    const QByteArray item = part.trimmed();
    if (item.startsWith(name + '=')) return item.mid(name.size() + 1);
  }
  return {};
}

// A browser's own page opens the feed; a page of another site must not (its browser would
// send no cookie anyway, SameSite=Strict; this is the second lock).
bool SameOrigin(const QByteArray& origin, const QByteArray& host) {
  // A request without an Origin header passes this check, but it still needs a valid session
  // cookie.
  if (origin.isEmpty()) return true;
  const QUrl url(QString::fromLatin1(origin));
  const QString hostPort =
      url.port() > 0 ? url.host() + ':' + QString::number(url.port()) : url.host();
  return hostPort.compare(QString::fromLatin1(host), Qt::CaseInsensitive) == 0;
}

}  // namespace

// clock_ binds to the given clock or to systemClock_. systemClock_ is declared before clock_, so
// it already exists when the reference is taken.
BoardServer::BoardServer(std::string programFolder, LogSink log, QObject* parent,
                         const Clock* clock)
    : QAbstractHttpServer(parent),
      clock_(clock ? *clock : systemClock_),
      programFolder_(std::move(programFolder)),
      log_(std::move(log)) {
  // Because the pool has one thread, a burst of login posts queues up and the verifications run
  // one after another.
  verifier_.setMaxThreadCount(1);
  pingTimer_.setInterval(kPingInterval);
  pingTimer_.setTimerType(Qt::CoarseTimer);
  // PingBrowsers runs on each tick; AdmitBrowser starts the timer and DropBrowser stops it.
  connect(&pingTimer_, &QTimer::timeout, this, &BoardServer::PingBrowsers);
  connect(this, &QAbstractHttpServer::newWebSocketConnection, this, &BoardServer::OnWebSocket);
}

BoardServer::~BoardServer() {
  // Stop first, so no browser or listener outlives the server. waitForDone then blocks until a
  // running key check returns. That check's queued reply finds self null and does nothing.
  Stop();
  verifier_.waitForDone();
}

bool BoardServer::Start(int port, AllowList allow, int maxBrowsers, std::string* error) {
  // A restart tears down the old listener and drops every connected browser before the new port is
  // bound.
  Stop();
  maxBrowsers_ = maxBrowsers;
  // The listener filters peers by the allow list and reports each refused address through this
  // callback, logged with kind X.
  auto* listener = new BoardListener(std::move(allow), [this](const std::string& address) {
    if (log_) log_(address, "X", text::kBoardRefused);
  });
  // On failure the listener is deleted here and listener_ stays null from Stop, so IsActive
  // reports false.
  if (!listener->listen(QHostAddress::Any, static_cast<quint16>(port))) {
    if (error) *error = listener->errorString().toStdString();
    delete listener;
    return false;
  }
  listener_ = listener;
  bind(listener_);  // the HTTP server takes the listener over as its child
  return true;
}

void BoardServer::Stop() {
  // Each socket's signals to this object are cut before abort, so its disconnected signal cannot
  // reach DropBrowser while browsers_ is being cleared.
  pingTimer_.stop();
  const bool had = !browsers_.empty();
  for (Browser& browser : browsers_) {
    browser.socket->disconnect(this);
    browser.socket->abort();
  }
  browsers_.clear();
  if (listener_) {
    listener_->close();
    // Requests still open on it end with it.
    for (QTcpSocket* socket : listener_->findChildren<QTcpSocket*>()) socket->abort();
    // listener_ is cleared at once, so IsActive and Port report stopped immediately, while the
    // object itself goes on the next event-loop pass.
    listener_->deleteLater();
    listener_ = nullptr;
  }
  // browsersChanged is emitted only when at least one browser was actually removed.
  if (had) emit browsersChanged();
}

quint16 BoardServer::Port() const { return listener_ ? listener_->serverPort() : 0; }

// Re-reads the hash only when the settings file's modification time or size differs from the last
// read. A missing file is recorded as size -1, so creating or deleting the file also triggers a
// read. The returned reference stays valid until a later call re-reads.
const std::string& BoardServer::KeyHash() {
  const QFileInfo info(QString::fromStdString(CtiSettingsPath(programFolder_)));
  const QDateTime time = info.lastModified();
  const qint64 size = info.exists() ? info.size() : -1;
  if (time != keyFileTime_ || size != keyFileSize_) {
    keyHash_ = ReadBoardKeyHash(programFolder_);
    keyFileTime_ = time;
    keyFileSize_ = size;
  }
  return keyHash_;
}

// An absent or empty cookie fails without touching the settings file. Otherwise CheckSession gets
// the current key hash and the current time in epoch seconds.
bool BoardServer::HasSession(const QByteArray& cookieHeader) {
  const QByteArray session = CookieValue(cookieHeader, kCookieName);
  return !session.isEmpty() &&
         boardkey::CheckSession(session.toStdString(), KeyHash(), clock_.Now().toSecsSinceEpoch());
}

// Routes in this order: WebSocket upgrade, assets, POST /login, then GET or HEAD of "/". Returning
// false makes the server call missingHandler. True means the request is taken, even when CheckKey
// sends the answer later.
bool BoardServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
  const QString path = request.url().path();
  // The feed's upgrade: answering true hands the connection to the WebSocket side, which
  // checks the session on the upgraded socket (OnWebSocket).
  if (path == "/ws" && request.value("upgrade").compare("websocket", Qt::CaseInsensitive) == 0)
    return true;
  QHttpServerResponder responder = makeResponder(request, socket);
  // HEAD is handled like GET, so it gets the same headers.
  const bool get = request.method() == QHttpServerRequest::Method::Get ||
                   request.method() == QHttpServerRequest::Method::Head;
  for (const Asset& asset : kAssets) {
    if (path == asset.path && get) {
      Send(responder, Status::Ok, asset.type, Resource(asset.resource));
      return true;
    }
  }
  // The body is parsed as URL-encoded form fields. A missing key field gives an empty string,
  // which is verified and counted like any other key.
  if (path == "/login" && request.method() == QHttpServerRequest::Method::Post) {
    CheckKey(
        request, socket,
        QUrlQuery(QString::fromUtf8(request.body())).queryItemValue("key", QUrl::FullyDecoded));
    return true;
  }
  // Only "/" with GET or HEAD remains; every other path or method ends in missingHandler's 404.
  if (path != "/" || !get) return false;
  const QUrlQuery query = request.query();
  // A key in the query is checked even when the browser already holds a session.
  if (query.hasQueryItem("key")) {
    CheckKey(request, socket, query.queryItemValue("key", QUrl::FullyDecoded));
    return true;
  }
  if (HasSession(request.value("cookie"))) {
    Send(responder, Status::Ok, "text/html; charset=utf-8", Resource(":/board/index.html"));
  } else {
    Send(responder, Status::Ok, "text/html; charset=utf-8", LoginPage({}));
  }
  return true;
}

// Writes a fixed 404 straight to the socket, so none of Send's headers are added.
void BoardServer::missingHandler(const QHttpServerRequest&, QTcpSocket* socket) {
  // The request object is not needed for a plain answer.
  const QByteArray body = text::kPageNotFound;
  socket->write(
      "HTTP/1.1 404 Not Found\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
      QByteArray::number(body.size()) + "\r\n\r\n" + body);
}

// The throttle is consulted here on the event-loop thread. The slow hash check runs on verifier_,
// and the throttle update, log line and reply run back on the application thread. The responder
// sits in a shared_ptr because QHttpServerResponder is move-only, while both lambdas must be
// copyable.
void BoardServer::CheckKey(const QHttpServerRequest& request, QTcpSocket* socket,
                           const QString& typed) {
  const std::string address = PeerText(request.remoteAddress()).toStdString();
  auto responder = std::make_shared<QHttpServerResponder>(makeResponder(request, socket));
  // A throttled address gets 429 before any hashing, and this refusal does not count as another
  // failure.
  if (!throttle_.Allowed(address, clock_.Steady())) {
    Send(*responder, Status::TooManyRequests, "text/html; charset=utf-8",
         LoginPage(text::kLoginThrottled));
    return;
  }
  // The hash check takes tens of milliseconds: done on the verifier's thread, answered here.
  const std::string hash = KeyHash();
  // These guarded pointers let the reply be skipped when the connection or the server is gone by
  // the time verification finishes.
  QPointer<QTcpSocket> alive(socket);
  QPointer<BoardServer> self(this);
  verifier_.start([self, alive, responder, hash, address, typed = typed.toStdString()] {
    const bool ok = boardkey::Verify(typed, hash);
    // Queued to qApp, so the reply runs on the application thread whichever pool thread did the
    // check.
    QMetaObject::invokeMethod(
        qApp,
        [self, alive, responder, hash, address, ok] {
          if (!self || !alive) return;
          if (!ok) {
            // Only a wrong key counts toward the throttle. The answer is 403 with the form and a
            // wrong-key line.
            self->throttle_.Failed(address, self->clock_.Steady());
            if (self->log_) self->log_(address, "E", text::kBoardWrongKey);
            Send(*responder, Status::Forbidden, "text/html; charset=utf-8",
                 LoginPage(text::kLoginWrongKey));
            return;
          }
          // A correct key clears all of the address's recorded failures.
          self->throttle_.Succeeded(address);
          const std::string session =
              boardkey::MakeSession(hash, self->clock_.Now().toSecsSinceEpoch());
          // The browser keeps the cookie for kSessionSeconds. HttpOnly hides it from page scripts,
          // and SameSite=Strict keeps it off requests started by other sites.
          const QByteArray cookie =
              kCookieName + '=' + QByteArray::fromStdString(session) +
              "; Path=/; Max-Age=" + QByteArray::number(boardkey::kSessionSeconds) +
              "; HttpOnly; SameSite=Strict";
          // 303 sends the browser to "/" with a GET, so reloading the board does not post the key
          // again.
          Send(*responder, Status::SeeOther, "text/html; charset=utf-8", text::kPageToBoard,
               {{"Set-Cookie", cookie}, {"Location", "/"}});
        },
        Qt::QueuedConnection);
  });
}

// Drains every pending upgraded socket on each signal. A socket is refused unless its path is /ws,
// its Origin matches its Host and it carries a valid session. A refused socket gets the login
// message and a policy-violation close; a socket arriving at maxBrowsers_ gets the full message
// and a going-away close.
void BoardServer::OnWebSocket() {
  while (hasPendingWebSocketConnections()) {
    std::unique_ptr<QWebSocket> socket = nextPendingWebSocketConnection();
    if (!socket) continue;
    const QNetworkRequest& request = socket->request();
    if (socket->requestUrl().path() != "/ws" ||
        !SameOrigin(request.rawHeader("Origin"), request.rawHeader("Host")) ||
        !HasSession(request.rawHeader("Cookie"))) {
      socket->sendTextMessage(R"({"t":"login"})");
      socket->close(QWebSocketProtocol::CloseCodePolicyViolated);
      // Released to deleteLater, so the closing socket is freed by the event loop rather than at
      // the end of this iteration.
      socket.release()->deleteLater();
      continue;
    }
    if (BrowserCount() >= maxBrowsers_) {
      socket->sendTextMessage(R"({"t":"full"})");
      socket->close(QWebSocketProtocol::CloseCodeGoingAway, "full");
      socket.release()->deleteLater();
      continue;
    }
    AdmitBrowser(std::move(socket));
  }
}

// Ownership moves into browsers_, so the handlers capture the raw pointer. A disconnect removes
// the entry without a log line, and a pong resets that browser's count of unanswered pings.
void BoardServer::AdmitBrowser(std::unique_ptr<QWebSocket> socket) {
  QWebSocket* raw = socket.get();
  connect(raw, &QWebSocket::disconnected, this, [this, raw] { DropBrowser(raw, false); });
  connect(raw, &QWebSocket::pong, this, [this, raw] {
    for (Browser& browser : browsers_)
      if (browser.socket.get() == raw) browser.unansweredPings = 0;
  });
  // The page sends nothing that matters; whatever it sends is read and thrown away.
  raw->setReadBufferSize(64 * 1024);
  raw->setMaxAllowedIncomingMessageSize(64 * 1024);
  // The peer's address text is kept for the log line written when the server drops this browser.
  browsers_.push_back({std::move(socket), PeerText(raw->peerAddress()).toStdString(), 0});
  // Welcome messages go only to the new socket, after it is listed.
  if (welcome_)
    for (const QString& message : welcome_()) raw->sendTextMessage(message);
  // The timer runs only while a browser is connected; DropBrowser stops it when the last one
  // leaves.
  if (!pingTimer_.isActive()) pingTimer_.start();
  emit browsersChanged();
}

// Finds the entry by pointer and ignores a pointer that is not listed. The entry is erased and the
// socket's signals are cut before abort, so nothing re-enters this loop. log is true for drops the
// server chooses (too slow, silent) and false when the browser disconnected itself.
void BoardServer::DropBrowser(QWebSocket* socket, bool log) {
  for (auto it = browsers_.begin(); it != browsers_.end(); ++it) {
    if (it->socket.get() != socket) continue;
    if (log && log_) log_(it->address, "X", text::kBoardDropped);
    std::unique_ptr<QWebSocket> gone = std::move(it->socket);
    browsers_.erase(it);
    gone->disconnect(this);
    gone->abort();
    gone.release()->deleteLater();  // may be inside one of its own signals
    if (browsers_.empty()) pingTimer_.stop();
    emit browsersChanged();
    return;
  }
}

// Slow browsers are collected and dropped after the loop, because DropBrowser erases from
// browsers_ and would break the iteration. The test adds the bytes already queued to the message's
// worst-case size. A 1000-character message counts as 3000 bytes, so a browser with 1,046,000
// bytes queued (limit 1,048,576) is dropped instead of sent it.
void BoardServer::Broadcast(const QString& message) {
  std::vector<QWebSocket*> tooSlow;
  const qint64 size = message.size() * 3;  // UTF-8 upper bound
  for (Browser& browser : browsers_) {
    if (browser.socket->bytesToWrite() + size > kQueueBytes) {
      tooSlow.push_back(browser.socket.get());
      continue;
    }
    browser.socket->sendTextMessage(message);
  }
  for (QWebSocket* socket : tooSlow) DropBrowser(socket, true);
}

// Each tick pings every browser and raises its count; a pong sets it back to 0. A browser already
// at 2 is dropped instead of pinged a third time. With 20 s ticks, a browser that stops answering
// goes on the third tick after its last pong, 40 to 60 s later.
void BoardServer::PingBrowsers() {
  std::vector<QWebSocket*> silent;
  for (Browser& browser : browsers_) {
    if (browser.unansweredPings >= 2) {
      silent.push_back(browser.socket.get());
      continue;
    }
    ++browser.unansweredPings;
    browser.socket->ping();
  }
  for (QWebSocket* socket : silent) DropBrowser(socket, true);
}
