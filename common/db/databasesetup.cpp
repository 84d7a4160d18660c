/*
 * Turns the DATABASE_PATH settings into a server, port, file and login that a person edits, and
 * writes them back. CheckTarget validates a target before it is saved or tried. TargetDatabaseName
 * builds the connection string used by TestDatabaseConnection, which attaches and detaches once.
 * StartConnectionTest runs that test on its own QThread and hands the result to the receiver's
 * thread. MissingDatabaseSettings names the first missing key in the order the checks run.
 */
#include "common/db/databasesetup.h"

#include <QObject>
#include <QString>
#include <QThread>
#include <filesystem>
#include <memory>

#include "common/db/database.h"
#include "common/db/dbfailure.h"
#include "common/inifile.h"

namespace {

constexpr std::string_view kSection = "DATABASE_PATH";

bool EndsWithDatabaseFile(const std::string& file) {
  const std::string name = kDatabaseFileName;
  // The file must be strictly longer than the name, so the bare name alone returns false.
  if (file.size() <= name.size() || file.compare(file.size() - name.size(), name.size(), name) != 0)
    return false;
  // The character before the name must be a separator. For "/data/" plus the name this is true;
  // "xdata" plus the name is false.
  const char sep = file[file.size() - name.size() - 1];
  return sep == '/' || sep == '\\';
}

// Nothing is written unless the folder and the file can be made; a new file holds a password,
// so only its owner may read it.
bool PrepareIniFile(const std::string& path, std::string* error) {
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  if (ec) {
    if (error) *error = path + ": " + ec.message();
    return false;
  }
  // An existing file keeps its permissions; only a new, empty one is created with mode 0600.
  if (std::filesystem::exists(path, ec)) return true;
  return WriteFileAtomically(path, "", error, 0600);
}

std::string InvalidPort(const std::string& port) {
  bool number = false;
  const int value = QString::fromStdString(port).toInt(&number);
  // An empty port passes (the standard port). "3050" passes, while "0", "70000" and "abc" return
  // the message.
  if (port.empty() || (number && value > 0 && value <= 65535)) return {};
  return "포트 " + port + " 는 1 에서 65535 사이의 숫자여야 합니다.";
}

}  // namespace

DatabaseTarget TargetFromSettings(const AddressSettings& s) {
  DatabaseTarget target;
  const std::string& ip = s.database_server_ip;
  // "host/3051" gives server "host" and port "3051". Without a slash, npos keeps the whole string
  // as the server and the port stays empty.
  const auto slash = ip.find('/');
  target.server = ip.substr(0, slash);
  if (slash != std::string::npos) target.port = ip.substr(slash + 1);
  if (!s.subid.empty() && s.subid.front() == ':')
    target.file = s.subid.substr(1);
  else if (!s.databasecs_address_path.empty())
    target.file = ServerDatabaseName("", s).substr(1);  // ":<path>" without its colon
  target.user = s.database_user;
  target.password = s.database_password;
  return target;
}

std::string CheckTarget(const DatabaseTarget& t) {
  if (t.server.empty()) return "데이터베이스 서버 (이름이나 주소) 를 입력해 주세요.";
  // TargetDatabaseName puts '/' before the port and ':' before the file, so either character in
  // the server would break that string.
  if (t.server.find_first_of("/: ") != std::string::npos)
    return "서버 이름 " + t.server +
           " 에는 '/', ':', 빈칸을 쓸 수 없습니다: 포트는 포트 칸에 입력해 주세요.";
  if (std::string port = InvalidPort(t.port); !port.empty()) return port;
  if (t.file.empty()) return "데이터베이스 파일 (서버에서 본 경로) 을 입력해 주세요.";
  if (t.user.empty()) return "사용자 이름을 입력해 주세요.";
  return {};
}

std::string TargetDatabaseName(const DatabaseTarget& t) {
  std::string host = t.server;
  // Server "host", port "3051" and file "/db/x.fdb" give "host/3051:/db/x.fdb"; with no port,
  // "host:/db/x.fdb".
  if (!t.port.empty()) host += "/" + t.port;
  return host + ":" + t.file;
}

