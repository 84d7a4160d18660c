// Figures of the conversion into the customer table: N sheet rows (default 100,000) with ten
// mapped columns into ADDR on a private Firebird server on loopback, through the importer's
// conversion (inserts sent in blocks, commits every 10,000 rows or 3 s), against two baselines
// run as their own processes: a bare loop of the same inserts committing after every row (what
// the importer did before), and the same loop holding all rows in one transaction (the floor).
// Each run gets a fresh database; the importer's two runs alternate twice and keep their best
// time. Prints times, rows per second and ratios; judges nothing.
//
//   bench_sheetload_convert [--rows N] [--per-row-rows N]
//
// Per-row commits wait for the disk each time (about 100 rows/s): they are measured on
// --per-row-rows rows (default 2,000) and compared by rate. The importer's own conversion with
// one transaction for all rows is measured too, to show what the batched commits cost, and a
// dry run of the same sheet, which must take no longer than the import.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/support/benchcommandline.h"
#include "bench/support/customersheet.h"
#include "common/clock.h"
#include "common/db/database.h"
#include "sheetload/core/conversion.h"
#include "sheetload/core/fieldmapping.h"
#include "tests/support/firebirdserver.h"
#include "tools/devdb/devdb.h"

namespace {

// The development schema in a database with forced writes on.
void CreateDatabase(const FirebirdServer& server, const std::string& file) {
  DbConnectParams params;
  params.database = server.Url(file);
  params.password = server.Password();
  Database db;
  CreateSchemaDatabase(db, params);
  db.Detach();
}

// The baseline in its own process: the same columns, values as they stand in the sheet, one
// prepared insert, committing after every row or once at the end.
int RunBaseline(const std::string& url, const std::string& password, int rows, bool perRow) {
  Database db;
  DbConnectParams params;
  params.database = url;
  params.password = password;
  db.Attach(params);
  const SheetGrid sheet = MakeCustomerSheet(rows);
  std::string sql =
      "INSERT INTO ADDR (OID, WDATE, EDATE, DM, JONCHING, GROUP1, GROUP2, GROUP3, GROUP4, "
      "GROUP5, GROUP6, GROUP7, CONCERN1";
  for (const auto& m : kCustomerColumns)
    if (m != "WDATE") sql += ", " + m;
  sql += ") VALUES (?";
  const int count = 13 + static_cast<int>(kCustomerColumns.size()) - 1;
  for (int i = 1; i < count; ++i) sql += ", ?";
  sql += ")";
  DbStatement insert = db.Prepare(sql);
  DbParams values(static_cast<std::size_t>(count));
  for (int r = 1; r <= rows; ++r) {
    char oid[32];
    std::snprintf(oid, sizeof oid, "261213:101500:%06d", r % 1000000);
    values = {oid, sheet.Cell(r, 9), "2026-12-13", "F", "님께", "F", "F", "F", "F", "F", "F", "T",
              ""};
    for (std::size_t c = 0; c < kCustomerColumns.size(); ++c)
      if (kCustomerColumns[c] != "WDATE") values.push_back(sheet.Cell(r, static_cast<int>(c) + 1));
    insert.Execute(values);
    if (perRow) db.Commit();
  }
  db.Commit();
  return 0;
}

struct Figure {
  int rows = 0;
  double seconds = 0;
  [[nodiscard]] double RowsPerSecond() const { return seconds > 0 ? rows / seconds : 0; }
};

Figure TimeBaseline(const FirebirdServer& server, const std::string& file, int rows, bool perRow) {
  CreateDatabase(server, file);
  QElapsedTimer timer;
  timer.start();
  QProcess child;
  child.setProcessChannelMode(QProcess::ForwardedChannels);
  child.start(QCoreApplication::applicationFilePath(),
              {"--baseline", perRow ? "per-row" : "one", QString::fromStdString(server.Url(file)),
               QString::fromStdString(server.Password()), QString::number(rows)});
  child.waitForFinished(-1);
  const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
  if (child.exitCode() != 0) std::fprintf(stderr, "baseline failed\n");
  return {rows, seconds};
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc == 6 && std::strcmp(argv[1], "--baseline") == 0) {
    try {
      return RunBaseline(argv[3], argv[4], std::atoi(argv[5]),
                         std::strcmp(argv[2], "per-row") == 0);
    } catch (const DatabaseError& e) {
      std::fprintf(stderr, "baseline: %s\n", e.what());
      return 1;
    }
  }
  BenchCommandLine commandLine(
      "bench_sheetload_convert", "[--rows 100000] [--per-row-rows 2000]",
      "The conversion into ADDR on a loopback Firebird server against one transaction for all\n"
      "rows and against a commit after every row.",
      {{"rows", "N", "Rows converted (default 100000)."},
       {"per-row-rows", "N", "Rows of the commit-per-row baseline (default 2000)."}});
  if (!commandLine.Parse(argc, argv)) return commandLine.Exit();
  const int rows = commandLine.Int("rows", 100000, 1, 10000000);
  const int perRowRows = commandLine.Int("per-row-rows", 2000, 1, 10000000);
  if (!commandLine.Valid()) return commandLine.Exit();

