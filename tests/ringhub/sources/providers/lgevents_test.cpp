/*
 * Checks the LG event text helpers. ExtractEventValue returns the value after a key in
 * "KEY:value|KEY:value" text, and SplitFields cuts a string at a separator into a fixed array of
 * strings. Each Parse function fills its own group of fields in a shared LgEventFields from one
 * event's text. The cases show that the key is matched upper-cased, with or without its own colon,
 * as a plain substring. A key found inside a longer key that comes first therefore wins, and every
 * value is cut to its field's width.
 */
#include "ringhub/sources/lgevents.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One lookup: the event text, the key exactly as passed, and the value expected back.
struct ExtractCase {
  const char* text;
  const char* key;
  std::string expected;
};

class ExtractEventValueTest : public ::testing::TestWithParam<ExtractCase> {};

// Each case expects the value after the first place the key occurs, up to the next "|" or the end
// of the text.
TEST_P(ExtractEventValueTest, FindsTheFirstOccurrence) {
  const ExtractCase& c = GetParam();
  EXPECT_EQ(ExtractEventValue(c.text, c.key), c.expected) << c.text << " / " << c.key;
}

// RECHANNEL:x comes before CHANNEL:y, so the key CHANNEL: matches inside it and gives x; INEXTEN
// and SRCUNIQUEID do the same for their keys. An empty value before "|" gives an empty string, and
// a colon inside a value is kept.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExtractEventValueTest,
    ::testing::Values(ExtractCase{"STATUS:1|EXTEN:2001", "status", "1"},
                      ExtractCase{"STATUS:1|EXTEN:2001", "exten",
                                  "2001"},  // the last item needs no "|"
                      ExtractCase{"STATUS:1|EXTEN:2001", "domain", ""},
                      ExtractCase{"status:1", "status", ""},  // the text is not upper-cased
                      ExtractCase{"RECHANNEL:x|CHANNEL:y", "CHANNEL:", "x"},
                      ExtractCase{"SRCUNIQUEID:s|UNIQUEID:u", "UNIQUEID:", "s"},
                      ExtractCase{"INEXTEN:100|EXTEN:200", "exten", "100"},
                      ExtractCase{"ACT:START|", "ACT:", "START"},
                      ExtractCase{"ACT:|RES:OK", "ACT:", ""},
                      ExtractCase{"ACT:|RES:OK", "RES:", "OK"},
                      ExtractCase{"CHANNEL1:SIP/1-a", "CHANNEL1:", "SIP/1-a"},
                      ExtractCase{"MSG:a:b|X:1", "msg", "a:b"}));

// The limit falls between 249 and 250 bytes: 249 bytes come back whole even with a field after
// them, while 250 give the marker text, not a shortened value.
TEST(ExtractEventValue, ValuesOf250BytesOrMoreAreTooBig) {
  EXPECT_EQ(ExtractEventValue("RES:" + std::string(249, 'v') + "|CMD:X", "RES:"),
            std::string(249, 'v'));
  EXPECT_EQ(ExtractEventValue("RES:" + std::string(250, 'v'), "RES:"), "TOO BIG SIZE VALUE");
}

// Slots not reached keep their old contents, so a caller sees stale strings unless it clears the
// array first.
TEST(SplitFields, SplitsIntoAtMostCountParts) {
  std::array<std::string, 3> parts{"old0", "old1", "old2"};
  // Four pieces into three slots: d is dropped, not joined to c.
  SplitFields("a,b,c,d", parts.data(), 3, ',');
  EXPECT_EQ(parts, (std::array<std::string, 3>{"a", "b", "c"}));

  parts = {"old0", "old1", "old2"};
  SplitFields("a", parts.data(), 3, ',');
  EXPECT_EQ(parts, (std::array<std::string, 3>{"a", "old1", "old2"}));

  parts = {"old0", "old1", "old2"};
  // An empty input still writes one empty piece into the first slot.
  SplitFields("", parts.data(), 3, ',');
  EXPECT_EQ(parts, (std::array<std::string, 3>{"", "old1", "old2"}));

  // A piece before a separator is cut to 59 bytes; a last piece of 60 or more is not taken.
  parts = {"old0", "old1", "old2"};
  // The second slot ends up empty rather than keeping old1, and the third slot is never reached.
  SplitFields(std::string(70, 'x') + "," + std::string(60, 'y'), parts.data(), 3, ',');
  EXPECT_EQ(parts, (std::array<std::string, 3>{std::string(59, 'x'), "", "old2"}));
}

