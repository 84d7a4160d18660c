/*
 * Carries the line protocol over one QTcpSocket: the wire functions turn words into
 * percent-encoded lines and back, and LoopbackLink connects on demand, sends one request at a time
 * and blocks on the socket until that request's reply line arrives. ReadLines sorts incoming lines
 * into replies_ and pending_ events. inRequest_ and closing_ keep linkDown and events from firing
 * during a request or a deliberate abort. Events held back during a request are handed out later
 * by FlushEvents through a queued call, in arrival order.
 */
#include "ringhub/sources/loopbacklink.h"

namespace wire {

QByteArray EncodeLine(const QStringList& words) {
  QByteArray line;
  for (const QString& word : words) {
    if (!line.isEmpty()) line += ' ';
    // Percent-encoding also encodes blanks, so a word never contains the separator; a literal "%"
    // becomes "%25", which leaves the lone "%" free to mark an empty word.
    const QByteArray encoded = word.toUtf8().toPercentEncoding();
    // An empty word still takes its place between the blanks.
    line += encoded.isEmpty() ? QByteArray("%") : encoded;
  }
  line += '\n';
  return line;
}

QStringList DecodeLine(const QByteArray& line) {
  QStringList words;
  for (const QByteArray& word : line.split(' ')) {
    // The lone "%" that EncodeLine writes for an empty word.
    if (word == "%") {
      words.append(QString());
    } else {
      words.append(QString::fromUtf8(QByteArray::fromPercentEncoding(word)));
    }
  }
  return words;
}

bool ParseAddress(const QString& address, QString* host, quint16* port) {
  const int colon = address.lastIndexOf(':');
  if (colon <= 0) return false;
  bool ok = false;
  const uint value = address.mid(colon + 1).toUInt(&ok);
  if (!ok || value == 0 || value > 65535) return false;
  *host = address.left(colon);
  *port = static_cast<quint16>(value);
  return true;
}

}  // namespace wire

LoopbackLink::LoopbackLink(std::function<QString()> address, QObject* parent)
    : QObject(parent), address_(std::move(address)) {
  connect(&socket_, &QTcpSocket::readyRead, this, &LoopbackLink::ReadLines);
  connect(&socket_, &QTcpSocket::connected, this, &LoopbackLink::linkUp);
  connect(&socket_, &QTcpSocket::disconnected, this, [this] {
    // Inside a request the request itself reports the loss, after it has returned.
    if (!closing_ && !inRequest_) emit linkDown();
  });
  connect(&socket_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
    // A background connect that failed never reaches "disconnected".
    if (!closing_ && !inRequest_ && socket_.state() == QAbstractSocket::UnconnectedState)
      emit linkDown();
  });
}

LoopbackLink::~LoopbackLink() {
  closing_ = true;
  // Signals are cut before the abort so that no disconnected or error handler runs on an object
  // being destroyed.
  socket_.disconnect(this);
  socket_.abort();
}

bool LoopbackLink::IsConnected() const {
  return socket_.state() == QAbstractSocket::ConnectedState;
}

bool LoopbackLink::EnsureConnected(QString* error) {
  if (IsConnected()) return true;
  QString host;
  quint16 port = 0;
  const QString address = address_();
  if (!wire::ParseAddress(address, &host, &port)) {
    if (error) *error = "not an address host:port: " + address;
    return false;
  }
  // Drops any half-open or connecting socket without raising linkDown, and forgets replies of the
  // old connection so they cannot answer a new request.
  closing_ = true;
  socket_.abort();
  closing_ = false;
  replies_.clear();
  // While waiting, a failure is reported through the return value and error rather than through
  // linkDown.
  inRequest_ = true;
  socket_.connectToHost(host, port);
  const bool ok = socket_.waitForConnected(kWaitMs);
  inRequest_ = false;
  if (!ok) {
    if (error) *error = socket_.errorString();
    closing_ = true;
    socket_.abort();
    closing_ = false;
  }
  return ok;
}

void LoopbackLink::ConnectInBackground() {
  QString host;
  quint16 port = 0;
  // A connect already under way, or a live link, is left alone.
  if (socket_.state() != QAbstractSocket::UnconnectedState) return;
  if (!wire::ParseAddress(address_(), &host, &port)) {
    // Raised at once, so a listener that retries on linkDown, such as McidLoopbackControl, keeps
    // trying while the address stays invalid.
    emit linkDown();
    return;
  }
  socket_.connectToHost(host, port);
}

void LoopbackLink::Close() {
  closing_ = true;
  socket_.abort();
  closing_ = false;
  replies_.clear();
}

std::optional<QStringList> LoopbackLink::Request(const QStringList& words, QString* error) {
  if (!EnsureConnected(error)) return std::nullopt;
  inRequest_ = true;
  replies_.clear();
  socket_.write(wire::EncodeLine(words));
  // waitForBytesWritten can return false when the data has already left, hence the empty-buffer
  // check.
  bool ok = socket_.waitForBytesWritten(kWaitMs) || socket_.bytesToWrite() == 0;
  // A reply may already be buffered from an earlier readyRead.
  ReadLines();
  while (ok && replies_.empty()) {
    ok = socket_.waitForReadyRead(kWaitMs);
    ReadLines();
    ok = ok || !replies_.empty();
  }
  inRequest_ = false;
  // The held events go out after this function returns, from the event loop.
  if (!pending_.empty())
    QMetaObject::invokeMethod(this, &LoopbackLink::FlushEvents, Qt::QueuedConnection);
  if (replies_.empty()) {
    if (error)
      *error =
          socket_.state() == QAbstractSocket::ConnectedState ? "no reply" : socket_.errorString();
    // A link that lost its way is not used again: the next request connects anew.
    if (socket_.state() == QAbstractSocket::ConnectedState) Close();
    // Close() above leaves the socket unconnected, so a timeout and a lost link both end in a
    // queued linkDown.
    if (socket_.state() != QAbstractSocket::ConnectedState)
      QMetaObject::invokeMethod(this, &LoopbackLink::linkDown, Qt::QueuedConnection);
    return std::nullopt;
  }
  QStringList reply = replies_.front();
  replies_.pop_front();
  // Only the first reply is taken; any further ones are dropped by the next request's clear.
  if (reply.value(0) == "OK") return reply.mid(1);
  if (error) *error = reply.mid(1).join(' ');
  return std::nullopt;
}

void LoopbackLink::ReadLines() {
  while (socket_.canReadLine()) {
    QByteArray line = socket_.readLine();
    while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
    if (line.isEmpty()) continue;
    QStringList words = wire::DecodeLine(line);
    if (words.value(0) == "EV") {
      words.removeFirst();
      // An event that arrives while earlier ones still wait is queued behind them, which keeps
      // their order.
      if (inRequest_ || !pending_.empty()) {
        pending_.push_back(std::move(words));
      } else {
        emit event(words);
      }
    } else if (words.value(0) == "OK" || words.value(0) == "ERR") {
      replies_.push_back(std::move(words));
    }
    // Anything else is not of this protocol and is skipped.
  }
  // A line that never ends would grow without bound.
  if (socket_.bytesAvailable() > 64 * 1024) Close();
}

void LoopbackLink::FlushEvents() {
  // Stops when an event handler starts a request; that request queues a new flush when it returns.
  while (!pending_.empty() && !inRequest_) {
    QStringList words = std::move(pending_.front());
    pending_.pop_front();
    emit event(words);
  }
}
