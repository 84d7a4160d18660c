#pragma once
// One running ringhub per user. The first instance takes a lock file and listens on a local
// socket, both in a folder only this user can reach; a later start finds the lock, sends its
// message to the running instance and ends.
//
// The socket is watched directly rather than through a local-server class: a failed accept
// (no descriptor free while hundreds of clients are connected) must only pause accepting, never
// give up the socket that every later --ring, --close and second start depends on.
//
// Messages are short texts, one per connection, ended by a newline:
//   "1134"  bring the running instance to the front (what a second start sends)
//   "1234"  end the running instance
//   other   a command for the server (for example "ring 0212345678" for a test call)

#include <QByteArray>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <memory>

class QLocalSocket;
class QSocketNotifier;

class SingleInstance final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(SingleInstance)

 public:
  // Longest message accepted, newline included; a longer one is dropped.
  static constexpr int kMaxMessageBytes = 256;
  static constexpr const char* kRestoreMessage = "1134";
  static constexpr const char* kCloseMessage = "1234";
  // After an accept failed for want of descriptors, accepting rests this long.
  static constexpr std::chrono::milliseconds kAcceptPause{200};

  // `runtimeDir` empty: $XDG_RUNTIME_DIR, else /tmp/ringhub-<uid> (created with mode 0700).
  explicit SingleInstance(QString runtimeDir = {}, QObject* parent = nullptr);
  ~SingleInstance() override;

  // Takes the lock and starts listening. False when another instance holds the lock, or when
  // the folder is unusable (ErrorText() then says why; it stays empty in the first case).
  [[nodiscard]] bool TryBecomePrimary();
  [[nodiscard]] const QString& ErrorText() const { return error_; }

  // Delivers one message to the running instance. False when none listens or the message is
  // empty, too long or holds a newline.
  // `error`, when given, says why the last attempt failed.
  static bool SendToPrimary(const QByteArray& message, QString runtimeDir = {},
                            QString* error = nullptr);

  // The folder the lock and socket live in, checked (and created) for the current user.
  // Empty with `error` set when it is missing, foreign or open to others.
  [[nodiscard]] static QString ResolveRuntimeDir(const QString& requested,
                                                 QString* error = nullptr);
  // Lock file and socket path inside `dir`, named after the instance mutex name.
  [[nodiscard]] static QString LockPath(const QString& dir);
  [[nodiscard]] static QString SocketPath(const QString& dir);

 signals:
  void restoreRequested();
  void closeRequested();
  void commandReceived(const QByteArray& message);

 private:
  // One attempt: connect, write the message and its newline.
  static bool TrySend(const QString& path, const QByteArray& message, QString* error);
  void AcceptPending();
  void ReadMessage(QLocalSocket* socket);
  void StopListening();

  QString requestedDir_;
  QString error_;
  std::unique_ptr<QLockFile> lock_;
  QString socketPath_;
  int listener_ = -1;
  QSocketNotifier* notifier_ = nullptr;
  QTimer acceptPause_;
};
