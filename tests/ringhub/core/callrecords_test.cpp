/*
 * Tests caller lookup, table search and call-record insertion against a Firebird database that
 * SetUpTestSuite builds and fills once for the whole suite. SetUp then attaches each test's own
 * connection. The ADDR rows are chosen so that each row separates one rule: which column a match
 * came from, exact matches over contained ones, column order, whole-value matching for short
 * numbers, literal wildcard characters and overlong input. The insertion tests write to CTI and
 * read the row back to check defaults and width cuts.
 */
#include "ringhub/core/callrecords.h"

#include <gtest/gtest.h>

#include "common/codepage.h"
#include "common/db/database.h"
#include "tests/support/sharedfirebird.h"

namespace {

class CallRecordsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Built once per suite, so every test reads the same ADDR rows; the tests add rows only to
    // CTI, so lookups in one test cannot disturb another.
    TestServer().CreateDevDatabase("calls.fdb");
    Database db;
    db.Attach(TestServer().Params("calls.fdb"));
    const char* insert =
        "INSERT INTO ADDR (OID, USERID, NAME, HPHONE, TEL1, OFFICE, MULGUN, GUBUN2, INAME, "
        "IHPHONE, RNAME, RHPHONE) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
    // c1 pads USERID, NAME and OFFICE with spaces so the trimming test can see which fields get
    // trimmed. c3's match is in RHPHONE, giving role 3. c4 has a null NAME and a match in IHPHONE,
    // giving role 2 with an empty name.
    const DbParams customers[] = {
        {"c1", "kim01 ", " 홍길동 ", "010)1111-2222", std::nullopt, "  삼성전자 ", "아파트", "매매",
         std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"c2", "lee02", "이영희", std::nullopt, "02)3333-4444 내선12", std::nullopt, "빌라", "전세",
         std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"c3", "park03", "박민수", std::nullopt, std::nullopt, std::nullopt, "상가", "월세",
         std::nullopt, std::nullopt, "최세입", "010)5555-6666"},
        {"c4", "choi04", std::nullopt, std::nullopt, std::nullopt, std::nullopt, "토지", "매매",
         "정매수", "010)7777-8888", std::nullopt, std::nullopt},
    };
    for (const auto& c : customers) db.ExecuteAndCommit(insert, c);
    // A number written with the characters LIKE would take for wildcards.
    db.ExecuteAndCommit(
        "INSERT INTO ADDR (OID, NAME, TEL2) VALUES ('c5', '와일드', '070_12%34567')");
    // Rows that a plain contains-match would find first: a longer number holding the
    // caller's, a later column holding it exactly, a short extension inside a number.
    const char* ordered =
        "INSERT INTO ADDR (OID, NAME, TEL1, TEL2, FAX, HPHONE, RHPHONE) "
        "VALUES (?, ?, ?, ?, ?, ?, ?)";
    // c6 holds 031)555-1234 inside a longer TEL1, while c7 holds it exactly in FAX. c8 and c9 hold
    // the same number exactly in RHPHONE and TEL2. c10 to c12 check how short numbers and
    // extensions are matched.
    const DbParams rows[] = {
        {"c6", "내선포함", "031)555-1234 내선1", std::nullopt, std::nullopt, std::nullopt,
         std::nullopt},
        {"c7", "팩스", std::nullopt, std::nullopt, "031)555-1234", std::nullopt, std::nullopt},
        {"c8", "세입자먼저", std::nullopt, std::nullopt, std::nullopt, std::nullopt,
         "031)777-9999"},
        {"c9", "둘째전화", std::nullopt, "031)777-9999", std::nullopt, std::nullopt, std::nullopt},
        {"c10", "대표번호", "02)2234-2003", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"c11", "내선", std::nullopt, std::nullopt, std::nullopt, " 2004 ", std::nullopt},
        {"c12", "내선뒤", "02)2234-2004", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& r : rows) db.ExecuteAndCommit(ordered, r);
  }

  void SetUp() override { db_.Attach(TestServer().Params("calls.fdb")); }

