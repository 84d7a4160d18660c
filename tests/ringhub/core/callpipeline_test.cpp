/*
 * Tests the pure functions that turn a call packet into record fields. These cover when a caller
 * number is usable, how it is shown with area-code punctuation, how a fresh record takes its key
 * and times, which packet fields are copied as text, and the exact byte layout of a generated ring
 * packet.
 */
#include "ringhub/core/callpipeline.h"

#include <gtest/gtest.h>

#include "common/codepage.h"

namespace {

// Builds a blank packet with '1' and the letter 'I', then writes only the caller number field.
CallPacket IncomingCall(std::string_view number) {
  CallPacket packet = CallPacket::Blank('1', 'I');
  PutText(packet, packet::kNumberOffset, packet::kNumberLength, number);
  return packet;
}

// Digits are counted rather than characters: "1-2-3" has three digits and passes, while "P12" and
// "1 2" have two and fail.
TEST(CallPipelineTest, CallerNumberNeedsMoreThanTwoDigits) {
  struct Case {
    const char* field;
    bool usable;
  };
  const Case cases[] = {
      {"12", false}, {"P", false},         {"", false},    {"1 2", false},
      {"123", true}, {"0212345678", true}, {"P12", false}, {"1-2-3", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(HasCallerNumber(IncomingCall(c.field)), c.usable) << c.field;

  // All 18 bytes of the field count, the last one included.
  CallPacket packet = IncomingCall("");
  // The last three bytes of the 18-byte number field, positions 15 to 17, are enough on their own.
  PutText(packet, packet::kNumberOffset + 15, 3, "123");
  EXPECT_TRUE(HasCallerNumber(packet));
}

TEST(CallPipelineTest, CallerDisplayNumber) {
  struct Case {
    const char* field;
    const char* shown;
  };
  const Case cases[] = {
      {"0212345678", "02)1234-5678"},
      {"212345678", "02)1234-5678"},  // a missing leading zero is completed
      {"01012345678", "010)1234-5678"},
      {"0311234567", "031) 123-4567"},  // inner blanks of the field widths stay
      {"12345", "12345"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CallerDisplayNumber(IncomingCall(c.field)), c.shown) << c.field;
}

TEST(CallPipelineTest, NewRecordTakesKeyAndTimesFromTheCall) {
  // Each call to Next advances the counter, so after 42 draws the record gets suffix 000042 under
  // the yyMMdd:hhmmss prefix of the call time.
  RowKeyCounter counter(10000);
  const QDateTime t(QDate(2025, 12, 15), QTime(14, 23, 55));
  CallRecord record;
  // A value left over from earlier use must not survive: NewCallRecord resets the fields it does
  // not set.
  record.DOC = "left over";
  for (int i = 0; i < 42; ++i) (void)counter.Next(t);
  NewCallRecord(record, "수신", t, counter);
  EXPECT_EQ(record.OID, "251215:142355:000042");
  EXPECT_EQ(record.USERID, "ringhub");
  EXPECT_EQ(record.SUBAL, "수신");
  EXPECT_EQ(record.NAME, "미확인");
  EXPECT_EQ(record.CSTIME, "2025-12-15 14:23:55");
  EXPECT_EQ(record.CETIME, record.CSTIME);
  EXPECT_TRUE(record.DOC.empty());
  EXPECT_TRUE(record.RSTIME.empty());
  EXPECT_EQ(record.CTIMES, 0);
  EXPECT_EQ(record.RFSIZE, 0);
}

TEST(CallPipelineTest, RecordTakesThePacketsFieldsAsText) {
  CallPacket packet = IncomingCall("0212345678");
  PutText(packet, packet::kCallerOffset, packet::kCallerLength, cp949::FromUtf8("홍길동"));
  PutText(packet, packet::kCalleeOffset, packet::kCalleeLength, "070)1234-5678");
  PutText(packet, packet::kCallerSidOffset, packet::kCallerSidLength, "sid-1");
  PutText(packet, packet::kTrunkOffset, packet::kTrunkLength, "0311234567");
  CallRecord record;
  FillRecordFromPacket(record, packet);
  EXPECT_EQ(record.CALLER, "홍길동");
  EXPECT_EQ(record.CALLEE, "070)1234-5678");
  EXPECT_EQ(record.CALLERSID, "sid-1");
  EXPECT_EQ(record.CALLEESID, "");
  EXPECT_EQ(record.TELNO, "02)1234-5678");
  // The trunk keeps the blanks of its field widths.
  EXPECT_EQ(record.TRUNKNUM, " 031) 123-4567");
}

// Layout: STX at 0, '1' at 1, the letter at 2, the MMddhhmm time at 3 to 10, the 18-byte number at
// 11 to 28, 513 blanks at 29 to 541, and ETX at 542. That makes 543 bytes.
TEST(CallPipelineTest, RingPacketLooksLikeTheBoxsIncomingCall) {
  const QDateTime t(QDate(2025, 3, 7), QTime(9, 5, 0));
  const CallPacket packet = MakeRingPacket("0212345678", t);
  EXPECT_EQ(packet.bytes[0], kStx);
  EXPECT_EQ(packet.bytes[1], '1');
  EXPECT_EQ(packet.Letter(), 'I');
  // March 7 at 09:05 gives "03070905".
  EXPECT_EQ(std::string(packet.data() + 3, 8), "03070905");
  EXPECT_EQ(std::string(packet.data() + 11, 18), "0212345678        ");
  EXPECT_EQ(std::string(packet.data() + 29, 513), std::string(513, ' '));
  EXPECT_EQ(packet.bytes[542], kEtx);

  // A number longer than its field is cut, never spilled into the next one.
  const CallPacket longer = MakeRingPacket(std::string(30, '9'), t);
  // Thirty nines are cut to the 18 that fit, and byte 29 stays blank.
  EXPECT_EQ(std::string(longer.data() + 11, 18), std::string(18, '9'));
  EXPECT_EQ(longer.bytes[29], ' ');
}

}  // namespace
