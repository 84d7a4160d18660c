#include <sys/stat.h>

#include <gtest/gtest.h>

#include "tests/update/updatetesting.h"
#include "update/core/releasesignature.h"

namespace {

TEST(Releasesign, KeygenAddAndVerify) {
  ReleaseWorld world;
  struct stat st {};
  ASSERT_EQ(stat(world.SecretFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "the secret key is for its owner only";
  EXPECT_TRUE(IsPublicKey(world.PublicKey()));
  std::string output;
  EXPECT_NE(RunReleasesign({"keygen", world.SecretFile()}, &output), 0) << "an existing key is never replaced";

  world.Publish("Ver:3.21_x", "a.zip", {{"upgrade.bat", "exit 0\n"}});
  world.Publish("Ver:3.22_x", "b.zip", {{"upgrade.bat", "exit 1\n"}});
  const std::string list = ReadFileText(world.FtpRoot() + "/upgrade.inf");
  const std::string signature = ReadFileText(world.FtpRoot() + "/upgrade.inf.sig");
  std::string hashA;
  std::string hashB;
  std::string error;
  ASSERT_TRUE(Sha256OfFile(world.FtpRoot() + "/a.zip", &hashA, &error));
  ASSERT_TRUE(Sha256OfFile(world.FtpRoot() + "/b.zip", &hashB, &error));
  EXPECT_EQ(list, "Ver:3.21_x a.zip " + hashA + "\nVer:3.22_x b.zip " + hashB + "\n");
  EXPECT_EQ(signature.find('\n'), signature.size() - 1) << "one line";

  EXPECT_TRUE(VerifyVersionList(list, signature, world.PublicKey(), &error)) << error;
  // An ASCII transfer that turns LF into CR LF keeps the signature valid.
  std::string crlf;
  for (char c : list) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_TRUE(VerifyVersionList(crlf, signature, world.PublicKey(), &error)) << error;
  // Any other change does not.
  std::string changed = list;
  changed[5] = '9';
  EXPECT_FALSE(VerifyVersionList(changed, signature, world.PublicKey(), &error));
  ReleaseWorld other;
  EXPECT_FALSE(VerifyVersionList(list, signature, other.PublicKey(), &error));
  EXPECT_FALSE(VerifyVersionList(list, "bm90IGEgc2lnbmF0dXJl\n", world.PublicKey(), &error));

  EXPECT_NE(RunReleasesign({"add", world.FtpRoot(), "Ver:3.23", "missing.zip", "--key", world.SecretFile()}, &output), 0);
  EXPECT_NE(RunReleasesign({"add", world.FtpRoot(), "two words", "a.zip", "--key", world.SecretFile()}, &output), 0);
  EXPECT_EQ(ReadFileText(world.FtpRoot() + "/upgrade.inf"), list) << "a refused add changes nothing";
}

}  // namespace
