#pragma once
// The command-line rules every program and tool of the suite follows, in one place:
//   - "-h" and "--help" print the usage on standard output; "--version" prints the program's
//     name and the suite's version; both end the program with 0 before anything else starts.
//   - Options are long ("--name"); a value follows as the next word or after "=". A next word
//     that starts with "-" is never taken as a value: "--program-folder --help" is a mistake
//     (a forgotten value), not a folder named "--help". "--name=-x" still passes a value that
//     starts with a dash, for whoever really means one.
//   - An empty value ("--program-folder=", or "" from a variable that was never set) is a
//     missing one: acting on it as "the default" could pick another folder or file than meant.
//   - An option given twice is refused (which one was meant?), unless it is one that collects
//     values ("--line A --line B").
//   - An unknown option, a switch given a value, a missing value or a word no program expects
//     ends the program with 2, the message and the usage on standard error.
// Plain C++ with no Qt, so a program parses its command line before any application object
// (and so before anything needs a display).

#include <cstddef>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

struct Option {
  std::string_view name;       // without the dashes: "program-folder"
  std::string_view valueName;  // "DIR" for an option that takes a value; empty for a switch
  std::string_view help;
  bool hidden = false;      // accepted, but left out of the usage
  bool repeatable = false;  // may be given more than once; Given::Values() has them all
};

// What a program was given: its options by name (every value, in order) and its other words.
class Given {
 public:
  [[nodiscard]] bool Has(std::string_view name) const;
  // The last value given for `name`, or `fallback` when it was not given.
  [[nodiscard]] std::string Value(std::string_view name, std::string_view fallback = {}) const;
  [[nodiscard]] const std::vector<std::string>& Values(std::string_view name) const;
  [[nodiscard]] const std::vector<std::string>& Words() const { return words_; }

 private:
  friend class Parser;
  std::map<std::string, std::vector<std::string>, std::less<>> options_;
  std::vector<std::string> words_;
};

// Whether the program runs, and what to print when it does not.
struct Outcome {
  enum Kind { Run, Help, Version, Error };
  Kind kind = Run;
  std::string text;  // Help: the usage; Version: the version line; Error: message and usage
};

// Prints a Help or Version outcome on standard output, an Error on standard error; returns the
// exit code (0, or 2 for an error).
[[nodiscard]] int Report(const Outcome& outcome);

class Parser {
 public:
  // `program`: the name in messages ("ringhub"). `synopsis`: the usage lines after the name,
  // one form per line ("[--headless] [--program-folder DIR]"); a line that starts with a blank
  // continues the one above. `maxWords`: how many words
  // that are not options the program takes.
  Parser(std::string_view program, std::vector<std::string_view> synopsis, std::string_view description,
         std::vector<Option> options, std::size_t maxWords = 0);

  // Reads argv[1..argc). Help, Version or Error stop at the first word that asks for them;
  // otherwise Run with `given` filled.
  [[nodiscard]] Outcome Parse(int argc, const char* const argv[], Given* given) const;

  // An Error outcome for a value the program checks itself ("--port: a number from 0 to 65535").
  [[nodiscard]] Outcome Fail(std::string_view message) const;
  [[nodiscard]] std::string Usage() const;

 private:
  [[nodiscard]] const Option* Find(std::string_view name) const;

  std::string program_;
  std::vector<std::string_view> synopsis_;
  std::string_view description_;
  std::vector<Option> options_;
  std::size_t maxWords_;
};

// `text` as a whole decimal number within [min, max]; false for anything else (blanks, signs,
// trailing letters, overflow).
[[nodiscard]] bool ToNumber(std::string_view text, long long min, long long max, long long* number);

inline constexpr std::size_t kAnyNumberOfWords = std::numeric_limits<std::size_t>::max();

}  // namespace cli
