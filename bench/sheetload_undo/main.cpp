// Figures of the undo record: the same import of N sheet rows (default 50,000) into an ADDR of
// N rows, with and without the record (run in turn, twice, each keeping its best time), then
// the undo of the recorded import, and the same for an import with --delete-all (whose undo
// puts the N deleted rows back). Every run gets a fresh database on a private Firebird server
// with forced writes on. Prints times and ratios against the plain import; judges nothing.
//
//   bench_sheetload_undo [--rows N]

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "bench/support/benchcommandline.h"
#include "bench/support/customersheet.h"
#include "common/clock.h"
#include "common/db/database.h"
#include "sheetload/core/conversion.h"
#include "sheetload/core/fieldmapping.h"
#include "sheetload/core/importundo.h"
#include "tests/support/firebirdserver.h"
#include "tools/devdb/devdb.h"

namespace {

class Clock2025 final : public Clock {
 public:
  [[nodiscard]] QDateTime Now() const override {
    return QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5));
  }
  [[nodiscard]] SteadyTime Steady() const override { return std::chrono::steady_clock::now(); }
};

double Seconds(const QElapsedTimer& timer) {
  return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

struct Run {
  double import = 0;
  double undo = 0;
  int written = 0;
  UndoResult result;
};

// A fresh database holding the sheet's rows as customers, then the import (recorded into `folder`
// when given) and, when recorded, its undo.
Run Once(const FirebirdServer& server, const std::string& name, const SheetGrid& sheet,
         bool deleteAll, const std::string& folder) {
  DbConnectParams params;
  params.database = server.Url(name + ".fdb");
  params.password = server.Password();
  Database db;
  CreateSchemaDatabase(db, params);
  {
    // The customers already there, keyed apart from the import's.
    SheetGrid existing = sheet;
    const ColumnMapping mapping;
    Clock2025 clock;
    RowKeyCounter counter(1000000);
    QuietSink sink;
    ConvertRowsJob(db, existing, mapping, counter, clock, sink).Run(ConversionOptions{});
  }
  Run run;
  SheetGrid grid = sheet;
  const ColumnMapping mapping;
  SystemClock clock;
  RowKeyCounter counter(1000000);
  QuietSink sink;
  ConversionOptions options;
  options.deleteAll = deleteAll;
  std::unique_ptr<ImportRecorder> recorder;
  if (!folder.empty()) {
    recorder = std::make_unique<ImportRecorder>(folder);
    if (!recorder->Open(db)) throw std::runtime_error("undo record: " + recorder->Error());
  }
  QElapsedTimer timer;
  timer.start();
  ConvertRowsJob job(db, grid, mapping, counter, clock, sink);
  job.SetRecorder(recorder.get());
  run.written = job.Run(options).rowsWritten;
  if (recorder) recorder->Finish();
  run.import = Seconds(timer);
  if (recorder) {
    timer.restart();
    run.result = UndoLastImport(db, folder);
    run.undo = Seconds(timer);
  }
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  BenchCommandLine commandLine(
      "bench_sheetload_undo", "[--rows 50000]",
      "An import into ADDR and its undo on a loopback Firebird server, against baselines.",
      {{"rows", "N", "Rows imported (default 50000)."}});
  if (!commandLine.Parse(argc, argv)) return commandLine.Exit();
  const int rows = commandLine.Int("rows", 50000, 1, 10000000);
  if (!commandLine.Valid()) return commandLine.Exit();
  QCoreApplication app(argc, argv);

  FirebirdServer server;
  if (!server.Start()) {
    std::fprintf(stderr, "firebird: %s\n", server.LastError().c_str());
    return 1;
  }
  const SheetGrid sheet = MakeCustomerSheet(rows);
  std::printf("import of %d rows into an ADDR of %d rows, loopback Firebird, forced writes on\n",
              rows, rows);
  try {
    for (const bool deleteAll : {false, true}) {
      Run plain;
      Run recorded;
      for (int round = 0; round < 2; ++round) {
        const std::string n = (deleteAll ? "d" : "i") + std::to_string(round);
        const Run a = Once(server, "plain" + n, sheet, deleteAll, "");
        const std::string folder = server.FilePath("folder" + n);
        QDir().mkpath(QString::fromStdString(folder));
        const Run b = Once(server, "recorded" + n, sheet, deleteAll, folder);
        if (round == 0 || a.import < plain.import) plain = a;
        if (round == 0 || b.import < recorded.import) recorded = b;
      }
      std::printf("%s\n", deleteAll ? "with --delete-all:" : "appending:");
      std::printf("  %-36s %7d rows %8.2f s\n", "import without the undo record", plain.written,
                  plain.import);
      std::printf("  %-36s %7d rows %8.2f s  (%.2fx the time)\n", "import with the undo record",
                  recorded.written, recorded.import, recorded.import / plain.import);
      std::printf("  %-36s removed %d, restored %d %8.2f s  (%.2fx the plain import)\n", "undo",
                  recorded.result.removed, recorded.result.restored, recorded.undo,
                  recorded.undo / plain.import);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
