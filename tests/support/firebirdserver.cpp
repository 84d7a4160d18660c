#include "tests/support/firebirdserver.h"

#include <QProcess>
#include <QStringList>

#include "tools/devdb/devdb.h"

namespace {

QString ScriptPath() {
  return QStringLiteral(RINGHUB_SOURCE_DIR "/scripts/firebird-instance.sh");
}

}  // namespace

FirebirdServer::FirebirdServer(int port, std::string password)
    : port_(port), password_(std::move(password)), tmp_(QDir::tempPath() + "/fbtest-XXXXXX") {
  dir_ = tmp_.path().toStdString();
}

FirebirdServer::~FirebirdServer() { Stop(); }

bool FirebirdServer::RunScript(const QStringList& args) {
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(QStringLiteral("/bin/bash"), QStringList{ScriptPath()} + args);
  // The script waits up to ten seconds for the port; a cold start of the security database can
  // take a few more.
  const bool finished = p.waitForFinished(60000);
  const QByteArray out = p.readAll();
  if (!finished) {
    p.kill();
    p.waitForFinished();
    lastError_ = "firebird-instance.sh did not finish: " + out.toStdString();
    return false;
  }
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
  running_ = RunScript({QStringLiteral("start"), QString::fromStdString(dir_),
                        QString::number(port_), QString::fromStdString(password_)});
  return running_;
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

void FirebirdServer::CreateDevDatabase(const std::string& file) const {
  devdb::CreateDevDatabase(Url(file), "sysdba", password_);
}