  FirebirdServer server;
  if (!server.Start()) {
    std::fprintf(stderr, "firebird: %s\n", server.LastError().c_str());
    return 1;
  }
  std::printf("conversion into ADDR, loopback Firebird, forced writes on, %zu mapped columns\n",
              kCustomerColumns.size());

  // The importer's conversion, with its batched commits and with one commit at the end.
  SheetGrid grid = MakeCustomerSheet(rows);
  auto convert = [&](const std::string& file, CommitPolicy policy, ConversionReport& report,
                     bool dryRun = false) {
    CreateDatabase(server, file);
    Database db;
    DbConnectParams params;
    params.database = server.Url(file);
    params.password = server.Password();
    db.Attach(params);
    const ColumnMapping mapping;
    SystemClock clock;
    RowKeyCounter counter(1000000);
    QuietSink sink;
    QElapsedTimer timer;
    timer.start();
    ConvertRowsJob job(db, grid, mapping, counter, clock, sink);
    job.SetCommitPolicy(policy);
    ConversionOptions options;
    options.dryRun = dryRun;
    report = job.Run(options);
    const Figure figure{report.rowsWritten, static_cast<double>(timer.nsecsElapsed()) / 1e9};
    db.Detach();
    if (report.rowsWritten != rows)
      std::fprintf(stderr, "only %d rows written\n", report.rowsWritten);
    return figure;
  };
  // The machine is shared: the two are run in turn, twice, and each keeps its best time.
  ConversionReport report;
  ConversionReport single;
  ConversionReport dry;
  Figure ours;
  Figure oursOne;
  Figure oursDry;
  for (int round = 0; round < 2; ++round) {
    const std::string n = std::to_string(round);
    const Figure a = convert("convert" + n + ".fdb", CommitPolicy{}, report);
    const Figure b = convert("convert-one" + n + ".fdb", CommitPolicy{1 << 30, 1 << 30}, single);
    const Figure c = convert("convert-dry" + n + ".fdb", CommitPolicy{}, dry, true);
    if (round == 0 || a.seconds < ours.seconds) ours = a;
    if (round == 0 || b.seconds < oursOne.seconds) oursOne = b;
    if (round == 0 || c.seconds < oursDry.seconds) oursDry = c;
  }

  const Figure one = TimeBaseline(server, "one.fdb", rows, false);
  const Figure perRow = TimeBaseline(server, "perrow.fdb", perRowRows, true);

  std::printf("  %-44s %7d rows %8.2f s %9.0f rows/s (%d commits)\n", "importer (batched commits)",
              ours.rows, ours.seconds, ours.RowsPerSecond(), report.commits);
  std::printf("  (the importer sends %d rows per round trip)\n", report.blockRows);
  std::printf("  %-44s %7d rows %8.2f s %9.0f rows/s\n", "importer, one transaction for all rows",
              oursOne.rows, oursOne.seconds, oursOne.RowsPerSecond());
  std::printf("  %-44s %7d rows %8.2f s (rows it would write)\n",
              "importer, dry run (nothing written)", oursDry.rows, oursDry.seconds);
  std::printf("  %-44s %7d rows %8.2f s %9.0f rows/s\n", "baseline: one transaction for all rows",
              one.rows, one.seconds, one.RowsPerSecond());
  std::printf("  %-44s %7d rows %8.2f s %9.0f rows/s\n", "baseline: a commit after every row",
              perRow.rows, perRow.seconds, perRow.RowsPerSecond());
  std::printf("  importer vs per-row commits: %.1fx faster (target >= 20x)\n",
              ours.RowsPerSecond() / perRow.RowsPerSecond());
  std::printf("  importer vs the bare loop in one transaction: %.2fx the time (target <= 1.3x)\n",
              one.RowsPerSecond() / ours.RowsPerSecond());
  std::printf("  batched commits vs the importer in one transaction: %.2fx the time\n",
              oursOne.RowsPerSecond() / ours.RowsPerSecond());
  std::printf("  dry run vs the import: %.2fx the time (target <= 1.0x)\n",
              oursDry.seconds / ours.seconds);
  return 0;
}
