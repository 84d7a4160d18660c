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
#include <string>

#include "common/clock.h"
#include "common/db/database.h"
#include "sheetload/core/conversion.h"
#include "sheetload/core/fieldmapping.h"
#include "sheetload/core/importundo.h"
#include "tests/support/firebirdserver.h"
#include "tools/devdb/devdb.h"

namespace {

const std::vector<std::string> kMapping = {"NAME", "HPHONE", "TEL1", "ADDR1", "ADDR2",
                                           "ZIP",  "EMAIL",  "MONEYMM", "WDATE", "MEMO"};

SheetGrid MakeSheet(int rows) {
  const char* family[] = {"김", "이", "박", "최", "정", "강", "조", "윤"};
  SheetGrid grid;
  grid.Reset(rows, static_cast<int>(kMapping.size()));
  for (std::size_t c = 0; c < kMapping.size(); ++c) grid.SetMapping(static_cast<int>(c) + 1, kMapping[c]);
  for (int r = 1; r <= rows; ++r) {
    grid.SetCell(r, 1, std::string(family[r % 8]) + "고객" + std::to_string(r));
    grid.SetCell(r, 2, "10" + std::to_string(10000000 + r));
    grid.SetCell(r, 3, "02-" + std::to_string(300 + r % 600) + "-" + std::to_string(1000 + r % 9000));
    grid.SetCell(r, 4, "서울특별시 강남구 테헤란로 152 강남파이낸스센터");
    grid.SetCell(r, 5, std::to_string(100 + r % 20) + "동 " + std::to_string(101 + r % 1500) + "호");
    grid.SetCell(r, 6, std::to_string(100000 + r % 900000));
    grid.SetCell(r, 7, "customer" + std::to_string(r) + "@example.com");
    grid.SetCell(r, 8, std::to_string(15000 + r % 90000));
    grid.SetCell(r, 9, "2008." + std::to_string(1 + r % 12) + "." + std::to_string(1 + r % 28));
    grid.SetCell(r, 10, r % 3 ? "" : "주말 통화 선호");
  }
  return grid;
}

class QuietSink final : public ConversionSink {
 public:
  void ShowMessage(const std::string& text) override { std::fprintf(stderr, "  message: %s\n", text.c_str()); }
  bool Progress(int, int) override { return true; }
};

class Clock2025 final : public Clock {
 public:
  [[nodiscard]] QDateTime Now() const override { return QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5)); }
  [[nodiscard]] SteadyTime Steady() const override { return std::chrono::steady_clock::now(); }
};

double Seconds(const QElapsedTimer& timer) { return static_cast<double>(timer.nsecsElapsed()) / 1e9; }

struct Run {
  double import = 0;
  double undo = 0;
  int written = 0;
  UndoResult result;
};

// A fresh database holding the sheet's rows as customers, then the import (recorded into `folder` when
// given) and, when recorded, its undo.
Run Once(const FirebirdServer& server, const std::string& name, const SheetGrid& sheet, bool deleteAll,
         const std::string& folder) {
  DbConnectParams params;
  params.database = server.Url(name + ".fdb");
  params.password = server.Password();
  Database db;
  db.Create(params, 8192, true);
  devdb::LoadSchema(db);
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
  if (!folder.empty()) recorder = std::make_unique<ImportRecorder>(folder);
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
  QCoreApplication app(argc, argv);
  int rows = 50000;
  for (int i = 1; i + 1 < argc; i += 2)
    if (std::strcmp(argv[i], "--rows") == 0) rows = std::atoi(argv[i + 1]);

  FirebirdServer server;
  if (!server.Start()) {
    std::fprintf(stderr, "firebird: %s\n", server.LastError().c_str());
    return 1;
  }
  const SheetGrid sheet = MakeSheet(rows);
  std::printf("import of %d rows into an ADDR of %d rows, loopback Firebird, forced writes on\n", rows, rows);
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
      std::printf("  %-36s %7d rows %8.2f s\n", "import without the undo record", plain.written, plain.import);
      std::printf("  %-36s %7d rows %8.2f s  (%.2fx the time)\n", "import with the undo record", recorded.written,
                  recorded.import, recorded.import / plain.import);
      std::printf("  %-36s removed %d, restored %d %8.2f s  (%.2fx the plain import)\n", "undo",
                  recorded.result.removed, recorded.result.restored, recorded.undo, recorded.undo / plain.import);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
