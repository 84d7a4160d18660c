#pragma once
// The customer list the sheetload benchmarks import: ten columns of realistic Korean customer
// data, a sink that keeps quiet, and the development schema in a fresh database.

#include <cstdio>
#include <string>
#include <vector>

#include "common/db/database.h"
#include "sheetload/core/conversion.h"
#include "sheetload/core/sheetgrid.h"
#include "tools/devdb/devdb.h"

inline const std::vector<std::string> kCustomerColumns = {
    "NAME", "HPHONE", "TEL1", "ADDR1", "ADDR2", "ZIP", "EMAIL", "MONEYMM", "WDATE", "MEMO"};

inline SheetGrid MakeCustomerSheet(int rows) {
  const char* family[] = {"김", "이", "박", "최", "정", "강", "조", "윤"};
  const char* streets[] = {"서울특별시 강남구 테헤란로 152 강남파이낸스센터",
                           "경기도 성남시 분당구 정자일로 95",
                           "부산광역시 해운대구 센텀중앙로 79 센텀사이언스파크 12층"};
  SheetGrid grid;
  grid.Reset(rows, static_cast<int>(kCustomerColumns.size()));
  for (std::size_t c = 0; c < kCustomerColumns.size(); ++c)
    grid.SetMapping(static_cast<int>(c) + 1, kCustomerColumns[c]);
  for (int r = 1; r <= rows; ++r) {
    grid.SetCell(r, 1, std::string(family[r % 8]) + "고객" + std::to_string(r));
    grid.SetCell(r, 2, "10" + std::to_string(10000000 + r));
    grid.SetCell(r, 3,
                 "02-" + std::to_string(300 + r % 600) + "-" + std::to_string(1000 + r % 9000));
    grid.SetCell(r, 4, streets[r % 3]);
    grid.SetCell(r, 5,
                 std::to_string(100 + r % 20) + "동 " + std::to_string(101 + r % 1500) + "호");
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
  void ShowMessage(const std::string& text) override {
    std::fprintf(stderr, "  message: %s\n", text.c_str());
  }
  bool Progress(int, int) override { return true; }
};

// The development schema in a new database with forced writes on, as Firebird creates databases
// by default and as the office's database runs: a commit then waits for the disk.
inline void CreateSchemaDatabase(Database& db, const DbConnectParams& params) {
  db.Create(params, 8192, true);
  devdb::LoadSchema(db);
}