  Database db_;
};

// A miss still reports role 1 and the name 미확인. SearchTable instead leaves role at 0.
TEST_F(CallRecordsTest, FindCallerTakesTheRoleFromTheMatchingColumn) {
  const struct {
    const char* phone;
    bool found;
    int role;
    const char* roleText;
    const char* oid;
    const char* name;
  } cases[] = {
      {"010)1111-2222", true, 1, "매도.임대인", "c1", "홍길동"},
      {"02)3333-4444", true, 2, "매수.임차인", "c2", "이영희"},  // only inside a longer TEL1
      {"010)5555-6666", true, 3, "세입자", "c3", "박민수"},
      {"010)7777-8888", true, 2, "매수.임차인", "c4", ""},
      {"010)9999-0000", false, 1, "", "", "미확인"},
      {"031)555-1234", true, 1, "매도.임대인", "c7", "팩스"},      // exact beats a longer number
      {"031)777-9999", true, 1, "매도.임대인", "c9", "둘째전화"},  // TEL2 comes before RHPHONE
      {"2003", false, 1, "", "", "미확인"},  // an extension is not part of 02)2234-2003
      {"2234", false, 1, "", "", "미확인"},
      {"2004", true, 1, "매도.임대인", "c11", "내선"},        // short numbers match whole values
      {"234-2004", true, 2, "매수.임차인", "c12", "내선뒤"},  // 7 digits: inside a longer one
  };
  for (const auto& c : cases) {
    CallerInfo info;
    // Preset so the not-found cases show that a miss clears what the struct held before.
    info.MULGUN = "stale";
    // The table name is given in lower case here and still finds the rows.
    EXPECT_EQ(FindCaller(db_, "addr", info, c.phone), c.found) << c.phone;
    EXPECT_EQ(info.role, c.role) << c.phone;
    EXPECT_EQ(info.roleText, c.roleText) << c.phone;
    EXPECT_EQ(info.OID, c.oid) << c.phone;
    EXPECT_EQ(info.NAME, c.name) << c.phone;
    if (!c.found) {
      EXPECT_EQ(info.MULGUN, "") << c.phone;
    }
  }
}

// USERID keeps its trailing space while the other texts come back trimmed. The second lookup
// reuses the same struct.
TEST_F(CallRecordsTest, FindCallerTrimsEverythingButUserid) {
  CallerInfo info;
  ASSERT_TRUE(FindCaller(db_, "ADDR", info, "010)1111-2222"));
  EXPECT_EQ(info.USERID, "kim01 ");
  EXPECT_EQ(info.NAME, "홍길동");
  EXPECT_EQ(info.OFFICE, "삼성전자");
  EXPECT_EQ(info.MULGUN, "아파트");
  EXPECT_EQ(info.GUBUN2, "매매");

  ASSERT_TRUE(FindCaller(db_, "ADDR", info, "010)5555-6666"));
  EXPECT_EQ(info.RNAME, "최세입");
  EXPECT_EQ(info.RHPHONE, "010)5555-6666");
}

// The phone text goes in as a bound value, so the quoted condition matches nothing. The table name
// is not bound, and a name with a second statement makes the call throw DatabaseError.
TEST_F(CallRecordsTest, FindCallerBindsThePhoneText) {
  CallerInfo info;
  EXPECT_FALSE(FindCaller(db_, "ADDR", info, "x' OR '1'='1"));
  EXPECT_EQ(info.NAME, "미확인");
  EXPECT_THROW(FindCaller(db_, "ADDR; DELETE FROM ADDR", info, "1"), DatabaseError);
}

