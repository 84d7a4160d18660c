// devdb: creates the development database and shows customers to ring.
//
//   devdb create DATABASE [--customers N] [--seed S] [--force] [--user U] [--password-file F]
//   devdb list-phones DATABASE [N] [--user U] [--password-file F]
//
// DATABASE is a plain path (opened embedded, no server needed) or a server form such as
// 127.0.0.1/3050:/abs/path/sivarodb.fdb. The password is the first line of the file given, or
// else the environment's ISC_PASSWORD, or else the development password; --password P still
// works, but puts the password where every local user can read it (the process list).

#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/database.h"
#include "tools/devdb/devdb.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage:\n"
               "  devdb create DATABASE [--customers N] [--seed S] [--force] [--user U] "
               "[--password-file F]\n"
               "  devdb list-phones DATABASE [N] [--user U] [--password-file F]\n"
               "DATABASE is a file path (embedded) or host[/port]:path on a server.\n"
               "The password: the first line of F, else $ISC_PASSWORD, else the development one.\n");
  return 2;
}

bool IsPlainPath(const std::string& database) {
  // "host:path" and "host/port:path" name a server; "/abs/path" and "rel/path" do not.
  const auto colon = database.find(':');
  return colon == std::string::npos || database.front() == '/' ||
         (colon == 1 && database.size() > 2 && (database[2] == '\\' || database[2] == '/'));
}

std::string Digits(const std::string& s) {
  std::string d;
  for (char c : s)
    if (c >= '0' && c <= '9') d += c;
  return d;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string command = argv[1];
  DbConnectParams params;
  params.database = argv[2];
  const char* fromEnvironment = std::getenv("ISC_PASSWORD");
  params.password = fromEnvironment && *fromEnvironment ? fromEnvironment : "plumvorex";
  devdb::CustomerOptions customers;
  customers.count = 0;
  customers.today = QDate::currentDate();
  bool force = false;
  int phones = 10;

  for (int i = 3; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) throw std::invalid_argument(a + " needs a value");
      return argv[++i];
    };
    try {
      if (a == "--customers") customers.count = std::stoi(next());
      else if (a == "--seed") customers.seed = static_cast<std::uint32_t>(std::stoul(next()));
      else if (a == "--user") params.user = next();
      else if (a == "--password") params.password = next();
      else if (a == "--password-file") {
        const std::string path = next();
        QFile file(QString::fromStdString(path));
        if (!file.open(QIODevice::ReadOnly)) throw std::invalid_argument("cannot read " + path);
        params.password = file.readLine().trimmed().toStdString();
      }
      else if (a == "--force") force = true;
      else if (command == "list-phones" && !a.empty() && a[0] != '-') phones = std::stoi(a);
      else return Usage();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "devdb: %s\n", e.what());
      return Usage();
    }
  }

  try {
    if (command == "create") {
      if (force && IsPlainPath(params.database)) QFile::remove(QString::fromStdString(params.database));
      QElapsedTimer timer;
      timer.start();
      devdb::CreateDevDatabase(params);
      std::printf("created %s: tables ADDR, ADDRINFO, CTI; %zu catalogue fields (%.1f s)\n",
                  params.database.c_str(), devdb::FieldCatalogue().size(),
                  static_cast<double>(timer.elapsed()) / 1000.0);
      if (customers.count > 0) {
        timer.restart();
        Database db;
        db.Attach(params);
        devdb::FillCustomers(db, customers);
        db.Detach();
        std::printf("added %d customers (seed %u) in %.1f s\n", customers.count, customers.seed,
                    static_cast<double>(timer.elapsed()) / 1000.0);
      }
      return 0;
    }
    if (command == "list-phones") {
      Database db;
      db.Attach(params);
      for (const auto& p : devdb::SampleCustomerPhones(db, phones))
        std::printf("%-12s %-15s %-12s %s\n", Digits(p.phone).c_str(), p.phone.c_str(),
                    p.role.c_str(), p.name.c_str());
      return 0;
    }
  } catch (const DatabaseError& e) {
    std::fprintf(stderr, "devdb: %s\n", e.what());
    return 1;
  }
  return Usage();
}
