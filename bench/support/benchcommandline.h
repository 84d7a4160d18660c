#pragma once
// The benchmarks' command lines under the suite's rules (common/commandline.h): --help and
// --version end the run before anything is measured, and an unknown option or a value that is
// no number in range is named on standard error with exit 2 instead of running with a default.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/commandline.h"

class BenchCommandLine {
 public:
  BenchCommandLine(std::string_view program, std::string_view synopsis,
                   std::string_view description, std::vector<cli::Option> options,
                   std::size_t maxWords = 0)
      : parser_(program, {synopsis}, description, std::move(options), maxWords) {}

  // False when the benchmark is not to run: main() then returns Exit().
  [[nodiscard]] bool Parse(int argc, const char* const argv[]) {
    outcome_ = parser_.Parse(argc, argv, &given_);
    return outcome_.kind == cli::Outcome::Run;
  }
  [[nodiscard]] bool Parse(int argc, char** argv) {
    return Parse(argc, const_cast<const char* const*>(argv));
  }

  // The option's number, `fallback` when it is not given. A value that is no whole number in
  // [min, max] is refused: Valid() turns false and Exit() reports it.
  [[nodiscard]] long long Number(std::string_view name, long long fallback, long long min,
                                 long long max) {
    if (!given_.Has(name)) return fallback;
    long long number = fallback;
    if (!cli::ToNumber(given_.Value(name), min, max, &number) &&
        outcome_.kind == cli::Outcome::Run) {
      outcome_ = parser_.Fail("--" + std::string(name) + ": a whole number from " +
                              std::to_string(min) + " to " + std::to_string(max));
    }
    return number;
  }
  [[nodiscard]] int Int(std::string_view name, int fallback, int min, int max) {
    return static_cast<int>(Number(name, fallback, min, max));
  }
  // The option's text, `fallback` when it is not given or empty.
  [[nodiscard]] std::string Text(std::string_view name, std::string_view fallback = {}) const {
    const std::string value = given_.Value(name);
    return value.empty() ? std::string(fallback) : value;
  }
  [[nodiscard]] bool Has(std::string_view name) const { return given_.Has(name); }
  [[nodiscard]] const std::vector<std::string>& Words() const { return given_.Words(); }

  // Refuses a value the benchmark checks itself.
  void Refuse(std::string_view message) {
    if (outcome_.kind == cli::Outcome::Run) outcome_ = parser_.Fail(message);
  }
  // Whether every value read so far was acceptable.
  [[nodiscard]] bool Valid() const { return outcome_.kind == cli::Outcome::Run; }
  // Prints the usage, the version or the mistake and gives the exit code.
  [[nodiscard]] int Exit() const { return cli::Report(outcome_); }

 private:
  cli::Parser parser_;
  cli::Given given_;
  cli::Outcome outcome_;
};
