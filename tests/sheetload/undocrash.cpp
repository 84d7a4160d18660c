// A test program: an import or an undo that ends at once (as a kill would: no clean-up, no
// destructors) when it reaches a named point of the undo record's writing for the N-th time.
//
//   sheetload_undocrash import FOLDER POINT N ROWS [delete-all]
//   sheetload_undocrash undo FOLDER POINT N
//
// The import commits every 5 rows of a sheet of ROWS customers. Exit 0 when it ran to its
// end without reaching the point, 1 when it failed otherwise, 9 when it ended at the point.
#include <unistd.h>
#include <QCoreApplication>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/clock.h"
#include "sheetload/core/importsession.h"
#include "sheetload/core/undorecord.h"
#include "tests/sheetload/core/sheetloadtesting.h"
#include "tests/support/fakeremovable.h"

namespace {

std::string gPoint;
int gLeft = 0;

void EndAt(const char* point) {
  if (gPoint == point && --gLeft == 0) ::_exit(9);
}

class QuietFront final : public ImportFront {
 public:
  void ShowMessage(const std::string&) override {}
  bool Progress(int, int) override { return true; }
  void ShowConnectFailure(const std::string&, bool) override {}
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 5) return 2;
  const std::string mode = argv[1];
  const std::string folder = argv[2];
  gPoint = argv[3];
  gLeft = std::atoi(argv[4]);
  undotesthook::Set(EndAt);

  const SystemClock clock;
  const FakeRemovableDrive removable;
  ImportSession session(folder, clock, removable);
  if (mode == "undo") return session.Undo().kind == UndoOutcome::Kind::Undone ? 0 : 1;
  if (mode != "import" || argc < 6) return 2;
  std::vector<std::vector<std::string>> rows;
  for (int i = 0; i < std::atoi(argv[5]); ++i) rows.push_back({"고객" + std::to_string(i)});
  session.Grid() = MakeGrid({"NAME"}, rows);
  session.SetCommitPolicy({5, 600000});
  ConversionOptions options;
  options.deleteAll = argc > 6 && std::strcmp(argv[6], "delete-all") == 0;
  QuietFront front;
  return session.Convert(options, front).outcome == ConversionReport::Outcome::Completed ? 0 : 1;
}