// "%" and "_" in a caller number match only themselves, in the lookup and in both searches.
TEST_F(CallRecordsTest, WildcardCharactersInTheNumberMatchOnlyThemselves) {
  // A value of nine characters such as _12%34567 is still found inside c5's longer TEL2. The
  // four-character _12% is only compared against whole values.
  const struct {
    const char* phone;
    const char* oid;  // "" when nothing may match
  } cases[] = {
      {"010)1111%", ""},      // would be a prefix of c1's number
      {"010)1111_2222", ""},  // would match c1's "-"
      {"1111%", ""},
      {"%%", ""},
      {"__", ""},
      {"070_12%34", "c5"},  // the characters themselves
      {"_12%34567", "c5"},
      {"_12%", ""},  // too short to be looked up inside a longer value
      {"%", ""},
      {"070)12%34", ""},
  };
  for (const auto& c : cases) {
    CallerInfo info;
    EXPECT_EQ(FindCaller(db_, "ADDR", info, c.phone), *c.oid != '\0') << c.phone;
    EXPECT_EQ(info.OID, c.oid) << c.phone;
  }
  CallerInfo info;
  // With -1 the value must start the column and with 1 it must end it. Here % and _ do not widen
  // either match.
  EXPECT_FALSE(SearchTable(db_, "ADDR", -1, info, "010)1111%", "HPHONE"));
  EXPECT_FALSE(SearchTable(db_, "ADDR", 1, info, "_-2222", "HPHONE"));
  EXPECT_TRUE(SearchTable(db_, "ADDR", -1, info, "070_12%", "TEL2"));
  EXPECT_EQ(info.OID, "c5");
  EXPECT_TRUE(SearchTable(db_, "ADDR", 1, info, "1111-2222", "HPHONE"));
  EXPECT_EQ(info.OID, "c1");
}

// Numbers longer than the phone columns find nothing; they must not fail the lookup (a failed
// lookup costs the call its record).
TEST_F(CallRecordsTest, NumbersLongerThanTheColumnsFindNothingWithoutError) {
  const struct {
    const char* phone;
    bool found;
  } cases[] = {
      {"010)1111-2222", true},
      {"0505)1234-56789012", false},                            // just over the column
      {"0505)1234-5678 0505)1234-5678 0505)1234-5678", false},  // far over it
  };
  for (const auto& c : cases) {
    CallerInfo info;
    bool found = false;
    EXPECT_NO_THROW(found = FindCaller(db_, "ADDR", info, c.phone)) << c.phone;
    EXPECT_EQ(found, c.found) << c.phone;
    // Both the exact search (0) and the prefix search (-1) must return false rather than throw.
    EXPECT_NO_THROW(found = SearchTable(db_, "ADDR", 0, info, c.phone, "HPHONE")) << c.phone;
    EXPECT_EQ(found, c.found) << c.phone;
    EXPECT_NO_THROW(found = SearchTable(db_, "ADDR", -1, info, c.phone, "HPHONE")) << c.phone;
    EXPECT_EQ(found, c.found) << c.phone;
  }
}

// From the cases, -1 finds a prefix, 1 finds a suffix and 0 needs the whole value. For example,
// 2222 ends c1's HPHONE, so it misses as a prefix.
TEST_F(CallRecordsTest, SearchTableMatchTypes) {
  const struct {
    int matchType;
    const char* value;
    const char* field;
    bool found;
    const char* oid;
  } cases[] = {
      {-1, "010)1111", "HPHONE", true, "c1"}, {1, "6666", "RHPHONE", true, "c3"},
      {0, "c4", "OID", true, "c4"},           {0, "010)1111", "HPHONE", false, ""},
      {-1, "2222", "HPHONE", false, ""},
  };
  for (const auto& c : cases) {
    CallerInfo info;
    EXPECT_EQ(SearchTable(db_, "ADDR", c.matchType, info, c.value, c.field), c.found)
        << c.matchType << " " << c.value;
    EXPECT_EQ(info.OID, c.oid) << c.matchType << " " << c.value;
    EXPECT_EQ(info.role, 0);
    EXPECT_EQ(info.roleText, "");
    // A miss fills USERID with ringhub and NAME with 미확인.
    if (!c.found) {
      EXPECT_EQ(info.USERID, "ringhub");
      EXPECT_EQ(info.NAME, "미확인");
    }
  }
  CallerInfo info;
  // An unknown match type throws, and so does a field name carrying extra SQL.
  EXPECT_THROW(SearchTable(db_, "ADDR", 2, info, "= 'c1'", "OID"), DatabaseError);
  EXPECT_THROW(SearchTable(db_, "ADDR", 0, info, "c1", "OID = OID OR OID"), DatabaseError);
}