bool SaveDatabaseTarget(const std::string& programFolder, const DatabaseTarget& t,
                        std::string* error) {
  // Validated before the folder or file is touched, so a bad target writes nothing.
  if (std::string problem = CheckTarget(t); !problem.empty()) {
    if (error) *error = problem;
    return false;
  }
  const std::string path = AddressIniPath(programFolder);
  if (!PrepareIniFile(path, error)) return false;
  return UpdateIniFile(
      path,
      [&t](IniFile& ini) {
        ini.WriteInteger(kSection, "clientserver_mode", 1);
        ini.WriteString(kSection, "database_server_ip",
                        t.port.empty() ? t.server : t.server + "/" + t.port);
        std::string subid;
        if (EndsWithDatabaseFile(t.file))
          ini.WriteString(
              kSection, "databasecs_address_path",
              t.file.substr(0, t.file.size() - std::string_view(kDatabaseFileName).size() - 1));
        else
          subid = ":" + t.file;
        // Both subid keys are written every time, so a whole-path subid from an earlier save is
        // cleared when a folder is saved.
        ini.WriteString(kSection, "database_subid", subid);
        ini.WriteString(kSection, "databasecs_subid", subid);
        ini.WriteString(kSection, "database_user", t.user);
        ini.WriteString(kSection, "database_password", t.password);
      },
      error);
}

ConnectionTest TestDatabaseConnection(const DatabaseTarget& t, int timeoutSeconds) {
  ConnectionTest result;
  // A target that fails CheckTarget returns its message without any connection attempt.
  if (result.text = CheckTarget(t); !result.text.empty()) return result;
  DbConnectParams params;
  params.database = TargetDatabaseName(t);
  params.user = t.user;
  params.password = t.password;
  params.connectTimeoutSeconds = timeoutSeconds;
  try {
    // A separate Database, so testing never touches a link that is already open.
    Database db;
    db.Attach(params);
    db.Detach();
  } catch (const DatabaseError& error) {
    result.text = DescribeAttachFailure(error, params.database, t.user).text;
    return result;
  }
  result.connected = true;
  result.text = "연결되었습니다: " + params.database;
  return result;
}

std::string MissingDatabaseSettings(const std::string& programFolder, const AddressSettings& s,
                                    const std::string& readError, bool needsServer) {
  const std::string path = AddressIniPath(programFolder);
  // The checks run in order (unreadable file, missing file, mode 0, no server, no folder), and the
  // first one that applies is the answer.
  if (!readError.empty()) return path + " 를 읽을 수 없습니다: " + readError;
  std::error_code ec;
  if (!std::filesystem::exists(path, ec))
    return path + " 가 없습니다: 데이터베이스 서버와 파일이 정해지지 않았습니다.";
  if (s.clientserver_mode == 0) {
    if (!needsServer) return {};
    return path +
           " 의 clientserver_mode 가 0 (이 PC의 파일) 입니다: 통화 기록에는 데이터베이스 서버가 "
           "필요합니다.";
  }
  if (s.database_server_ip.empty())
    return path + " 에 데이터베이스 서버 (database_server_ip) 가 없습니다.";
  // A subid starting with ':' is a whole path, so no folder is needed then.
  const bool wholePath = !s.subid.empty() && s.subid.front() == ':';
  if (!wholePath && s.databasecs_address_path.empty())
    return path + " 에 서버의 데이터베이스 폴더 (databasecs_address_path) 가 없습니다.";
  return {};
}

void StartConnectionTest(const DatabaseTarget& target, QObject* receiver,
                         std::function<void(const ConnectionTest&)> done) {
  // Shared so the result outlives the thread's lambda until the finished handler reads it.
  auto result = std::make_shared<ConnectionTest>();
  // The target is captured by value, so the caller's copy may change or go away meanwhile.
  QThread* thread = QThread::create([target, result] { *result = TestDatabaseConnection(target); });
  QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
  // Using receiver as the context runs done on receiver's thread once the thread finishes.
  QObject::connect(thread, &QThread::finished, receiver,
                   [result, done = std::move(done)] { done(*result); });
  thread->start();
}
