// Figures of the updater's heavy work on a 200 MB release archive served by a loopback FTP
// server: the download (with the SHA-256 taken on the way, as the updater does) against the
// curl command, and the unpacking (with all safety checks) against the unzip command, both
// stock tools run in their own processes on the same files in the same run. Prints the best
// of a few rounds and the ratios; judges nothing.
//
// update_bench [ARCHIVE_MB]

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "bench/support/benchcommandline.h"
#include "common/programfolder.h"
#include "tests/support/ftptestserver.h"
#include "update/core/curlftpclient.h"
#include "update/core/unpack.h"

namespace {

constexpr int kRounds = 3;
constexpr const char* kUser = "SivaroId";
constexpr const char* kPassword = "TovelKrix";

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

// A release-like tree: per file two thirds of bytes that do not compress (programs, images)
// and one third of text that does, so the archive is both inflated and copied.
void MakeTree(const std::string& folder, int megabytes) {
  std::mt19937_64 random(42);
  const int files = std::max(1, megabytes / 5);
  const std::size_t randomBytes = 4u << 20;
  std::string text;
  while (text.size() < (2u << 20))
    text += "2026-03-02 10:00:00 Sivaro module loaded, table ADDR field " +
            std::to_string(text.size() % 977) + "\r\n";
  std::string block(randomBytes, '\0');
  for (int f = 0; f < files; ++f) {
    for (std::size_t i = 0; i < randomBytes; i += 8) {
      const std::uint64_t v = random();
      std::memcpy(block.data() + i, &v, 8);
    }
    std::ofstream out(JoinPath(folder, "bin/module" + std::to_string(f) + ".dll"),
                      std::ios::binary);
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  std::ofstream(JoinPath(folder, "upgrade.bat")) << "echo done\n";
}

bool RunTool(const QString& program, const QStringList& args, double* seconds) {
  QProcess p;
  const auto start = Clock::now();
  p.start(program, args);
  const bool ok =
      p.waitForFinished(600000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
  *seconds = Seconds(start);
  if (!ok)
    std::fprintf(stderr, "%s failed: %s\n", qPrintable(program),
                 p.readAllStandardError().constData());
  return ok;
}

void Report(const char* what, double ours, double baseline, const char* baselineName) {
  std::printf("%-10s ours %7.3f s   %-6s %7.3f s   ratio %.2f\n", what, ours, baselineName,
              baseline, ours / baseline);
}

}  // namespace

int main(int argc, char* argv[]) {
  BenchCommandLine commandLine(
      "update_bench", "[ARCHIVE_MB]",
      "An update of ARCHIVE_MB (default 200, at least 5) fetched from a local FTP server,\n"
      "checked and unpacked, against stock tools doing the same.",
      {}, 1);
  if (!commandLine.Parse(argc, argv)) return commandLine.Exit();
  long long number = 200;
  if (!commandLine.Words().empty() &&
      !cli::ToNumber(commandLine.Words().front(), 1, 100000, &number))
    commandLine.Refuse("ARCHIVE_MB: a whole number from 1 to 100000");
  if (!commandLine.Valid()) return commandLine.Exit();
  const int megabytes = std::max(5, static_cast<int>(number));
  QCoreApplication app(argc, argv);
  QTemporaryDir dir;
  const std::string root = dir.path().toStdString();
  const std::string tree = JoinPath(root, "tree");
  const std::string served = JoinPath(root, "ftp");
  std::filesystem::create_directories(JoinPath(tree, "bin"));
  std::filesystem::create_directories(served);

  std::printf("making the release tree and archive...\n");
  MakeTree(tree, megabytes * 6 / 5);  // compresses to about `megabytes`
  const std::string archive = JoinPath(served, "release.zip");
  QProcess zip;
  zip.setWorkingDirectory(QString::fromStdString(tree));
  zip.start("zip", {"-q", "-r", "-6", QString::fromStdString(archive), "."});
  if (!zip.waitForFinished(600000) || zip.exitCode() != 0) {
    std::fprintf(stderr, "zip failed\n");
    return 1;
  }
  const auto archiveBytes = static_cast<std::int64_t>(std::filesystem::file_size(archive));
  std::printf("archive %.1f MB, unpacked %.1f MB\n", static_cast<double>(archiveBytes) / 1048576.0,
              [&] {
                std::uintmax_t total = 0;
                for (const auto& e : std::filesystem::recursive_directory_iterator(tree)) {
                  if (e.is_regular_file()) total += e.file_size();
                }
                return total / 1048576.0;
              }());

  FtpTestServer server(served, {.user = kUser, .password = kPassword});
  if (!server.Start()) {
    std::fprintf(stderr, "%s\n", server.LastError().c_str());
    return 1;
  }
  const QString url = QString("ftp://127.0.0.1:%1/release.zip").arg(server.Port());

  double oursGet = 1e9, curlGet = 1e9, oursUnpack = 1e9, unzipUnpack = 1e9;
  for (int round = 0; round < kRounds; ++round) {
    // Download: login, binary transfer to a side file renamed when whole, SHA-256 on the way.
    {
      CurlFtpClient client;
      const auto start = Clock::now();
      FtpError error;
      std::string sha;
      if (!client.Connect({"127.0.0.1", server.Port(), kUser, kPassword, false, {}}, &error)) {
        std::fprintf(stderr, "connect: %s\n", error.message.c_str());
        return 1;
      }
      client.SetTransferType(FtpTransferType::Binary);
      // Bounded as the updater bounds an archive: by its size, with the default speed floor.
      const FtpTransferLimits limits{archiveBytes};
      if (!client.Get("release.zip", JoinPath(root, "ours.zip"), limits, &error, &sha)) {
        std::fprintf(stderr, "get: %s\n", error.message.c_str());
        return 1;
      }
      client.Disconnect();
      oursGet = std::min(oursGet, Seconds(start));
    }
    double seconds = 0;
    if (!RunTool("curl",
                 {"-s", "-S", "-u", QString("%1:%2").arg(kUser, kPassword), "-o",
                  QString::fromStdString(JoinPath(root, "curl.zip")), url},
                 &seconds)) {
      return 1;
    }
    curlGet = std::min(curlGet, seconds);

    // Unpacking into fresh folders.
    const std::string oursDir = JoinPath(root, "ours");
    const std::string unzipDir = JoinPath(root, "unzip");
    std::filesystem::remove_all(oursDir);
    std::filesystem::remove_all(unzipDir);
    std::filesystem::create_directories(oursDir);
    std::filesystem::create_directories(unzipDir);
    const auto start = Clock::now();
    const UnpackResult r = UnpackUpgrade(archive, oursDir, nullptr);
    if (r.status != UnpackStatus::Done) {
      std::fprintf(stderr, "unpack: %s\n", r.error.c_str());
      return 1;
    }
    oursUnpack = std::min(oursUnpack, Seconds(start));
    if (!RunTool(
            "unzip",
            {"-q", "-o", QString::fromStdString(archive), "-d", QString::fromStdString(unzipDir)},
            &seconds)) {
      return 1;
    }
    unzipUnpack = std::min(unzipUnpack, seconds);
    if (round == 0) {
      // Fast only counts when it is the same work: the same bytes downloaded and unpacked.
      double unused = 0;
      if (!RunTool(
              "cmp",
              {QString::fromStdString(JoinPath(root, "ours.zip")), QString::fromStdString(archive)},
              &unused) ||
          !RunTool("diff",
                   {"-r", "-q", QString::fromStdString(oursDir), QString::fromStdString(unzipDir)},
                   &unused)) {
        std::fprintf(stderr, "the results differ from the tools'\n");
        return 1;
      }
      std::printf("download and unpacked tree identical to the tools'\n");
    }
  }

  std::printf("best of %d rounds (target: ratio within 1.25)\n", kRounds);
  Report("download", oursGet, curlGet, "curl");
  Report("unpack", oursUnpack, unzipUnpack, "unzip");
  Report("both", oursGet + oursUnpack, curlGet + unzipUnpack, "tools");
  return 0;
}
