#include "sheetload/core/fieldrules.h"

#include <gtest/gtest.h>

#include "sheetload/core/fieldmapping.h"

namespace {

const QDate kToday(2026, 12, 13);

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(FieldRules, NormalizeDate) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"2008.06.15", "2008-06-15"},
      {"2008. 6. 15.", "2008-06-15"},
      {"2008-06-15", "2008-06-15"},
      {"08/06/15", "2008-06-15"},
      {"80-1-2", "1980-01-02"},
      {"75-1-2", "2075-01-02"},
      {"20080615", "2008-06-15"},
      {"6/15", "2026-06-15"},
      {"2008-06-15 10:30:00", "2008-06-15"},
      {"2008-02-30", ""},
      {"abc", ""},
      {"", ""},
      {"12345", ""},
      {"2008-13-01", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(NormalizeDate(c.in, kToday), c.out) << c.in;
}

// Prices and areas as offices type them: a number and nothing else is read whole, grouping
// commas and all; anything more (a unit, a remark, a second number) is no number at all, so
// that no part of it is written as if it were the figure.
TEST(FieldRules, NumberFromText) {
  const struct {
    const char* in;
    const char* out;  // nullptr: not a number
  } cases[] = {
      {"1,500", "1500"},
      {"12,345,678", "12345678"},
      {"1,500.25", "1500.25"},
      {" 35000 ", "35000"},
      {"-3", "-3"},
      {"+7", "7"},
      {"007", "7"},
      {"3.50", "3.5"},
      {"3.0", "3"},
      {".5", "0.5"},
      {"5.", "5"},
      {"-0", "0"},
      {"", "0"},  // an empty cell
      {"1.5E+08", "150000000"},
      {"2.5e-1", "0.25"},
      {"35,000만원", nullptr},
      {"3억 5천", nullptr},
      {"1.5억", nullptr},
      {"약 2억", nullptr},
      {"12층", nullptr},
      {"1 500", nullptr},
      {"1,50", nullptr},  // a decimal comma, or a slip: either way not a grouping
      {"1,5000", nullptr},
      {",500", nullptr},
      {"1,500,", nullptr},
      {"1.2.3", nullptr},
      {".", nullptr},
      {"-", nullptr},
      {"2.5e", nullptr},
      {"1e400", nullptr},  // no double holds it
      {"0x10", nullptr},
      {"abc", nullptr},
  };
  for (const auto& c : cases) {
    const std::optional<std::string> number = NumberFromText(c.in);
    if (c.out)
      EXPECT_EQ(number, std::optional<std::string>(c.out)) << c.in;
    else
      EXPECT_EQ(number, std::nullopt) << c.in << " gave " << number.value_or("");
  }
  EXPECT_EQ(NumberFromText(Repeat("9", 400)), std::nullopt);
  EXPECT_TRUE(HasFraction("1.5"));
  EXPECT_FALSE(HasFraction("15"));
}

TEST(FieldRules, CutToBytesNeverSplitsACharacter) {
  EXPECT_EQ(CutToBytes("가나다라", 5), "가나");
  EXPECT_EQ(CutToBytes("가나다라", 6), "가나다");
  EXPECT_EQ(CutToBytes("abcdef", 4), "abcd");
  EXPECT_EQ(CutToBytes("  ab  ", 10), "ab");
  // A field of size 20 allows 2 * 20 - 2 = 38 bytes; 37 when byte 38 starts a character.
  EXPECT_EQ(Cp949Size(CutToBytes(Repeat("a", 50), 38)), 38u);
  EXPECT_EQ(Cp949Size(CutToBytes("a" + Repeat("가", 25), 38)), 37u);
}

