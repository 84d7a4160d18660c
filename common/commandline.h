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
//   - "--" ends the options: every word after it is a word, even one that starts with "-"
//     (a file named "-h" is given as "-- -h").
//   - An unknown option, a switch given a value, a missing value or a word no program expects
//     ends the program with 2, the message and the usage on standard error.
//   - A program that does several things has commands, each with its own options, words and
//     usage lines. A command is picked by its word ("releasesign add ...") or by its option
//     ("sheetload --import FILE"); one command at a time, and an option of another command is
//     refused, naming the command it goes with, rather than ignored.
// Plain C++ with no Qt, so a program parses its command line before any application object
// (and so before anything needs a display).

#include <cstddef>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cli {

struct Option {
  std::string_view name;       // without the dashes: "program-folder"
  std::string_view valueName;  // "DIR" for an option that takes a value; empty for a switch
  std::string_view help;
  bool hidden = false;      // accepted, but left out of the usage
  bool repeatable = false;  // may be given more than once; Given::Values() has them all
};

// One thing a program can be asked to do, with what it alone reads.
struct Command {
  // The word that picks it ("add"), or with `pickedByOption` the option that does ("import",
  // one of `options`). Empty: what runs when no command is picked.
  std::string_view name{};
  bool pickedByOption = false;
  std::vector<std::string_view> synopsis{};  // its usage lines after the program's name
  std::vector<Option> options{};             // read only with this command
  std::vector<std::string_view> words{};     // the words it needs, in order ("RELEASE_DIR")
  std::size_t moreWords = 0;                 // how many more it takes (kAnyNumberOfWords)
  std::vector<std::string_view> needs{};     // options it cannot run without ("key")
};

// What a program was given: its options by name (every value, in order) and its other words.
class Given {
 public:
  // The picked command's name; empty when no command was picked.
  [[nodiscard]] const std::string& CommandName() const { return command_; }
  [[nodiscard]] bool Has(std::string_view name) const;
  // The last value given for `name`, or `fallback` when it was not given.
  [[nodiscard]] std::string Value(std::string_view name, std::string_view fallback = {}) const;
  [[nodiscard]] const std::vector<std::string>& Values(std::string_view name) const;
  [[nodiscard]] const std::vector<std::string>& Words() const { return words_; }

 private:
  friend class Parser;
  std::map<std::string, std::vector<std::string>, std::less<>> options_;
  std::vector<std::string> words_;
  std::string command_;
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
  Parser(std::string_view program, std::vector<std::string_view> synopsis,
         std::string_view description, std::vector<Option> options, std::size_t maxWords = 0);
  // A program with commands. `options` go with every command; the usage shows each command's
  // synopsis in turn, then `moreSynopsis`. Options without a help text are left out of the
  // options table, and a program none of whose options has one prints no table: its
  // description tells of them.
  Parser(std::string_view program, std::string_view description, std::vector<Option> options,
         std::vector<Command> commands, std::vector<std::string_view> moreSynopsis = {});

  // Reads argv[1..argc). Help, Version or Error stop at the first word that asks for them;
  // otherwise Run with `given` filled.
  [[nodiscard]] Outcome Parse(int argc, const char* const argv[], Given* given) const;

  // An Error outcome for a value the program checks itself ("--port: a number from 0 to 65535").
  [[nodiscard]] Outcome Fail(std::string_view message) const;
  [[nodiscard]] std::string Usage() const;

 private:
  [[nodiscard]] const Option* Find(std::string_view name, const Command* command) const;
  [[nodiscard]] const Command* PickedByOption(int argc, const char* const argv[]) const;
  [[nodiscard]] const Command* PickedByWord(std::string_view word) const;
  [[nodiscard]] Outcome TakeOption(int argc, const char* const argv[], int* i,
                                   const Command* command, Given* given) const;
  [[nodiscard]] Outcome NotOurs(std::string_view name, std::string_view dashed,
                                const Command* command) const;
  [[nodiscard]] Outcome TakeWord(std::string_view word, const Command* command, Given* given) const;
  [[nodiscard]] Outcome Complete(const Command* command, const Given& given) const;
  [[nodiscard]] std::string OptionTable() const;

  std::string program_;
  std::vector<std::string_view> synopsis_;
  std::string_view description_;
  std::vector<Option> options_;
  std::vector<Command> commands_;
  bool wordCommands_ = false;  // a command is picked by the first word
};

// A command line read and then checked value by value, for programs that take numbers: the
// first refusal is kept (the message names the first mistake) and later reads give their
// fallback, so a program reads all it needs and asks Valid() once.
class Reading {
 public:
  explicit Reading(Parser parser) : parser_(std::move(parser)) {}

  // False when the program is not to run: main() then returns Exit().
  [[nodiscard]] bool Parse(int argc, const char* const argv[]);
  [[nodiscard]] bool Parse(int argc, char** argv) {
    return Parse(argc, const_cast<const char* const*>(argv));
  }

  // The option's number, `fallback` when it is not given. A value that is no whole number in
  // [min, max] is refused, with `range` ("a port from 0 (any free one) to 65535") or else
  // "a whole number from MIN to MAX" after the option's name.
  [[nodiscard]] long long Number(std::string_view name, long long fallback, long long min,
                                 long long max, std::string_view range = {});
  // The option's text, `fallback` when it is not given.
  [[nodiscard]] std::string Text(std::string_view name, std::string_view fallback = {}) const {
    return given_.Value(name, fallback);
  }
  [[nodiscard]] bool Has(std::string_view name) const { return given_.Has(name); }
  [[nodiscard]] const Given& Options() const { return given_; }
  [[nodiscard]] const std::vector<std::string>& Words() const { return given_.Words(); }

  // Refuses a value the program checks itself.
  void Refuse(std::string_view message);
  // Whether the command line asks to run and every value read so far was acceptable.
  [[nodiscard]] bool Valid() const { return outcome_.kind == Outcome::Run; }
  // Prints the usage, the version or the mistake and gives the exit code.
  [[nodiscard]] int Exit() const { return Report(outcome_); }
  [[nodiscard]] const Outcome& Result() const { return outcome_; }

 private:
  Parser parser_;
  Given given_;
  Outcome outcome_;
};

// `text` as a whole decimal number within [min, max]; false for anything else (blanks, signs,
// trailing letters, overflow).
[[nodiscard]] bool ToNumber(std::string_view text, long long min, long long max, long long* number);

inline constexpr std::size_t kAnyNumberOfWords = std::numeric_limits<std::size_t>::max();

}  // namespace cli