// MSG is further split at commas into the three msgParts.
TEST(LgParsers, FillTheirGroupCutToWidth) {
  LgEventFields f;
  ParseLoginResult(f, "STATUS:-2|EXTEN:2001|CALLERID:0701234567|DOMAIN:d.uplus|MSG:pw,wrong,try");
  EXPECT_EQ(f.status, "-2");
  EXPECT_EQ(f.exten, "2001");
  EXPECT_EQ(f.loginCallerId, "0701234567");
  EXPECT_EQ(f.domain, "d.uplus");
  EXPECT_EQ(f.msgParts, (std::array<std::string, 3>{"pw", "wrong", "try"}));

  ParseRingEvent(
      f,
      "ISDIAL:0|CHANNEL:SIP/2001-01|UNIQUEID:17.1|RECHANNEL:SIP/tr-02|INEXTEN:0701234567|"
      "AGENT:07012342001|ATXFER:|CALLERID:0212345678");
  EXPECT_EQ(f.isDial, "0");
  EXPECT_EQ(f.channel, "SIP/2001-01");
  EXPECT_EQ(f.uniqueId, "17.1");
  EXPECT_EQ(f.reChannel, "SIP/tr-02");
  EXPECT_EQ(f.inExten, "0701234567");
  EXPECT_EQ(f.agent, "07012342001");
  EXPECT_EQ(f.ringCallerId, "0212345678");

  // Each field keeps width - 1 bytes; a second event overwrites absent keys with nothing.
  ParseRingEvent(f, "CALLERID:" + std::string(30, '9') + "|CHANNEL:" + std::string(60, 'c'));
  // 30 nines come back as 21, so the ring caller field is 22 wide; 60 channel bytes keep 41, so
  // the channel field is 42 wide.
  EXPECT_EQ(f.ringCallerId, std::string(21, '9'));
  EXPECT_EQ(f.channel, std::string(41, 'c'));
  EXPECT_EQ(f.uniqueId, "");

  ParseChannelList(f,
                   "CHANNEL1:A|CHANNEL2:B|UNIQUEID1:u1|UNIQUEID2:u2|CALLER1ID:2001|CALLER2ID:"
                   "0212345678|INEXTEN:07");
  EXPECT_EQ(f.channel1, "A");
  EXPECT_EQ(f.channel2, "B");
  EXPECT_EQ(f.uniqueId2, "u2");
  EXPECT_EQ(f.caller2Id, "0212345678");
  EXPECT_EQ(f.listInExten, "07");

  ParseChannelOut(f, "SRCUNIQUEID:s1|CHANNEL:A|RECHANNEL:B|UNIQUEID:u1|HCAUSE:16");
  EXPECT_EQ(f.outChannel, "A");
  EXPECT_EQ(f.outReChannel, "B");
  EXPECT_EQ(f.outUniqueId, "s1");  // found inside SRCUNIQUEID, which comes first
  EXPECT_EQ(f.hCause, "16");

  // A 260-byte RES is over the 250-byte limit, so the field gets the marker text, not the value
  // cut to width.
  ParseCommandResult(f, "CMD:MONITOR|ACT:START|RES:" + std::string(260, 'r'));
  EXPECT_EQ(f.cmd, "MONITOR");
  EXPECT_EQ(f.act, "START");
  EXPECT_EQ(f.res, "TOO BIG SIZE VALUE");
}

}  // namespace