TEST(FieldRules, SplitAddressAndCutAtWord) {
  // 55 bytes, the last blank within the first 40 at position 30.
  const std::string head = Repeat("가", 14) + "a";  // 29 bytes
  const std::string tail = Repeat("b", 25);
  std::string addr1 = head + " " + tail;
  std::string addr2 = "101호";
  SplitAddress(addr1, addr2, 40);
  EXPECT_EQ(addr1, head);
  EXPECT_EQ(addr2, tail + " 101호");

  addr1 = head + " " + tail;
  addr2.clear();
  SplitAddress(addr1, addr2, 40);
  EXPECT_EQ(addr2, tail);

  // No blank within the first 40 bytes: cut there, never inside a character, rest to ADDR2.
  addr1 = "a" + Repeat("가", 30);
  addr2 = "2층";
  SplitAddress(addr1, addr2, 40);
  EXPECT_EQ(addr1, "a" + Repeat("가", 19));
  EXPECT_EQ(addr2, Repeat("가", 11) + " 2층");

  std::string longAddr2 = Repeat("x", 30) + " " + Repeat("y", 8) + " " + Repeat("z", 10);
  CutAtWord(longAddr2, 40);
  EXPECT_EQ(longAddr2, Repeat("x", 30) + " " + Repeat("y", 8));
  std::string noBlank = Repeat("x", 50);
  CutAtWord(noBlank, 40);
  EXPECT_EQ(noBlank, Repeat("x", 50));
}

TEST(FieldRules, ZipJuminAndPhones) {
  EXPECT_EQ(FormatZip("123456"), "123-456");
  EXPECT_EQ(FormatZip("12345"), "12345");
  EXPECT_EQ(FormatJumin("8001011234567"), "800101-1234567");
  EXPECT_EQ(FormatJumin("800101-1234567"), "800101-1234567");

  const struct {
    const char* in;
    int style;
    const char* area;
    const char* out;
  } phones[] = {
      {"1012345678", 3, "", "010)1234-5678"},  // a number cell that lost its zero
      {"01012345678", 3, "", "010)1234-5678"},
      {"010-1234-5678", 3, "", "010)1234-5678"},
      {"212345678", 4, "", "  02)1234-5678"},  // 02-1234-5678 as a number
      {"311234567", 4, "", " 031) 123-4567"},
      {"12345678", 4, "02", "  02)1234-5678"},  // no prefix: the default area code
      {"1234567", 4, "031", " 031) 123-4567"},
      {"21234567", 4, "", "     2123-4567"},   // eight digits may be a local number: kept
      {"031121234", 4, "", " 031)  12-1234"},  // the importer's split of a rest starting "0"
      {"123456", 4, "02", "123456"},
  };
  for (const auto& p : phones) EXPECT_EQ(FormatSheetPhone(p.in, p.style, p.area), p.out) << p.in;
}

TEST(Mapping, PickedSizesAreSignedBytesAndHeadersMapInOneStep) {
  SheetGrid grid;
  grid.Reset(3, 3);
  ColumnMapping mapping;
  PickField(grid, mapping, 2, {"MEMO", "메모", 200, "C"});
  PickField(grid, mapping, 3, {"NAME", "매도인 성명", 20, "C"});
  EXPECT_EQ(grid.Mapping(2), "MEMO");
  EXPECT_EQ(mapping.Size(2), -56);
  EXPECT_EQ(mapping.Size(3), 20);
  PickField(grid, mapping, 3, NoTargetEntry());
  EXPECT_EQ(grid.Mapping(3), "...");
  EXPECT_EQ(mapping.Type(3), "No");

  grid.SetCell(1, 1, "SELEC");
  grid.SetCell(1, 2, "NAME");
  grid.SetCell(1, 3, "HPHONE");
  grid.SetCell(2, 2, "홍길동");
  ASSERT_TRUE(LooksExported(grid));
  ApplyExportedHeader(grid);
  EXPECT_EQ(grid.Mapping(1), "SELEC");
  EXPECT_EQ(grid.Mapping(3), "HPHONE");
  EXPECT_EQ(grid.Cell(1, 2), "");
  EXPECT_EQ(grid.Cell(2, 2), "홍길동");
  EXPECT_EQ(mapping.Size(2), -56);  // sizes are left alone
  EXPECT_TRUE(HasNameColumn(grid));

  EXPECT_EQ(ColumnFromLetters("A"), 1);
  EXPECT_EQ(ColumnFromLetters("cv"), 100);
  EXPECT_EQ(ColumnFromLetters("A1"), 0);
  EXPECT_EQ(ColumnLetters(27), "AA");
}

}  // namespace
