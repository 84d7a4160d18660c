// bench_sheetload_read: how long reading a 100,000 x 20 customer list (.xlsx) into the grid
// store takes and how much memory holding the grid costs, against a stock converter (xlsx2csv)
// turning the same file into CSV, each in its own process, in the same run.
//
//   bench_sheetload_read [--rows 100000] [--folder DIR]
//
// The workbook is written once by makebig.py (openpyxl) into the folder and kept for later runs.
// Targets: under 1.5 s, faster than the converter, the grid held in under 80 MB (VmHWM).

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/support/benchcommandline.h"
#include "sheetload/core/workbookreader.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

long VmHwmKb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

// The measured side, run as a child of the benchmark: reads the file into a grid and reports.
int ReadSide(const char* path) {
  const long before = VmHwmKb();
  const auto start = Clock::now();
  SheetGrid grid;
  std::string error;
  if (!ReadWorkbook(path, grid, nullptr, &error)) {
    std::fprintf(stderr, "read failed: %s\n", error.c_str());
    return 1;
  }
  const double seconds = Seconds(start);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const double cpu = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
                     (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  std::printf("%f %f %d %d %ld %ld %s\n", seconds, cpu, grid.RowCount(), grid.ColumnCount(), before,
              VmHwmKb(), grid.Cell(2, 1).c_str());
  return 0;
}

struct Timing {
  double wall = -1;
  double cpu = -1;
};

// Runs `argv` in its own process with standard output to /dev/null; its wall and CPU time.
Timing TimeProcess(const char* const argv[]) {
  std::fflush(stdout);
  const auto start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    std::freopen("/dev/null", "w", stdout);
    execvp(argv[0], const_cast<char* const*>(argv));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  return {Seconds(start), usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
                              (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6};
}

}  // namespace

int main(int argc, char** argv) {
  BenchCommandLine commandLine(
      "bench_sheetload_read", "[--rows 100000] [--folder DIR]",
      "Reads a ROWS x 20 customer list (.xlsx) into the grid and prints its time and peak memory\n"
      "against xlsx2csv on the same file.",
      {{"rows", "N", "Rows of the customer list (default 100000)."},
       {"folder", "DIR",
        "Where the workbook is written once and kept (default: the temporary folder)."},
       {"read", "FILE", "Reads FILE and prints the figures (the measured child process).", true}});
  if (!commandLine.Parse(argc, argv)) return commandLine.Exit();
  const int rows = commandLine.Int("rows", 100000, 1, 1000000);
  if (!commandLine.Valid()) return commandLine.Exit();
  if (commandLine.Has("read")) return ReadSide(commandLine.Text("read").c_str());
  const std::string folder = commandLine.Text(
      "folder",
      (std::filesystem::temp_directory_path() / ("sheetload_bench_" + std::to_string(getuid())))
          .string());
  std::filesystem::create_directories(folder);
  const std::string book = folder + "/customers_" + std::to_string(rows) + "x20.xlsx";
  if (!std::filesystem::exists(book)) {
    std::printf("writing %s with openpyxl (once) ...\n", book.c_str());
    std::fflush(stdout);
    const std::string command = std::string("/usr/bin/python3 ") + SHEETLOAD_MAKEBIG + " '" + book +
                                ".part' " + std::to_string(rows) + " && mv '" + book + ".part' '" +
                                book + "'";
    if (std::system(command.c_str()) != 0) {
      std::fprintf(stderr, "could not write the workbook\n");
      return 1;
    }
  }
  std::printf("workbook: %s (%.1f MB)\n", book.c_str(), std::filesystem::file_size(book) / 1e6);

  // Ours, in a child process of this program so that its peak memory is the read's alone.
  const std::string command = "'" + std::string(argv[0]) + "' --read='" + book + "'";
  std::fflush(stdout);
  const auto start = Clock::now();
  FILE* child = popen(command.c_str(), "r");
  char line[512] = {};
  const bool got = child && std::fgets(line, sizeof line, child);
  const int rc = child ? pclose(child) : -1;
  const double oursWall = Seconds(start);
  double inside = 0, insideCpu = 0;
  int gridRows = 0, gridColumns = 0;
  long hwmBefore = 0, hwmAfter = 0;
  char first[256] = {};
  if (!got || rc != 0 ||
      std::sscanf(line, "%lf %lf %d %d %ld %ld %255s", &inside, &insideCpu, &gridRows, &gridColumns,
                  &hwmBefore, &hwmAfter, first) < 6) {
    std::fprintf(stderr, "the read failed\n");
    return 1;
  }

  const char* const converter[] = {"xlsx2csv", book.c_str(), nullptr};
  const Timing converterTime = TimeProcess(converter);
  const char* const unzip[] = {"unzip", "-p", book.c_str(), nullptr};
  const Timing unzipTime = TimeProcess(unzip);

  // Wall times depend on what else the machine runs; CPU times less so. Both are shown.
  std::printf("grid: %d rows x %d columns (A2 \"%s\")\n", gridRows, gridColumns, first);
  std::printf(
      "sheetload read:  %6.2f s wall (whole process %.2f s), %6.2f s CPU   target < 1.5 s\n",
      inside, oursWall, insideCpu);
  if (converterTime.wall >= 0) {
    std::printf(
        "xlsx2csv:        %6.2f s wall, %6.2f s CPU   sheetload %.1fx faster (wall), %.1fx (CPU)\n",
        converterTime.wall, converterTime.cpu, converterTime.wall / oursWall,
        converterTime.cpu / insideCpu);
  } else {
    std::printf("xlsx2csv:        not run (missing or failed)\n");
  }
  if (unzipTime.wall >= 0) {
    std::printf(
        "unzip -p alone:  %6.2f s wall, %6.2f s CPU   (only inflating the parts: the floor)\n",
        unzipTime.wall, unzipTime.cpu);
  }
  std::printf(
      "peak memory (VmHWM) holding the grid: %.1f MB (%.1f MB before reading)   target < 80 MB\n",
      hwmAfter / 1024.0, hwmBefore / 1024.0);
  return 0;
}
