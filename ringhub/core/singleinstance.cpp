#include "ringhub/core/singleinstance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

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

bool PeerIsCurrentUser(qintptr descriptor) {
#ifdef Q_OS_LINUX
  ucred credentials{};
  socklen_t length = sizeof credentials;
  if (::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
    return false;
  return credentials.uid == ::getuid();
#else
  // The folder and the socket's mode already keep other users out.
  Q_UNUSED(descriptor);
  return true;
#endif
}

}  // namespace

SingleInstance::SingleInstance(QString runtimeDir, QObject* parent)
    : QObject(parent), requestedDir_(std::move(runtimeDir)) {}

SingleInstance::~SingleInstance() {
  if (server_) server_->close();  // removes the socket file
  if (lock_) lock_->unlock();
}

QString SingleInstance::ResolveRuntimeDir(const QString& requested, QString* error) {
  QString dir = requested;
  if (dir.isEmpty()) dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (dir.isEmpty()) dir = QStringLiteral("/tmp/ringhub-%1").arg(::getuid());

  const QByteArray path = QFile::encodeName(dir);
  if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
    if (error) *error = QStringLiteral("cannot create %1: %2").arg(dir, QString::fromLocal8Bit(std::strerror(errno)));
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

QString SingleInstance::SocketPath(const QString& dir) { return dir + u'/' + FileStem() + ".socket"; }

bool SingleInstance::TryBecomePrimary() {
  if (server_) return true;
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
  QLocalServer::removeServer(socketPath);
  auto* server = new QLocalServer(this);
  server->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server->listen(socketPath)) {
    error_ = QStringLiteral("cannot listen on %1: %2").arg(socketPath, server->errorString());
    delete server;
    return false;  // the lock is released with `lock`
  }
  connect(server, &QLocalServer::newConnection, this, &SingleInstance::AcceptPending);
  lock_ = std::move(lock);
  server_ = server;
  return true;
}

void SingleInstance::AcceptPending() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (!PeerIsCurrentUser(socket->socketDescriptor())) {
      socket->abort();
      continue;
    }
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

bool SingleInstance::SendToPrimary(const QByteArray& message, QString runtimeDir) {
  if (message.isEmpty() || message.contains('\n') || message.size() + 1 > kMaxMessageBytes)
    return false;
  const QString dir = ResolveRuntimeDir(runtimeDir);
  if (dir.isEmpty()) return false;

  QLocalSocket socket;
  socket.connectToServer(SocketPath(dir));
  if (!socket.waitForConnected(kMessageTimeoutMs)) return false;
  socket.write(message + '\n');
  while (socket.bytesToWrite() > 0) {
    if (!socket.waitForBytesWritten(kMessageTimeoutMs)) return false;
  }
  socket.disconnectFromServer();
  return true;
}
