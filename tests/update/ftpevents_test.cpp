// The FTP events as the window shows them, with the time in the test's hand.

#include <gtest/gtest.h>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "common/clock.h"
#include "tests/support/fakeclock.h"
#include "update/core/updatetexts.h"
#include "update/ui/updatemain.h"

namespace {

// Counts aborts; never connects.
class CountingFtpClient final : public FtpClient {
 public:
  void SetEvents(FtpEvents*) override {}
  bool Connect(const FtpLogin&, FtpError*) override { return false; }
  bool Connected() const override { return false; }
  void SetTransferType(FtpTransferType) override {}
  std::int64_t Size(const std::string&) override { return -1; }
  bool Get(const std::string&, const std::string&, const FtpTransferLimits&, FtpError*,
           std::string*) override {
    return false;
  }
  void Abort() override { ++aborts; }
  void Disconnect() override {}
  int aborts = 0;
};

TEST(FtpEvents, SpeedGaugeAndAbortAfterDisconnect) {
  FakeClock clock(QDateTime(QDate(2026, 3, 2), QTime(10, 0, 0)));
  CountingFtpClient client;
  TfrmUpdatemain window("/nonexistent", client, clock);
  window.show();
  UpdateSequence& s = window.Sequence();

  s.idFtpWorkBegin(102400);
  EXPECT_TRUE(s.transferBusy());
  EXPECT_EQ(window.pbIng->maximum(), 102400);
  EXPECT_TRUE(window.bcmdCancel->isEnabled());

  s.idFtpWork(4096);  // no whole second yet: the speed stays 0
  EXPECT_EQ(window.sbState->text(), "내려받는 속도 0.00 KB/s");
  clock.Advance(2);
  s.idFtpWork(10240 + 1000);  // (10 KB / 2 s + 0) / 2, the bytes counted in whole KB
  EXPECT_EQ(window.sbState->text(), "내려받는 속도 2.50 KB/s");
  clock.AdvanceMs(1500);  // 3 whole seconds
  s.idFtpWork(30720);     // (30 / 3 + 2.5) / 2
  EXPECT_EQ(window.sbState->text(), "내려받는 속도 6.25 KB/s");
  EXPECT_EQ(window.pbIng->value(), 30720);
  EXPECT_EQ(client.aborts, 0);

  s.idFtpWorkEnd();
  EXPECT_EQ(window.sbState->text(), kTextIdle);
  EXPECT_FALSE(s.transferBusy());
  EXPECT_EQ(s.averageSpeed(), 0);
  EXPECT_EQ(window.pbIng->value(), 0);

  s.idFtpConnected();
  EXPECT_EQ(window.sbState->text(), kTextConnected);
  s.idFtpDisconnected();
  EXPECT_EQ(window.sbState->text(), kTextDisconnected);
  EXPECT_TRUE(s.abortRequested());
  // A later transfer in the same run is stopped at its first progress.
  s.idFtpWorkBegin(0);
  s.idFtpWork(1);
  EXPECT_EQ(client.aborts, 1);
}

}  // namespace
