#include "tests/support/firebirdserver.h"

#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QThread>
#include <csignal>

#include "tests/support/freeport.h"
#include "tools/devdb/devdb.h"

namespace {

QString ScriptPath() { return QStringLiteral(RINGHUB_SOURCE_DIR "/scripts/firebird-instance.sh"); }

}  // namespace

namespace {

// The script's exit code for a call it does not understand; nothing to retry.
constexpr int kNoStart = 2;

}  // namespace

FirebirdServer::FirebirdServer(std::string password)
    : password_(std::move(password)), tmp_(QDir::tempPath() + "/fbtest-XXXXXX") {
  dir_ = tmp_.path().toStdString();
}

FirebirdServer::~FirebirdServer() {
  Resume();
  Stop();
}

bool FirebirdServer::RunScript(const QStringList& args, int* exitCode) {
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  // The password reaches the script through its environment, never its command line.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("ISC_PASSWORD", QString::fromStdString(password_));
  p.setProcessEnvironment(env);
  p.start(QStringLiteral("/bin/bash"), QStringList{ScriptPath()} + args);
  // The script waits up to a minute for its server to answer.
  const bool finished = p.waitForFinished(120000);
  const QByteArray out = p.readAll();
  if (!finished) {
    p.kill();
    p.waitForFinished();
    lastError_ = "firebird-instance.sh did not finish: " + out.toStdString();
    return false;
  }
  if (exitCode) *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    lastError_ = "firebird-instance.sh failed: " + out.toStdString();
    return false;
  }
  lastError_.clear();
  return true;
}

bool FirebirdServer::Start() {
  if (running_) return true;
  if (!tmp_.isValid()) {
    lastError_ = "no temporary folder";
    return false;
  }
  const bool chosen = port_ != 0;
  for (int attempt = 0; attempt < 3 && !running_; ++attempt) {
    if (!chosen) port_ = FreeTcpPort();
    int code = 0;
    running_ = RunScript(
        {QStringLiteral("start"), QString::fromStdString(dir_), QString::number(port_)}, &code);
    // Someone else took the port between the choice and the start (the script saw it held, or
    // the server could not bind it and ended): a fresh one, unless this server has one already
    // (a restart keeps its port, as the tests' settings name it).
    if (chosen || code == kNoStart) break;
  }
  return running_;
}

long FirebirdServer::Pid() const {
  QFile file(QString::fromStdString(dir_ + "/server.pid"));
  if (!file.open(QIODevice::ReadOnly)) return 0;
  return file.readAll().trimmed().toLong();
}

void FirebirdServer::Freeze() {
  if (const long pid = Pid(); running_ && pid > 0) ::kill(static_cast<pid_t>(pid), SIGSTOP);
}

void FirebirdServer::Resume() {
  if (const long pid = Pid(); running_ && pid > 0) ::kill(static_cast<pid_t>(pid), SIGCONT);
}

void FirebirdServer::Kill() {
  const long pid = Pid();
  if (!running_ || pid <= 0) return;
  ::kill(static_cast<pid_t>(pid), SIGKILL);
  // Gone once its /proc entry is, or once it is a zombie waiting for its parent (the script
  // that started it has ended, so that parent is init, which reaps when it gets to it).
  const QString stat = QStringLiteral("/proc/%1/stat").arg(pid);
  for (int i = 0; i < 600; ++i) {
    QFile file(stat);
    if (!file.open(QIODevice::ReadOnly)) break;
    const QByteArray text = file.readAll();
    const int close = text.lastIndexOf(')');
    if (close < 0 || text.mid(close + 2, 1) == "Z") break;
    QThread::msleep(50);
  }
  QFile::remove(QString::fromStdString(dir_ + "/server.pid"));
  running_ = false;
}

void FirebirdServer::Stop() {
  if (!running_) return;
  (void)RunScript({QStringLiteral("stop"), QString::fromStdString(dir_)});
  running_ = false;
}

bool FirebirdServer::Restart() {
  Stop();
  return Start();
}

std::string FirebirdServer::FilePath(const std::string& name) const {
  if (!name.empty() && name.front() == '/') return name;
  return dir_ + "/" + name;
}

std::string FirebirdServer::Url(const std::string& file) const {
  return "127.0.0.1/" + std::to_string(port_) + ":" + FilePath(file);
}

DbConnectParams FirebirdServer::Params(const std::string& file) const {
  DbConnectParams params;
  params.database = Url(file);
  params.password = password_;
  return params;
}

std::string FirebirdServer::CreateDevDatabase(const std::string& file) const {
  devdb::CreateDevDatabase(Params(file));
  return FilePath(file);
}
