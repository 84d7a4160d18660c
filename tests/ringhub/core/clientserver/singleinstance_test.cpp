/*
 * Tests the single-instance guard on a folder: which instance becomes primary, how messages reach
 * it, the permissions it insists on, and how it takes over after a crash. Each test gets its own
 * temporary folder, so no test sees another's lock or socket. A second process is simulated by
 * running this same executable in a helper mode through RunHelper, which checks the guard across
 * processes as well as within one. Primaries run in the test's own event loop, so WaitUntil is
 * needed before any signal can be counted.
 */
#include "ringhub/core/singleinstance.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "tests/support/eventloop.h"

namespace {

// Runs this test executable in one of its helper modes (see main.cpp); returns its exit code.
int RunHelper(const char* mode, const QString& dir) {
  // Every failure to finish, and every abnormal exit, becomes -1, so a crashed or hung helper can
  // never pass for exit code 0 or 1.
  QProcess child;
  child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(mode), dir});
  if (!child.waitForFinished(30000)) return -1;
  return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
}

// QTemporaryDir removes its folder when the fixture is destroyed, so each test starts with no lock
// or socket left over.
class SingleInstanceTest : public ::testing::Test {
 protected:
  // Stops the test when the temporary folder could not be made, before any instance is built on an
  // empty path.
  void SetUp() override { ASSERT_TRUE(temp_.isValid()); }
  QString Dir() const { return temp_.path(); }

  QTemporaryDir temp_;
};

TEST_F(SingleInstanceTest, OnlyTheFirstBecomesPrimary) {
  SingleInstance first(Dir());
  ASSERT_TRUE(first.TryBecomePrimary()) << first.ErrorText().toStdString();

  SingleInstance second(Dir());
  EXPECT_FALSE(second.TryBecomePrimary());
  // Losing to a live primary is not an error: ErrorText stays empty and is kept for failures such
  // as a refused folder.
  EXPECT_TRUE(second.ErrorText().isEmpty()) << second.ErrorText().toStdString();
  // Exit code 1 means the helper process also sees the first instance as primary.
  EXPECT_EQ(RunHelper("--try-primary", Dir()), 1) << "another process";
}

TEST_F(SingleInstanceTest, MessagesReachThePrimary) {
  SingleInstance primary(Dir());
  ASSERT_TRUE(primary.TryBecomePrimary());
  QSignalSpy restore(&primary, &SingleInstance::restoreRequested);
  QSignalSpy close(&primary, &SingleInstance::closeRequested);
  QSignalSpy command(&primary, &SingleInstance::commandReceived);

  struct Case {
    QByteArray message;
    QSignalSpy* spy;
  };
  // Each message is paired with the one signal it should raise: "1134" restore, "1234" close, and
  // the ring text a command.
  const Case cases[] = {{"1134", &restore}, {"1234", &close}, {"ring 01012345678", &command}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message.toStdString());
    // Counting from the value before each send ties each signal to its own message, not to an
    // earlier one.
    const int before = c.spy->count();
    ASSERT_TRUE(SingleInstance::SendToPrimary(c.message, Dir()));
    ASSERT_TRUE(WaitUntil([&] { return c.spy->count() == before + 1; }));
  }
  // A total of exactly three shows that no message raised a second signal.
  EXPECT_EQ(restore.count() + close.count() + command.count(), 3);
  // The command signal's first argument carries the message text unchanged.
  EXPECT_EQ(command.front().front().toByteArray(), "ring 01012345678");
}

TEST_F(SingleInstanceTest, OverlongOrUnendedMessagesAreDropped) {
  SingleInstance primary(Dir());
  ASSERT_TRUE(primary.TryBecomePrimary());
  QSignalSpy command(&primary, &SingleInstance::commandReceived);

  // The message is 10 bytes over the limit; SendToPrimary refuses it, and also refuses a message
  // containing a newline, returning false for both.
  const QByteArray overlong(SingleInstance::kMaxMessageBytes + 10, 'x');
  EXPECT_FALSE(SingleInstance::SendToPrimary(overlong, Dir()));
  EXPECT_FALSE(SingleInstance::SendToPrimary("two\nlines", Dir()));

  // A raw sender that ignores the limit is cut off without a message.
  QLocalSocket raw;
  // A bare QLocalSocket skips SendToPrimary's checks, so only the primary's own limit can stop it.
  raw.connectToServer(SingleInstance::SocketPath(Dir()));
  ASSERT_TRUE(raw.waitForConnected(5000));
  raw.write(overlong + '\n');
  ASSERT_TRUE(WaitUntil([&] { return raw.state() == QLocalSocket::UnconnectedState; }));

  // The primary still takes well-formed messages afterwards.
  ASSERT_TRUE(SingleInstance::SendToPrimary("ring 0212345678", Dir()));
  // A count of exactly one also shows that neither the raw bytes nor the refused sends produced a
  // command.
  ASSERT_TRUE(WaitUntil([&] { return command.count() == 1; }));
  EXPECT_EQ(command.front().front().toByteArray(), "ring 0212345678");
}

