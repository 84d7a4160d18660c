// What one program writes and the other reads in the same database: the customers of the
// development database and of an import are found by the server's caller lookup.

#include <gtest/gtest.h>
#include <QRegularExpression>

#include <set>

#include "common/db/database.h"
#include "ringhub/core/callrecords.h"
#include "sheetload/core/conversion.h"
#include "tests/sheetload/core/sheetloadtesting.h"
#include "tests/support/fakeclock.h"
#include "tests/support/sharedfirebird.h"
#include "tools/devdb/devdb.h"

namespace {

// Fills ADDR with 300 generated customers. Each sampled phone must then be found by the server's
// FindCaller with the same role text the generator recorded.
TEST(CrossProgram, DevelopmentCustomersAreFoundByTheirSampledPhones) {
  const std::string file = TestServer().CreateDevDatabase("crossdev.fdb");
  Database db;
  db.Attach(TestServer().Params(file));
  devdb::CustomerOptions options;
  options.count = 300;
  options.seed = 5;
  options.today = QDate(2025, 6, 1);
  devdb::FillCustomers(db, options);

  // Counts all rows and the rows with neither NAME nor INAME in one query. Both counts come back
  // as text.
  const auto counts = db.QueryFirst(
      "SELECT COUNT(*) AS ALLROWS, SUM(CASE WHEN NAME IS NULL AND INAME IS NULL THEN 1 ELSE 0 END) "
      "AS NAMELESS FROM ADDR");
  EXPECT_EQ(counts->Text("ALLROWS"), "300");
  EXPECT_EQ(counts->Text("NAMELESS"), "0");

  // The display form of a phone: 0 plus one or two digits, a closing parenthesis, four digits, a
  // hyphen and four digits, such as 010)5555-6666.
  const QRegularExpression displayForm(R"(^0\d{1,2}\)\d{4}-\d{4}$)");
  const auto phones = devdb::SampleCustomerPhones(db, 30);
  ASSERT_EQ(phones.size(), 30u);
  std::set<std::string> roles;
  for (const auto& p : phones) {
    EXPECT_TRUE(displayForm.match(QString::fromStdString(p.phone)).hasMatch()) << p.phone;
    CallerInfo info;
    ASSERT_TRUE(FindCaller(db, "ADDR", info, p.phone)) << p.phone;
    EXPECT_EQ(info.roleText, p.role) << p.phone;
    roles.insert(p.role);
  }
  // Between them, the 30 samples must carry three distinct role texts.
  EXPECT_EQ(roles.size(), 3u);
}

TEST(CrossProgram, AnImportedNumberIsFoundByTheCallerLookup) {
  const std::string folder = NewProgramFolder("crossimport");
  Database db;
  db.Attach(TestServer().Params(FolderDatabaseFile(folder)));
  // One imported row whose mobile and landline lack the leading zero. The lookup below must find
  // both in display form: 1012345678 as 010)1234-5678 and 212345678 as 02)1234-5678.
  SheetGrid grid = MakeGrid({"NAME", "HPHONE", "TEL1"}, {{"김고객", "1012345678", "212345678"}});
  FakeClock clock{QDateTime(QDate(2026, 12, 13), QTime(10, 15, 0))};
  RowKeyCounter counter{1000000};
  RecordingSink sink;
  ConvertRows(db, grid, ColumnMapping{}, ConversionOptions{}, counter, clock, sink);
  // The converted rows are committed before FindCaller reads them.
  db.Commit();
  for (const char* phone : {"010)1234-5678", "02)1234-5678"}) {
    CallerInfo info;
    EXPECT_TRUE(FindCaller(db, "ADDR", info, phone)) << phone;
    EXPECT_EQ(info.NAME, "김고객") << phone;
    // Both numbers lead to the same customer, with role 1.
    EXPECT_EQ(info.role, 1) << phone;
  }
}

}  // namespace
