#include "common/codepage.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// "똠" lies outside the basic Korean set: its second byte is the letter 'c'.
const std::string kKoreanUtf8 = "똠 홍길동 02)123-4567";
const std::string kKoreanCp949 = "\x8c\x63 \xc8\xab\xb1\xe6\xb5\xbf 02)123-4567";

TEST(CodePage, KoreanRoundTrip) {
  EXPECT_EQ(cp949::FromUtf8(kKoreanUtf8), kKoreanCp949);
  EXPECT_EQ(cp949::ToUtf8(kKoreanCp949), kKoreanUtf8);
}

TEST(CodePage, UnconvertibleInputIsReplacedAndTheRestKept) {
  // An emoji has no CP949 form; a stray continuation byte is no UTF-8 at all.
  EXPECT_EQ(cp949::FromUtf8("a\xF0\x9F\x98\x80"
                            "b\x80"
                            "가"),
            "a?b?\xb0\xa1");
  // 0xFF is never a CP949 byte; a lead byte at the very end has lost its second byte.
  EXPECT_EQ(cp949::ToUtf8("a\xff"
                          "b\xb0"),
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD");
  EXPECT_EQ(cp949::ToUtf8(""), "");
  EXPECT_EQ(cp949::FromUtf8(""), "");
}

TEST(CodePage, TruncateNeverSplitsADoubleByteCharacter) {
  const std::string text =
      "a\xb0\xa1\xb3\xaa"
      "b";  // a 가 나 b
  struct Case {
    std::size_t max;
    std::string expected;
  };
  const Case cases[] = {{0, ""},          {1, "a"},         {2, "a"},
                        {3, "a\xb0\xa1"}, {4, "a\xb0\xa1"}, {5, "a\xb0\xa1\xb3\xaa"},
                        {6, text},        {60, text}};
  for (const Case& c : cases) {
    EXPECT_EQ(cp949::Truncate(text, c.max), c.expected) << "max " << c.max;
  }
  EXPECT_EQ(cp949::Truncate("\x8c\x63\x8c\x63", 3), "\x8c\x63");
}

TEST(CodePage, TruncateUtf8CountsCp949Bytes) {
  EXPECT_EQ(cp949::TruncateUtf8("가나다", 5), "가나");
  EXPECT_EQ(cp949::TruncateUtf8("ab가", 3), "ab");
  EXPECT_EQ(cp949::TruncateUtf8("ab가", 4), "ab가");
  // Characters without a CP949 form count as the one '?' they become.
  EXPECT_EQ(cp949::TruncateUtf8("\xF0\x9F\x98\x80"
                                "가",
                                3),
            "\xF0\x9F\x98\x80"
            "가");
}

TEST(CodePage, ThreadsConvertIndependently) {
  std::vector<std::thread> threads;
  std::vector<int> failures(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&failures, t] {
      for (int i = 0; i < 2000; ++i) {
        if (cp949::ToUtf8(cp949::FromUtf8(kKoreanUtf8)) != kKoreanUtf8) ++failures[t];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures, std::vector<int>(4, 0));
}

}  // namespace
