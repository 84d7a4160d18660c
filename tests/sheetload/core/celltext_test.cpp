// The rules that turn a cell's value into its grid text, where files alone would not reach
// every edge.

#include "sheetload/core/celltext.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CellText, FormatCodesThatMakeANumberADate) {
  struct Case {
    const char* code;
    DateKind kind;
  };
  const Case cases[] = {
      {"yyyy-mm-dd", DateKind::Date},
      {"yyyy\"년\" mm\"월\" dd\"일\"", DateKind::Date},
      {"[$-412]yyyy-mm-dd", DateKind::Date},
      {"mmm", DateKind::Date},  // a lone m is the month
      {"m/d/yy h:mm", DateKind::DateTime},
      {"h:mm AM/PM", DateKind::Time},
      {"mm:ss", DateKind::Time},  // m beside s is minutes
      {"[h]:mm:ss", DateKind::Time},
      {"General", DateKind::None},
      {"0.00E+00", DateKind::None},
      {"[Red]#,##0;[Blue]-#,##0", DateKind::None},
      {"000-0000-0000", DateKind::None},
      {"0%", DateKind::None},
      {"\"day\" 0", DateKind::None},  // letters in quotes are text
      {"0 \\d", DateKind::None},      // an escaped letter too
  };
  for (const Case& c : cases) EXPECT_EQ(FormatCodeDateKind(c.code), c.kind) << c.code;
  EXPECT_EQ(BuiltinFormatDateKind(14), DateKind::Date);
  EXPECT_EQ(BuiltinFormatDateKind(22), DateKind::DateTime);
  EXPECT_EQ(BuiltinFormatDateKind(20), DateKind::Time);
  EXPECT_EQ(BuiltinFormatDateKind(9), DateKind::None);
}

TEST(CellText, NumbersAndDateSerials) {
  EXPECT_EQ(NumberText(1012345678), "1012345678");
  EXPECT_EQ(NumberText(-0.0), "0");
  EXPECT_EQ(NumberText(0.1 + 0.2), "0.30000000000000004");  // shortest that reads back the same
  EXPECT_EQ(NumberText(123456789012345.0), "123456789012345");
  EXPECT_EQ(NumberText(1e15), "1e+15");

  EXPECT_EQ(DateSerialText(1, DateKind::Date, false), "1900-01-01");
  EXPECT_EQ(DateSerialText(60, DateKind::Date, false), "1900-02-29");  // the 1900 system's own day
  EXPECT_EQ(DateSerialText(61, DateKind::Date, false), "1900-03-01");
  EXPECT_EQ(DateSerialText(45293.75, DateKind::Date, false), "2024-01-02");
  EXPECT_EQ(DateSerialText(45293.99999999, DateKind::DateTime, false), "2024-01-03 00:00:00");
  EXPECT_EQ(DateSerialText(0.5, DateKind::Time, false), "12:00:00");
  EXPECT_EQ(DateSerialText(0, DateKind::Date, true), "1904-01-01");
  EXPECT_EQ(DateSerialText(-1, DateKind::Date, false), "-1");  // no calendar day
  EXPECT_EQ(DateSerialText(45293, DateKind::None, false), "45293");
}

TEST(CellText, XlsxEscapes) {
  EXPECT_EQ(DecodeXlsxEscapes("a_x000D__x000a_b"), "a\r\nb");
  EXPECT_EQ(DecodeXlsxEscapes("_x005F_x000D_"), "_x000D_");  // how a literal "_x000D_" is kept
  EXPECT_EQ(DecodeXlsxEscapes("_x005f_"), "_");
  EXPECT_EQ(DecodeXlsxEscapes("_xD83D__xDE00_"), "\xF0\x9F\x98\x80");
  EXPECT_EQ(DecodeXlsxEscapes("_x00G0_ and _x12_"), "_x00G0_ and _x12_");
}

TEST(CellText, LineRuleAppliesBelow2040Cp949Bytes) {
  std::string below;
  for (int i = 0; i < 1018; ++i) below += "가";  // 2036 bytes
  std::string at = below + "ab";                 // 2038 bytes, 2040 with CR LF

  EXPECT_EQ(FinishCellText(below + "\r\n"), below);
  EXPECT_EQ(FinishCellText(at + "\r\n"), at + "\r\n");
  EXPECT_EQ(FinishCellText("a\r\nb \t\r\n"), "a  b");
  EXPECT_EQ(FinishCellText("  lead\tin"), "  lead\tin");
  // Characters beyond CP949 stay (the conversion reports them); bytes that are no character go.
  EXPECT_EQ(FinishCellText("똠\xF0\x9F\x98\x80"), "똠\xF0\x9F\x98\x80");
  EXPECT_EQ(FinishCellText("a\xFF\xC3"
                           "b\xED\xA0\x80"),
            "a??b?");
  std::string text = "José 똠\xF0\x9F\x98\x80";
  EXPECT_TRUE(MakeCp949Only(text));
  EXPECT_EQ(text, "Jos? 똠?");
  EXPECT_FALSE(MakeCp949Only(text));
}

}  // namespace
