#include "ringhub/core/calljournal.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QTemporaryDir>

#include "ringhub/core/callpipeline.h"

namespace {

const QDateTime kTime(QDate(2025, 12, 15), QTime(14, 23, 55));

std::vector<std::string> Keys(const CallJournal& journal) {
  std::vector<std::string> keys;
  for (const JournalEntry& e : journal.Pending()) keys.push_back(e.key);
  return keys;
}

// What the next run finds: calls not removed, in order, under their latest key, the packet and
// time intact; a line torn by a crash is ignored; keys go on from the last one handed out.
TEST(CallJournal, TheNextRunFindsWhatWaitsAndCountsOn) {
  QTemporaryDir dir;
  const std::string path = dir.filePath("calls.journal").toStdString();
  {
    CallJournal journal(path);
    ASSERT_TRUE(journal.Open());
    for (const char* number : {"0212345678", "0311234567", "01012345678", "0519876543"})
      (void)journal.Submit(kTime, MakeRingPacket(number, kTime));
    journal.Flush();
    journal.Remove("251215:142355:000000");
    EXPECT_EQ(journal.Rekey("251215:142355:000002", kTime.addSecs(1)), "251215:142356:000004");
  }
  {
    // A crash in the middle of the next line.
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("A 251215:142355:000009 17658");
  }
  CallJournal journal(path);
  ASSERT_TRUE(journal.Open());
  EXPECT_EQ(Keys(journal), (std::vector<std::string>{"251215:142355:000001", "251215:142356:000004",
                                                     "251215:142355:000003"}));
  const std::vector<JournalEntry> pending = journal.Pending();
  ASSERT_EQ(pending.size(), 3u);
  EXPECT_EQ(pending[0].time, kTime);
  EXPECT_EQ(pending[0].packet.View(), MakeRingPacket("0311234567", kTime).View());
  EXPECT_EQ(pending[1].packet.View(), MakeRingPacket("01012345678", kTime).View());
  EXPECT_EQ(journal.Submit(kTime, MakeRingPacket("0212345678", kTime)), "251215:142355:000005");

  // Emptied, the file is rewritten down to the counter.
  journal.Flush();
  for (const std::string& key : Keys(journal)) journal.Remove(key);
  EXPECT_EQ(journal.PendingCount(), 0u);
  QFile file(QString::fromStdString(path));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), QByteArray("N 6\n"));
}

}  // namespace
