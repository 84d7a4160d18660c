// A conversion whose database server dies in the middle: what it reports must be what is
// stored, and a second run from the row it names must complete the list exactly. The test
// has a Firebird server of its own, which it kills and starts again.

#include <gtest/gtest.h>

#include "common/db/database.h"
#include "common/removabledrive.h"
#include "sheetload/core/importmessages.h"
#include "sheetload/core/importsession.h"
#include "tests/sheetload/core/sheetloadtesting.h"
#include "tests/support/fakeremovable.h"

namespace {

// Kills the server when the conversion reaches `killAt`; records what the session shows.
class KillingFront final : public ImportFront {
 public:
  KillingFront(FirebirdServer& server, int killAt) : server_(server), killAt_(killAt) {}
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  bool Progress(int row, int) override {
    if (row == killAt_) server_.Kill();
    return true;
  }
  void ShowConnectFailure(const std::string& where, bool) override { messages.push_back(where); }
  std::vector<std::string> messages;

 private:
  FirebirdServer& server_;
  int killAt_;
};

TEST(LostLink, ReportsWhatIsStoredAndAResumeFromTheNamedRowCompletesTheList) {
  FirebirdServer server;
  ASSERT_TRUE(server.Start()) << server.LastError();
  const std::string folder = NewProgramFolder("office", server);
  constexpr int kRows = 50000;
  std::vector<std::vector<std::string>> cells;
  for (int i = 1; i <= kRows; ++i) cells.push_back({"고객" + std::to_string(i), "1012345678"});
  const SheetGrid sheet = MakeGrid({"NAME", "HPHONE"}, cells);
  // Both runs within one second of the clock: their keys must still differ.
  const FakeClock clock(QDateTime(QDate(2026, 12, 13), QTime(10, 15, 0)));
  FakeRemovableDrive removable;

  ConversionReport first;
  {
    ImportSession session(folder, clock, removable);
    session.Grid() = sheet;
    KillingFront front(server, 25000);
    first = session.Convert(ConversionOptions{}, front);
    ASSERT_EQ(first.outcome, ConversionReport::Outcome::Failed) << ReportText(first);
    // The window's summary names both figures in Korean.
    front.messages.resize(2);
    EXPECT_EQ(front.messages[0], msg::kConversionError);
    EXPECT_NE(front.messages[1].find("저장된 행: " + std::to_string(first.rowsWritten)),
              std::string::npos)
        << front.messages[1];
    EXPECT_NE(front.messages[1].find(first.errorRow + "번째 행부터"), std::string::npos)
        << front.messages[1];
  }
  const std::string text = ReportText(first);
  EXPECT_NE(text.find("rows written: " + std::to_string(first.rowsWritten) + "\n"),
            std::string::npos);
  EXPECT_NE(text.find("stopped at row " + first.errorRow + ": "), std::string::npos) << text;

  ASSERT_TRUE(server.Start()) << server.LastError();
  const DbConnectParams params = server.Params(FolderDatabaseFile(folder));
  {
    Database db;
    db.Attach(params);
    EXPECT_EQ(db.QueryFirst("SELECT COUNT(*) AS N FROM ADDR")->Text("N"),
              std::to_string(first.rowsWritten));
  }
  const int resumeAt = std::stoi(first.errorRow);
  ASSERT_GT(resumeAt, 1);
  ASSERT_LE(resumeAt, 25001);  // a commit may have fallen on the row of the kill

  ImportSession again(folder, clock, removable);
  again.Grid() = sheet;
  KillingFront quiet(server, 0);
  ConversionOptions resume;
  resume.startPosition = 1;
  resume.currentRow = resumeAt;
  const ConversionReport second = again.Convert(resume, quiet);
  ASSERT_EQ(second.outcome, ConversionReport::Outcome::Completed) << ReportText(second);
  EXPECT_EQ(first.rowsWritten + second.rowsWritten, kRows);

  Database db;
  db.Attach(params);
  const auto counts = db.QueryFirst("SELECT COUNT(*) AS N, COUNT(DISTINCT NAME) AS D FROM ADDR");
  EXPECT_EQ(counts->Text("N"), std::to_string(kRows));
  EXPECT_EQ(counts->Text("D"), std::to_string(kRows));
  db.Detach();
  again.Disconnect();
}

}  // namespace
