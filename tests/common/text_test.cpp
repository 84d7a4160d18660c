/*
 * Checks DecodeUtf8At against a table of byte strings, each with a start offset and the expected
 * length and code point. It then writes boundary code points with AppendUtf8 and reads them back.
 * A length of 0 means no sequence starts at that offset.
 */
#include "common/text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Text, DecodeUtf8AtReadsOneSequenceOrNone) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t at;
    std::size_t length;  // 0: no sequence starts there
    unsigned codePoint;
  };
  const Case cases[] = {
      {"ASCII", "ab", 1, 1, 'b'},
      {"two bytes", "\xC3\xA9", 0, 2, 0xE9},
      {"three bytes (가)", "x\xEA\xB0\x80y", 1, 3, 0xAC00},
      {"four bytes", "\xF0\x9F\x98\x80", 0, 4, 0x1F600},
      {"lowest two-byte lead", "\xC2\x80", 0, 2, 0x80},
      {"highest code point", "\xF4\x8F\xBF\xBF", 0, 4, 0x10FFFF},
      // Left to the caller: a surrogate and a code point past U+10FFFF are decoded.
      {"surrogate", "\xED\xA0\x80", 0, 3, 0xD800},
      {"past U+10FFFF", "\xF4\x90\x80\x80", 0, 4, 0x110000},
      {"continuation byte alone", "\x80", 0, 0, 0},
      {"overlong lead C0", "\xC0\xAF", 0, 0, 0},
      {"lead past F4", "\xF5\x80\x80\x80", 0, 0, 0},
      {"overlong three bytes", "\xE0\x9F\xBF", 0, 0, 0},
      {"overlong four bytes", "\xF0\x8F\xBF\xBF", 0, 0, 0},
      {"cut off at the end", "a\xEA\xB0", 1, 0, 0},
      {"ASCII where a continuation belongs", "\xEA\x41\x80", 0, 0, 0},
  };
  for (const Case& c : cases) {
    const Utf8Sequence s = DecodeUtf8At(c.text, c.at);
    EXPECT_EQ(s.length, c.length) << c.name;
    // At a rejected position only the length is compared; the code point is not checked.
    if (c.length != 0) {
      EXPECT_EQ(s.codePoint, c.codePoint) << c.name;
    }
  }
}

TEST(Text, DecodeUtf8AtReadsBackWhatAppendUtf8Wrote) {
  // Each value is the lowest or highest code point of an encoding length, from 1 to 4 bytes: 0 and
  // 0x7F, 0x80 and 0x7FF, 0x800 and 0xFFFF, 0x10000 and 0x10FFFF. Both ends of every length are
  // therefore round-tripped.
  for (const unsigned cp : {0x0u, 0x7Fu, 0x80u, 0x7FFu, 0x800u, 0xFFFFu, 0x10000u, 0x10FFFFu}) {
    std::string bytes;
    AppendUtf8(bytes, cp);
    const Utf8Sequence s = DecodeUtf8At(bytes, 0);
    // The decoded length must equal everything AppendUtf8 wrote, so one code point yields exactly
    // one sequence.
    EXPECT_EQ(s.length, bytes.size()) << cp;
    EXPECT_EQ(s.codePoint, cp) << cp;
  }
}

}  // namespace
