// Synthetic customers for the development database: Korean names, phone numbers in the
// display form the caller lookup searches for, and the classification texts a call record
// copies.

#include <QDateTime>
#include <array>
#include <cstdio>
#include <random>

#include "common/clock.h"
#include "tools/devdb/devdb.h"

namespace devdb {
namespace {

// A name is one surname and two syllables, so 20 × 30 × 30 = 18,000 possible names.
constexpr std::array kSurnames = {"김", "이", "박", "최", "정", "강", "조", "윤", "장", "임",
                                  "한", "오", "서", "신", "권", "황", "안", "송", "류", "홍"};
constexpr std::array kSyllables = {"민", "서", "준", "지", "현", "우", "예", "도", "하", "윤",
                                   "수", "연", "진", "영", "성", "은", "혜", "경", "재", "호",
                                   "미", "주", "희", "석", "태", "상", "정", "아", "동", "원"};
// Used for landlines; mobiles always use the prefix 010.
constexpr std::array kAreaCodes = {"02", "031", "032", "051", "053", "042", "062", "064"};
constexpr std::array kCities = {
    "서울특별시 강남구",      "서울특별시 송파구", "서울특별시 마포구",   "경기도 성남시 분당구",
    "경기도 고양시 일산동구", "인천광역시 연수구", "부산광역시 해운대구", "대전광역시 유성구"};
constexpr std::array kDongs = {"역삼동", "잠실동", "합정동", "정자동", "백석동",
                               "송도동", "우동",   "봉명동", "서초동", "신천동"};
constexpr std::array kMulgun = {"아파트", "빌라",     "오피스텔", "상가",
                                "토지",   "단독주택", "원룸",     "사무실"};
constexpr std::array kGubun2 = {"매매", "전세", "월세", "임대"};
constexpr std::array kGubun1 = {"매도", "매수", "임대", "임차", "기타"};
constexpr std::array kOffices = {"삼성전자", "현대자동차", "개인사업", "공무원",
                                 "LG화학",   "서울대병원", "자영업",   "한국전력"};
constexpr std::array kStates = {"진행중", "계약완료", "보류", "신규"};
constexpr std::array kAgents = {"kim01", "lee02", "park03", "choi04", "jung05", "admin"};

// The order must match the push_back order in FillCustomers, which fills the 46 columns position
// by position.
const char* const kColumns[] = {
    "OID",    "USERID",  "USERLV",  "SELEC",   "EMAILSEL", "NAME",   "HPHONE",   "ADDR1",
    "ADDR2",  "ZIP",     "DM",      "TEL1",    "TEL2",     "FAX",    "OFFICE",   "JONCHING",
    "EDATE",  "WDATE",   "MEMO",    "GUBUN1",  "GUBUN2",   "MULGUN", "MADDR1",   "STATE",
    "PYUNG",  "MONEYMM", "MONEYBJ", "MONEYWS", "FLOOR",    "TFLOOR", "CONCERN1", "GROUP1",
    "GROUP2", "GROUP3",  "GROUP4",  "GROUP5",  "GROUP6",   "GROUP7", "INAME",    "IHPHONE",
    "ITEL1",  "IFAX",    "IOFFICE", "RNAME",   "RHPHONE",  "RTEL"};
constexpr std::size_t kColumnCount = std::size(kColumns);

// Every draw goes through Int on one seeded mt19937, so the rows depend only on the seed and on
// the order of the draws.
class Generator {
 public:
  explicit Generator(std::uint32_t seed) : rng_(seed) {}

  // Both bounds are included.
  int Int(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng_); }
  // Chance(30) is true for 30 of the 100 equally likely values 1..100.
  bool Chance(int percent) { return Int(1, 100) <= percent; }
  template <class A>
  std::string Pick(const A& values) {
    // Draws an index from 0 to size − 1. It needs a non-empty array.
    return values[static_cast<std::size_t>(Int(0, static_cast<int>(values.size()) - 1))];
  }

