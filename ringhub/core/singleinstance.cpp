#include "ringhub/core/singleinstance.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <cerrno>
#include <cstring>

namespace {

// The name the instance was always known by, made safe for a file name.
constexpr const char* kInstanceName = "Sivaro VAZ Odudi";

QString FileStem() {
  QString stem = QString::fromLatin1(kInstanceName);
  for (QChar& c : stem) {
    if (!c.isLetterOrNumber() && c != u'.' && c != u'-') c = u'_';
  }
  return stem;
}

// A sender gets this long to deliver its one line before the connection is dropped.
constexpr int kMessageTimeoutMs = 2000;
constexpr int kSendDeadlineMs = 4000;
constexpr int kSendRetryMs = 100;

bool PeerIsCurrentUser(qintptr descriptor) {
#ifdef Q_OS_LINUX
  ucred credentials{};
  socklen_t length = sizeof credentials;
  if (::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) !=
      0)
    return false;
  return credentials.uid == ::getuid();
#else
  // The folder and the socket's mode already keep other users out.
  Q_UNUSED(descriptor);
  return true;
#endif
}

// A listening local socket at `path`, reachable by this user only. -1 with `error` set.
int ListenAt(const QString& path, QString& error) {
  const QByteArray name = QFile::encodeName(path);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (static_cast<std::size_t>(name.size()) >= sizeof address.sun_path) {
    error = QStringLiteral("cannot listen on %1: the path is too long").arg(path);
    return -1;
  }
  std::memcpy(address.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = QStringLiteral("cannot listen on %1: %2")
                .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    return -1;
  }
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::chmod(name.constData(), 0600) != 0 || ::listen(fd, SOMAXCONN) != 0) {
    error = QStringLiteral("cannot listen on %1: %2")
                .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    ::close(fd);
    return -1;
  }
  return fd;
}

// Qt's own texts name its functions ("QLocalSocket::connectToServer: Invalid name"); the
// person who typed --ring or --close wants to know whether a ringhub runs at all.
QString WhyNotConnected(const QLocalSocket& socket, const QString& path) {
  switch (socket.error()) {
    case QLocalSocket::ServerNotFoundError:
      return QStringLiteral("no ringhub is running for this user: nothing listens at %1").arg(path);
    case QLocalSocket::ConnectionRefusedError:
      return QStringLiteral("no ringhub is running for this user: %1 is left from one that ended")
          .arg(path);
    case QLocalSocket::SocketAccessError:
      return QStringLiteral("%1 may not be opened by this user").arg(path);
    case QLocalSocket::SocketTimeoutError:
      return QStringLiteral("the running ringhub did not answer in time");
    default:
      return QStringLiteral("cannot reach %1: %2").arg(path, socket.errorString());
  }
}

}  // namespace

SingleInstance::SingleInstance(QString runtimeDir, QObject* parent)
    : QObject(parent), requestedDir_(std::move(runtimeDir)) {
  acceptPause_.setSingleShot(true);
  connect(&acceptPause_, &QTimer::timeout, this, [this] {
    if (notifier_) notifier_->setEnabled(true);
  });
}

SingleInstance::~SingleInstance() {
  StopListening();
  if (lock_) lock_->unlock();
}

void SingleInstance::StopListening() {
  if (listener_ < 0) return;
  acceptPause_.stop();
  delete notifier_;
  notifier_ = nullptr;
  ::close(listener_);
  listener_ = -1;
  // Still holding the lock, the socket file is ours to remove.
  ::unlink(QFile::encodeName(socketPath_).constData());
}

QString SingleInstance::ResolveRuntimeDir(const QString& requested, QString* error) {
  QString dir = requested;
  if (dir.isEmpty()) dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (dir.isEmpty()) dir = QStringLiteral("/tmp/ringhub-%1").arg(::getuid());

  const QByteArray path = QFile::encodeName(dir);
  if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
    if (error)
      *error = QStringLiteral("cannot create %1: %2")
                   .arg(dir, QString::fromLocal8Bit(std::strerror(errno)));
    return {};
  }
  // lstat: in a shared folder like /tmp someone else may have put a link or a folder of
  // their own under our name first.
  struct stat info {};
  if (::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    if (error) *error = QStringLiteral("%1 is not a folder").arg(dir);
    return {};
  }
  if (info.st_uid != ::getuid()) {
    if (error) *error = QStringLiteral("%1 belongs to another user").arg(dir);
    return {};
  }
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    if (error) *error = QStringLiteral("%1 is writable by others").arg(dir);
    return {};
  }
  return dir;
}

