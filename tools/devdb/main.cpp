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
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "common/clock.h"
#include "common/commandline.h"
#include "common/db/database.h"
#include "tools/devdb/devdb.h"

namespace {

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
  const cli::Parser parser(
      "devdb",
      {"create DATABASE [--customers N] [--seed S] [--force] [--user U] [--password-file F]",
       "list-phones DATABASE [N] [--user U] [--password-file F]"},
      "Creates the development database and shows customers to ring. DATABASE is a file path\n"
      "(embedded) or host[/port]:path on a server. The password: the first line of F, else\n"
      "$ISC_PASSWORD, else the development one.",
      {
          {"customers", "N", "create: add N synthetic customers."},
          {"seed", "S", "create: seed of the synthetic customers."},
          {"force", "", "create: replace an existing database file."},
          {"user", "U", "The database user."},
          {"password-file", "F", "Read the password from the first line of F."},
          // Still accepted, but the process list shows it to every local user.
          {"password", "P", "The password itself.", true},
      },
      3);
  cli::Given given;
  const cli::Outcome outcome = parser.Parse(argc, argv, &given);
  if (outcome.kind != cli::Outcome::Run) return cli::Report(outcome);
  const auto fail = [&parser](const std::string& message) {
    return cli::Report(parser.Fail(message));
  };

  const std::vector<std::string>& words = given.Words();
  if (words.empty()) return fail("a command is needed: create or list-phones");
  const std::string& command = words[0];
  if (command != "create" && command != "list-phones")
    return fail("unknown command '" + command + "'");
  if (words.size() < 2) return fail(command + " needs a DATABASE");
  if (words.size() > 2 && command != "list-phones")
    return fail("unexpected argument '" + words[2] + "'");

  DbConnectParams params;
  params.database = words[1];
  const char* fromEnvironment = std::getenv("ISC_PASSWORD");
  params.password = fromEnvironment && *fromEnvironment ? fromEnvironment : "plumvorex";
  if (given.Has("user")) params.user = given.Value("user");
  if (given.Has("password")) params.password = given.Value("password");
  if (given.Has("password-file")) {
    const std::string path = given.Value("password-file");
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) return fail("cannot read " + path);
    params.password = file.readLine().trimmed().toStdString();
  }
  devdb::CustomerOptions customers;
  customers.count = 0;
  customers.today = SystemClock().Now().date();
  long long number = 0;
  if (given.Has("customers")) {
    if (!cli::ToNumber(given.Value("customers"), 0, 10'000'000, &number))
      return fail("--customers: a number from 0 to 10000000");
    customers.count = static_cast<int>(number);
  }
  if (given.Has("seed")) {
    if (!cli::ToNumber(given.Value("seed"), 0, std::numeric_limits<std::uint32_t>::max(), &number))
      return fail("--seed: a number from 0 to 4294967295");
    customers.seed = static_cast<std::uint32_t>(number);
  }
  const bool force = given.Has("force");
  int phones = 10;
  if (words.size() > 2) {
    if (!cli::ToNumber(words[2], 1, 100'000, &number))
      return fail("list-phones: N is a number from 1 to 100000");
    phones = static_cast<int>(number);
  }

  try {
    if (command == "create") {
      if (force && IsPlainPath(params.database))
        QFile::remove(QString::fromStdString(params.database));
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
  return 1;
}