  // Draws are made one statement at a time: the order of evaluation inside one expression is
  // unspecified, and the same seed must give the same rows everywhere.
  std::string Name() {
    std::string name = Pick(kSurnames);
    name += Pick(kSyllables);
    name += Pick(kSyllables);
    return name;
  }
  std::string Mobile() { return Number("010"); }
  std::string Landline() { return Number(Pick(kAreaCodes)); }
  std::string Address() {
    std::string text = Pick(kCities);
    text += " " + Pick(kDongs);
    text += " " + std::to_string(Int(1, 999));
    text += "-" + std::to_string(Int(1, 99));
    return text;
  }
  std::string Zip() {
    std::string zip = std::to_string(Int(100, 999));
    zip += "-" + std::to_string(Int(100, 999));
    return zip;
  }

 private:
  std::string Number(const std::string& prefix) {
    const int exchange = Int(2000, 9999);
    const int line = Int(0, 9999);
    char text[32];
    std::snprintf(text, sizeof text, "%s)%04d-%04d", prefix.c_str(), exchange, line);
    return text;
  }

  std::mt19937 rng_;
};

// `make` runs only when the value is present.
template <class F>
DbValue Maybe(bool present, F make) {
  // Without the value, no draw is made for it. Written as "seller && g.Chance(70)", the Chance
  // draw is also skipped for non-sellers, so each row's number of draws depends on its roles.
  return present ? DbValue(make()) : std::nullopt;
}

}  // namespace

// Builds "INSERT INTO ADDR (OID, USERID, …) VALUES (?, ?, …)" with one placeholder for each of the
// 46 columns. That one statement is prepared once and run for every row.
void FillCustomers(Database& db, const CustomerOptions& options) {
  // A fixed fallback date keeps runs with the same seed identical when no date was given.
  const QDate today = options.today.isValid() ? options.today : QDate(2025, 1, 1);
  std::string sql = "INSERT INTO ADDR (";
  std::string marks;
  for (std::size_t i = 0; i < kColumnCount; ++i) {
    sql += std::string(i ? ", " : "") + kColumns[i];
    marks += i ? ", ?" : "?";
  }
  sql += ") VALUES (" + marks + ")";

  DbTransaction tr = db.StartTransaction();
  // Keys continue after the rows already there, so a second fill never collides.
  const auto existing = db.QueryFirst("SELECT COUNT(*) FROM ADDR", {}, &tr);
  // An absent result counts as an empty table. std::stol throws if the text is not a number.
  const long first = existing ? std::stol(existing->Text("COUNT")) : 0;
  DbStatement insert = db.Prepare(sql, &tr);
  Generator g(options.seed);
  const QDateTime keyBase(today, QTime(9, 0));

  for (long i = first; i < first + options.count; ++i) {
    // About 20% × 50% = 10% of rows draw neither role; they become sellers, so NAME and HPHONE are
    // filled.
    bool seller = g.Chance(80);
    const bool buyer = g.Chance(50);
    const bool tenant = g.Chance(25);
    if (!seller && !buyer) seller = true;  // every customer has a seller or a buyer
    // WDATE lies up to 1095 days before today. EDATE lies between WDATE and today, inclusive: with
    // WDATE 100 days back, it is 0 to 100 days after it.
    const QDate wdate = today.addDays(-g.Int(0, 3 * 365));
    const QDate edate = wdate.addDays(g.Int(0, static_cast<int>(wdate.daysTo(today))));
    // Drawn once because both MEMO and MULGUN use it.
    const std::string mulgun = g.Pick(kMulgun);
    // The total floor count is drawn first, so FLOOR (1..floors) never exceeds TFLOOR.
    const int floors = g.Int(1, 30);

    DbParams row;
    row.reserve(kColumnCount);
    // Splits i into whole millions, added as seconds to 09:00 of today, and a remainder below
    // 1,000,000. For example, i = 1,234,567 gives second 1 and counter 234,567, so the pair
    // differs for every i.
    row.push_back(RowKey(keyBase.addSecs(i / 1000000), static_cast<int>(i % 1000000)));
    row.push_back(g.Pick(kAgents));
    row.push_back(std::to_string(g.Int(0, 3)));
    row.push_back("F");
    row.push_back(g.Chance(30) ? "T" : "F");
    row.push_back(Maybe(seller, [&] { return g.Name(); }));
    row.push_back(Maybe(seller, [&] { return g.Mobile(); }));
    row.push_back(Maybe(seller && g.Chance(70), [&] { return g.Address(); }));
    row.push_back(
        Maybe(seller && g.Chance(40), [&] { return std::to_string(g.Int(1, 20)) + "층"; }));
    row.push_back(Maybe(seller && g.Chance(50), [&] { return g.Zip(); }));
    row.push_back("F");
    row.push_back(Maybe(seller && g.Chance(40), [&] { return g.Landline(); }));
    row.push_back(Maybe(seller && g.Chance(10), [&] { return g.Landline(); }));
    row.push_back(Maybe(seller && g.Chance(10), [&] { return g.Landline(); }));
    row.push_back(Maybe(seller && g.Chance(30), [&] { return g.Pick(kOffices); }));
    row.push_back("님께");
    row.push_back(edate.toString("yyyy-MM-dd").toStdString());
    row.push_back(wdate.toString("yyyy-MM-dd").toStdString());
    row.push_back(Maybe(g.Chance(20), [&] {
      return "전화 상담 " + std::to_string(g.Int(1, 5)) + "회, " + mulgun + " 희망";
    }));
    row.push_back(g.Pick(kGubun1));
    row.push_back(g.Pick(kGubun2));
    row.push_back(mulgun);
    row.push_back(g.Address());
    row.push_back(g.Pick(kStates));
    row.push_back(std::to_string(g.Int(8, 80)));
    // MONEYMM runs from 5,000 to 300,000 in steps of 1,000. MONEYBJ runs from 0 to 50,000 in steps
    // of 500, and MONEYWS from 0 to 300 in steps of 10.
    row.push_back(std::to_string(g.Int(5, 300) * 1000));
    row.push_back(std::to_string(g.Int(0, 100) * 500));
    row.push_back(std::to_string(g.Int(0, 30) * 10));
    row.push_back(std::to_string(g.Int(1, floors)));
    row.push_back(std::to_string(floors));
    row.push_back(g.Chance(10) ? DbValue("VIP") : std::nullopt);
    for (int k = 1; k <= 6; ++k) row.push_back("F");
    row.push_back("T");
    row.push_back(Maybe(buyer, [&] { return g.Name(); }));
    row.push_back(Maybe(buyer, [&] { return g.Mobile(); }));
    row.push_back(Maybe(buyer && g.Chance(30), [&] { return g.Landline(); }));
    row.push_back(Maybe(buyer && g.Chance(5), [&] { return g.Landline(); }));
    row.push_back(Maybe(buyer && g.Chance(20), [&] { return g.Pick(kOffices); }));
    row.push_back(Maybe(tenant, [&] { return g.Name(); }));
    row.push_back(Maybe(tenant, [&] { return g.Mobile(); }));
    row.push_back(Maybe(tenant && g.Chance(30), [&] { return g.Landline(); }));
    insert.Execute(row);
  }
  tr.Commit();
}

