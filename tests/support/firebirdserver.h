#pragma once
// A private Firebird server for tests: its own root folder, port and SYSDBA password, listening
// on loopback only, started through scripts/firebird-instance.sh. Database files for it live
// in the same temporary folder, which disappears with the object.
//
// A test that stops, restarts or freezes a server makes one of its own; tests that only use a
// server may share one. The port is one the system has free when the server first starts
// (taken by someone else before the server binds it, another is tried); a restart keeps it.

#include <QTemporaryDir>
#include <string>

#include "common/db/database.h"

class FirebirdServer final {
 public:
  explicit FirebirdServer(std::string password = "plumvorex");
  ~FirebirdServer();
  FirebirdServer(const FirebirdServer&) = delete;
  FirebirdServer& operator=(const FirebirdServer&) = delete;

  // Start() returns false (with the script's output in LastError()) when the server did not
  // come up. Starting a running server or stopping a stopped one does nothing.
  [[nodiscard]] bool Start();
  void Stop();
  [[nodiscard]] bool Restart();
  [[nodiscard]] bool IsRunning() const { return running_; }
  // Holds the server process still (SIGSTOP), as a server that hangs: connections are accepted
  // by the system but nothing answers. Resume() lets it go on (SIGCONT).
  void Freeze();
  void Resume();
  // Ends the server at once (SIGKILL), as a crash or a pulled plug would: no connection is
  // closed in order. Returns when the process is gone; Start() brings it back on its port.
  void Kill();
  [[nodiscard]] const std::string& LastError() const { return lastError_; }

  [[nodiscard]] int Port() const { return port_; }
  // The server's root folder; database files may be put anywhere below it.
  [[nodiscard]] const std::string& Dir() const { return dir_; }
  [[nodiscard]] const std::string& Password() const { return password_; }

  // Absolute path below Dir() for a database file name.
  [[nodiscard]] std::string FilePath(const std::string& name) const;
  // "127.0.0.1/PORT:/abs/file"; a relative `file` is taken below Dir().
  [[nodiscard]] std::string Url(const std::string& file) const;
  // How a test connects to a database file on this server (as SYSDBA, over loopback); the one
  // way tests build a connection to a test database.
  [[nodiscard]] DbConnectParams Params(const std::string& file) const;

  // Creates a database with the development schema and field catalogue through this server
  // (no customers) and returns its absolute path. Throws DatabaseError when that fails.
  std::string CreateDevDatabase(const std::string& file) const;

 private:
  [[nodiscard]] bool RunScript(const QStringList& args, int* exitCode = nullptr);
  [[nodiscard]] long Pid() const;

  int port_ = 0;
  std::string password_;
  QTemporaryDir tmp_;
  std::string dir_;
  bool running_ = false;
  std::string lastError_;
};
