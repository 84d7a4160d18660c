#pragma once
// The benchmarks' command lines under the suite's rules (common/commandline.h): --help and
// --version end the run before anything is measured, and an unknown option or a value that is
// no number in range is named on standard error with exit 2 instead of running with a default.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/commandline.h"

class BenchCommandLine : public cli::Reading {
 public:
  BenchCommandLine(std::string_view program, std::string_view synopsis,
                   std::string_view description, std::vector<cli::Option> options,
                   std::size_t maxWords = 0)
      : cli::Reading(cli::Parser(program, {synopsis}, description, std::move(options), maxWords)) {}

  [[nodiscard]] int Int(std::string_view name, int fallback, int min, int max) {
    return static_cast<int>(Number(name, fallback, min, max));
  }
  // The option's text, `fallback` when it is not given or empty.
  [[nodiscard]] std::string Text(std::string_view name, std::string_view fallback = {}) const {
    const std::string value = cli::Reading::Text(name);
    return value.empty() ? std::string(fallback) : value;
  }
};