// Reads the first count rows in OID order and takes at most one phone from each row. Rows whose
// three phones are all empty give nothing, so fewer than count entries may come back.
std::vector<CustomerPhone> SampleCustomerPhones(Database& db, int count) {
  std::vector<CustomerPhone> phones;
  if (count <= 0) return phones;
  const auto rows =
      db.Query("SELECT FIRST " + std::to_string(count) +
               " NAME, HPHONE, INAME, IHPHONE, RNAME, RHPHONE FROM ADDR ORDER BY OID");
  db.Commit();
  int i = 0;
  for (const auto& r : rows) {
    // Take the parties in turn so that a demo rings all three roles.
    const std::array<CustomerPhone, 3> parties = {
        CustomerPhone{r.Text("HPHONE"), r.Text("NAME"), "매도.임대인"},
        CustomerPhone{r.Text("IHPHONE"), r.Text("INAME"), "매수.임차인"},
        CustomerPhone{r.Text("RHPHONE"), r.Text("RNAME"), "세입자"}};
    for (int k = 0; k < 3; ++k) {
      // Row i starts with party i % 3 and moves on when that phone is empty. Row 0 tries the
      // seller first, and row 1 tries the buyer, then the tenant, then the seller.
      const auto& p = parties[static_cast<std::size_t>((i + k) % 3)];
      if (!p.phone.empty()) {
        phones.push_back(p);
        break;
      }
    }
    ++i;
  }
  return phones;
}

}  // namespace devdb