// The Database is never attached, so returning false shows the empty value stopped the search
// before any query. NAME becomes empty here, not 미확인 as on a miss.
TEST(SearchTable, EmptyValueReturnsWithoutTouchingTheDatabase) {
  Database closed;
  CallerInfo info;
  info.NAME = "stale";
  EXPECT_FALSE(SearchTable(closed, "ADDR", 0, info, "", "OID"));
  EXPECT_EQ(info.USERID, "ringhub");
  EXPECT_EQ(info.NAME, "");
}

// CIDOID and the incoming CTIMES are not written. The call fills CSTIME from now as yyyy-MM-dd
// HH:mm:ss, resets CTIMES to 0 and copies CSTIME into CETIME.
TEST_F(CallRecordsTest, InsertCallRecordWritesTheIncomingCallRow) {
  CallRecord r;
  r.OID = "251215:142355:000042";
  r.CIDOID = "ignored";
  r.SUBAL = "수신";
  r.NAME = "미확인";
  r.TELNO = "02)1234-5678";
  r.CALLER = "0212345678";
  r.CTIMES = 17;
  const QDateTime now(QDate(2025, 12, 15), QTime(14, 23, 55));
  InsertCallRecord(db_, r, now);
  EXPECT_EQ(r.CSTIME, "2025-12-15 14:23:55");
  EXPECT_EQ(r.CTIMES, 0);

  const auto row = db_.QueryFirst("SELECT * FROM CTI WHERE OID = ?", {r.OID});
  ASSERT_TRUE(row);
  // Numbers come back as text, so CTIMES, RTIMES and RFSIZE compare as "0". OFFICEID and
  // CALLERCHANNEL stay null.
  const std::pair<const char*, DbValue> expected[] = {
      {"CIDOID", ""},
      {"USERID", ""},
      {"OFFICEID", std::nullopt},
      {"SUBAL", "수신"},
      {"NAME", "미확인"},
      {"GUBUN", ""},
      {"NAMEMODE", ""},
      {"ADDROID", ""},
      {"TELNO", "02)1234-5678"},
      {"CSTIME", r.CSTIME},
      {"CETIME", r.CSTIME},
      {"CTIMES", "0"},
      {"CALLER", "0212345678"},
      {"RSTIME", ""},
      {"RTIMES", "0"},
      {"RFSIZE", "0"},
      {"CALLERCHANNEL", std::nullopt},
  };
  for (const auto& [column, value] : expected) EXPECT_EQ(row->Value(column), value) << column;
}

TEST_F(CallRecordsTest, InsertCallRecordCutsTextsToTheRecordWidths) {
  CallRecord r;
  r.OID = "251215:142355:000043";
  std::string longName;
  // 30 two-byte characters come to 60 bytes, past the NAME width.
  for (int i = 0; i < 30; ++i) longName += "가";  // 60 bytes in CP949
  r.NAME = longName;
  r.TELNO = std::string(50, '9');
  InsertCallRecord(db_, r, QDateTime(QDate(2025, 12, 15), QTime(14, 23, 56)));

  const auto row = db_.QueryFirst("SELECT NAME, TELNO FROM CTI WHERE OID = ?", {r.OID});
  ASSERT_TRUE(row);
  // With a 53-byte limit and two-byte characters, 26 characters (52 bytes) fit and a 27th would
  // need 54. So the stored name is 52 bytes.
  EXPECT_EQ(row->Text("NAME"), cp949::TruncateUtf8(longName, 53));
  EXPECT_EQ(cp949::FromUtf8(row->Text("NAME")).size(), 52u);  // no half character
  // 50 digits are cut to the 35-character TELNO width.
  EXPECT_EQ(row->Text("TELNO"), std::string(35, '9'));
}

}  // namespace
