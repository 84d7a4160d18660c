#include "common/phone.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct PartsCase {
  const char* text;
  int style;
  AreaCodeSplit rules;
  const char* defaultPrefix;
  const char* expected;
};

constexpr AreaCodeSplit R = AreaCodeSplit::ByLength;
constexpr AreaCodeSplit S = AreaCodeSplit::ByLeadingZero;

TEST(FormatPhoneParts, Cases) {
  const PartsCase cases[] = {
      {"010-1234-5678", 3, R, "", "010)1234-5678"},
      {"011-123-4567", 3, R, "", "011) 123-4567"},
      {"02-1234-5678", 4, R, "", "  02)1234-5678"},
      {"031-123-4567", 4, R, "", " 031) 123-4567"},
      {"031-123-4567", 4, S, "", " 031) 123-4567"},
      {"0505-1234-5678", 4, R, "", "0505)1234-5678"},
      {"1234-5678", 4, R, "", "     1234-5678"},
      {"031121234", 4, R, "", "   0)3112-1234"},
      {"031121234", 4, S, "", " 031)  12-1234"},
      {"123456", 4, R, "", "123456"},
      {"0505-1234-56789", 4, R, "", "0505-1234-56789"},  // 13 digits
      {"010-1234-56789", 3, R, "", "010-1234-56789"},    // 12 digits are too many for style 3
      // Seven digits: the shortest number; no prefix, a three-digit exchange.
      {"123-4567", 4, R, "", "      123-4567"},
      {"123-4567", 3, R, "", "     123-4567"},
      // A rest of six digits not starting with 0 is split 3+3 by ringhub, 2+4 by sheetload.
      {"123-456-1234", 4, R, "", " 123) 456-1234"},
      {"123-456-1234", 4, S, "", "  12)3456-1234"},
      {"050-1234-5678", 4, R, "", " 050)1234-5678"},
      {"12345-6789", 4, S, "", "   1)2345-6789"},
      // "01" takes three digits even when nothing is left for the exchange.
      {"010-1234", 3, R, "", "010)     1234"},
      // Only the first number counts; other characters are skipped.
      {"02-123-4567, 010-1111-2222", 4, R, "", "  02) 123-4567"},
      {"02-123.4567", 4, R, "", "02-123.4567"},
      {"02~1234~5678", 4, R, "", "02~1234~5678"},
      {"(02) 123 4567 집", 4, R, "", "  02) 123-4567"},
      {"홍길동 123", 4, R, "", "홍길동 123"},
      // The default prefix fills a missing prefix only.
      {"123-4567", 4, S, "031", " 031) 123-4567"},
      {"02-123-4567", 4, S, "031", "  02) 123-4567"},
      {"1234-5678", 3, S, "0505", "0505)1234-5678"},
  };
  for (const PartsCase& c : cases) {
    EXPECT_EQ(FormatPhoneParts(c.text, c.style, c.defaultPrefix, c.rules), c.expected)
        << "text '" << c.text << "' style " << c.style << (c.rules == S ? " sheetload" : " ringhub")
        << " default '" << c.defaultPrefix << "'";
  }
}

TEST(FormatPhoneNumber, Cases) {
  struct Case {
    const char* text;
    int flag;
    const char* expected;
  };
  const Case cases[] = {
      {"", 0, "000)0000-0000"},
      {" \t ", 1, "000)0000-0000"},
      {"12345", 0, "12345"},
      {" 12345 ", 0, "12345"},
      {"홍길동", 0, "홍길동"},  // six bytes in CP949: too short to be a number
      {"21234567", 0, "02) 123-4567"},
      {"21234567", 1, "2123-4567"},
      {" 02-1234-5678 ", 1, "02)1234-5678"},
      {"1012345678", 0, "010)1234-5678"},
      {"01012345678", 0, "010)1234-5678"},
      {"0312345678", 0, "031) 234-5678"},
      {"123456", 0, "123456"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatPhoneNumber(c.text, c.flag), c.expected)
        << "text '" << c.text << "' flag " << c.flag;
  }
}

TEST(ExtractPhoneNumber, Cases) {
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"010-1234-5678, 02-111-2222", "010)1234-5678"},
      {"02-123-4567  remark 99", "  02) 123-4567"},
      {"02  123  4567", "  02) 123-4567"},  // double blanks before the 10th character
      // Positions count CP949 bytes: the double blank is the 8th/9th byte.
      {"가나 02  1234567", "  02) 123-4567"},
      {"1234567890123456789", "123456789012345"},  // 15 digits at most, then too long
      {"tel 010 9876 5432 (home)", "010)9876-5432"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExtractPhoneNumber(c.text), c.expected) << "text '" << c.text << "'";
  }
}

TEST(DigitsOnly, Cases) {
  const std::string many(130, '7');
  EXPECT_EQ(DigitsOnly("02-123-4567", 0), "021234567");
  EXPECT_EQ(DigitsOnly("02-123-4567", -3), "021234567");
  EXPECT_EQ(DigitsOnly("02-123-4567", 5), "0212");
  EXPECT_EQ(DigitsOnly("02-123-4567", 50), "021234567");
  EXPECT_EQ(DigitsOnly("가1234", 3), "1");  // 가 takes two characters
  EXPECT_EQ(DigitsOnly(many, 0), std::string(126, '7'));
  EXPECT_EQ(DigitsOnly(many, 200), std::string(126, '7'));
  EXPECT_EQ(DigitsOnly("", 0), "");
}

}  // namespace