TEST_F(SingleInstanceTest, NoPrimaryNoDelivery) {
  EXPECT_FALSE(SingleInstance::SendToPrimary("1134", Dir()));
}

TEST_F(SingleInstanceTest, SocketAndFolderAreTheUsersOnly) {
  // The subfolder does not exist yet, so TryBecomePrimary must create it and set its mode.
  const QString fresh = Dir() + "/run";
  SingleInstance primary(fresh);
  ASSERT_TRUE(primary.TryBecomePrimary()) << primary.ErrorText().toStdString();

  // Mask of every group and other bit; both the socket and the created folder must have none of
  // them set.
  const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                      QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
  const QFileInfo socket(SingleInstance::SocketPath(fresh));
  ASSERT_TRUE(socket.exists());
  EXPECT_EQ(socket.permissions() & others, 0) << std::hex << socket.permissions();
  EXPECT_EQ(QFileInfo(fresh).permissions() & others, 0) << "created folder";
}

TEST_F(SingleInstanceTest, RefusesAFolderOthersCanReach) {
  struct Case {
    const char* name;
    mode_t mode;
    uid_t owner;
  };
  std::vector<Case> cases = {{"group-writable", 0770, ::getuid()},
                             {"world-writable", 0777, ::getuid()}};
  // Only root can give the folder to another owner, so that case is added only when running as uid
  // 0.
  if (::getuid() == 0) cases.push_back({"someone else's", 0700, 65534});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString dir = Dir() + "/" + c.name;
    const QByteArray path = QFile::encodeName(dir);
    ASSERT_EQ(::mkdir(path.constData(), 0700), 0);
    ASSERT_EQ(::chmod(path.constData(), c.mode), 0);
    // A group of -1 leaves the group unchanged and sets only the owner.
    ASSERT_EQ(::chown(path.constData(), c.owner, static_cast<gid_t>(-1)), 0);

    QString error;
    // A refused folder yields an empty path with the reason in the error text, and
    // TryBecomePrimary fails with a non-empty ErrorText.
    EXPECT_TRUE(SingleInstance::ResolveRuntimeDir(dir, &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
    SingleInstance instance(dir);
    EXPECT_FALSE(instance.TryBecomePrimary());
    EXPECT_FALSE(instance.ErrorText().isEmpty());
  }
}

TEST_F(SingleInstanceTest, TakesOverFromACrashedPrimary) {
  // The helper leaves a stale lock file and socket file, checked just below, which the successor
  // must look past.
  ASSERT_EQ(RunHelper("--crash-primary", Dir()), 0);
  ASSERT_TRUE(QFileInfo::exists(SingleInstance::LockPath(Dir())));
  ASSERT_TRUE(QFileInfo::exists(SingleInstance::SocketPath(Dir())));

  SingleInstance successor(Dir());
  // Taking over is not enough: the message sent next must reach the successor through a socket it
  // made itself.
  ASSERT_TRUE(successor.TryBecomePrimary()) << successor.ErrorText().toStdString();
  QSignalSpy restore(&successor, &SingleInstance::restoreRequested);
  ASSERT_TRUE(SingleInstance::SendToPrimary("1134", Dir()));
  EXPECT_TRUE(WaitUntil([&] { return restore.count() == 1; }));
}

TEST_F(SingleInstanceTest, EndingThePrimaryFreesTheName) {
  {
    SingleInstance primary(Dir());
    ASSERT_TRUE(primary.TryBecomePrimary());
  }
  // Destruction removes the socket file, and the helper can then become primary with exit code 0.
  EXPECT_FALSE(QFileInfo::exists(SingleInstance::SocketPath(Dir())));
  EXPECT_EQ(RunHelper("--try-primary", Dir()), 0);
}

}  // namespace