QString SingleInstance::LockPath(const QString& dir) { return dir + u'/' + FileStem() + ".lock"; }

QString SingleInstance::SocketPath(const QString& dir) {
  return dir + u'/' + FileStem() + ".socket";
}

bool SingleInstance::TryBecomePrimary() {
  if (listener_ >= 0) return true;
  error_.clear();
  const QString dir = ResolveRuntimeDir(requestedDir_, &error_);
  if (dir.isEmpty()) return false;

  auto lock = std::make_unique<QLockFile>(LockPath(dir));
  // The lock is held for the whole run, so it must never go stale by age; a crashed holder is
  // still recognised by its process being gone.
  lock->setStaleLockTime(0);
  if (!lock->tryLock(0)) {
    if (lock->error() != QLockFile::LockFailedError)
      error_ = QStringLiteral("cannot create %1").arg(LockPath(dir));
    return false;
  }

  // Holding the lock, any socket file left is a crashed instance's.
  const QString socketPath = SocketPath(dir);
  ::unlink(QFile::encodeName(socketPath).constData());
  const int fd = ListenAt(socketPath, error_);
  if (fd < 0) return false;  // the lock is released with `lock`
  listener_ = fd;
  socketPath_ = socketPath;
  notifier_ = new QSocketNotifier(listener_, QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &SingleInstance::AcceptPending);
  lock_ = std::move(lock);
  return true;
}

void SingleInstance::AcceptPending() {
  for (;;) {
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return;
      // Out of descriptors (or memory): the sender waits in the backlog. Trying again at once
      // would only spin; rest, then take it once something was freed.
      notifier_->setEnabled(false);
      acceptPause_.start(kAcceptPause);
      return;
    }
    if (!PeerIsCurrentUser(fd)) {
      ::close(fd);
      continue;
    }
    auto* socket = new QLocalSocket(this);
    if (!socket->setSocketDescriptor(fd)) {
      ::close(fd);
      delete socket;
      continue;
    }
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { ReadMessage(socket); });
    QTimer::singleShot(kMessageTimeoutMs, socket, [socket] { socket->abort(); });
    ReadMessage(socket);
  }
}

void SingleInstance::ReadMessage(QLocalSocket* socket) {
  const QByteArray head = socket->peek(kMaxMessageBytes);
  const qsizetype end = head.indexOf('\n');
  if (end < 0) {
    if (socket->bytesAvailable() >= kMaxMessageBytes) {
      socket->disconnect(this);
      socket->abort();
    }
    return;  // not all there yet
  }
  QByteArray message = head.left(end);
  if (message.endsWith('\r')) message.chop(1);
  // One message per connection.
  socket->disconnect(this);
  socket->abort();

  if (message == kRestoreMessage) {
    emit restoreRequested();
  } else if (message == kCloseMessage) {
    emit closeRequested();
  } else if (!message.isEmpty()) {
    emit commandReceived(message);
  }
}

bool SingleInstance::SendToPrimary(const QByteArray& message, QString runtimeDir, QString* error) {
  if (message.isEmpty() || message.contains('\n') || message.size() + 1 > kMaxMessageBytes)
    return false;
  const QString dir = ResolveRuntimeDir(runtimeDir, error);
  if (dir.isEmpty()) return false;

  // A running instance that is short of descriptors may turn a connection away or close it
  // unread (and Qt gives up on a full backlog after 100 ms); it takes the message once it has
  // room again, so the message is offered again until a deadline rather than given up at once.
  QDeadlineTimer deadline(kSendDeadlineMs);
  for (;;) {
    if (TrySend(SocketPath(dir), message, error)) return true;
    if (deadline.hasExpired()) return false;
    QThread::msleep(kSendRetryMs);
  }
}

bool SingleInstance::TrySend(const QString& path, const QByteArray& message, QString* error) {
  QLocalSocket socket;
  socket.connectToServer(path);
  if (!socket.waitForConnected(kMessageTimeoutMs)) {
    if (error) *error = WhyNotConnected(socket, path);
    return false;
  }
  socket.write(message + '\n');
  while (socket.bytesToWrite() > 0) {
    if (!socket.waitForBytesWritten(kMessageTimeoutMs)) {
      if (error) *error = socket.errorString();
      return false;
    }
  }
  socket.disconnectFromServer();
  return true;
}
