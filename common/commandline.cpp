/*
 * Parses a program's command line against its declared options and commands, and builds the usage
 * text. Parse first resets the Given and picks the command, either from its option ahead of the
 * loop or, with word commands, from the first plain word. It then walks the words: options go
 * through TakeOption, which looks names up with Find and explains a foreign option in NotOurs, and
 * other words go through TakeWord. Complete checks what can only be judged at the end. Every error
 * passes through Fail, which adds the usage built from the synopsis lines, the description and
 * OptionTable. Reading wraps a Parser and keeps only the first refusal.
 */
#include "common/commandline.h"

#include <algorithm>
#include <cstdio>

#include "common/version.h"

namespace cli {

namespace {

// A shared empty list, so Values can return a reference even for a name that was never given.
const std::vector<std::string> kNothing;

// Help texts start in this column, so the options read as a table.
constexpr std::size_t kHelpColumn = 28;

// A lone "-" has size 1, so it counts as a word, not an option.
bool LooksLikeOption(std::string_view word) { return word.size() > 1 && word.front() == '-'; }

std::string Quoted(std::string_view word) { return "'" + std::string(word) + "'"; }

// "name" of "--name" or "--name=value".
std::string_view NameOf(std::string_view word) {
  const std::size_t equals = word.find('=');
  // Callers pass only words starting with "--". For "--port=80", `equals` is 6, so the name is the
  // 4 characters from index 2: "port".
  return word.substr(2, equals == std::string_view::npos ? word.npos : equals - 2);
}

}  // namespace

bool Given::Has(std::string_view name) const { return options_.find(name) != options_.end(); }

std::string Given::Value(std::string_view name, std::string_view fallback) const {
  const auto it = options_.find(name);
  if (it == options_.end() || it->second.empty()) return std::string(fallback);
  // For a repeatable option the last value wins; Values gives them all.
  return it->second.back();
}

const std::vector<std::string>& Given::Values(std::string_view name) const {
  const auto it = options_.find(name);
  return it == options_.end() ? kNothing : it->second;
}

// A Run outcome prints nothing and gives 0.
int Report(const Outcome& outcome) {
  switch (outcome.kind) {
    case Outcome::Help:
    case Outcome::Version:
      std::fputs(outcome.text.c_str(), stdout);
      std::fflush(stdout);
      return 0;
    case Outcome::Error:
      std::fputs(outcome.text.c_str(), stderr);
      std::fflush(stderr);
      return 2;
    case Outcome::Run:
      break;
  }
  return 0;
}

Parser::Parser(std::string_view program, std::vector<std::string_view> synopsis,
               std::string_view description, std::vector<Option> options, std::size_t maxWords)
    : program_(program),
      synopsis_(synopsis),
      description_(description),
      options_(std::move(options)) {
  // The single-command form becomes one unnamed Command with no required words. PickedByOption
  // then returns it, and `maxWords` alone caps how many plain words TakeWord accepts.
  Command only;
  only.synopsis = std::move(synopsis);
  only.moreWords = maxWords;
  commands_.push_back(std::move(only));
}

Parser::Parser(std::string_view program, std::string_view description, std::vector<Option> options,
               std::vector<Command> commands, std::vector<std::string_view> moreSynopsis)
    : program_(program),
      description_(description),
      options_(std::move(options)),
      commands_(std::move(commands)) {
  for (const Command& c : commands_) {
    synopsis_.insert(synopsis_.end(), c.synopsis.begin(), c.synopsis.end());
    // A single command picked by its word switches Parse to word mode, where PickedByOption is
    // never consulted.
    wordCommands_ = wordCommands_ || (!c.name.empty() && !c.pickedByOption);
  }
  synopsis_.insert(synopsis_.end(), moreSynopsis.begin(), moreSynopsis.end());
}

namespace {

const Option* FindIn(const std::vector<Option>& options, std::string_view name) {
  const auto it =
      std::find_if(options.begin(), options.end(), [&](const Option& o) { return o.name == name; });
  return it == options.end() ? nullptr : &*it;
}

// "add", or "--import" for a command picked by its option.
std::string Title(const Command& command) {
  return (command.pickedByOption ? "--" : "") + std::string(command.name);
}

// "a", "a and b", "a, b and c" (or with "or").
std::string Listed(const std::vector<std::string>& items, std::string_view last = " and ") {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += i + 1 == items.size() ? last : ", ";
    text += items[i];
  }
  return text;
}

std::string Joined(const std::vector<std::string_view>& words) {
  std::string text;
  for (const std::string_view w : words) text += (text.empty() ? "" : " ") + std::string(w);
  return text;
}

}  // namespace

const Option* Parser::Find(std::string_view name, const Command* command) const {
  const Option* option = FindIn(options_, name);
  // A program-wide option shadows a command's option of the same name.
  return option != nullptr || command == nullptr ? option : FindIn(command->options, name);
}

// The command whose option comes first, before any "--". Looked for ahead of the reading, so
// that the command's other options may stand before it ("--header --import FILE"); no value
// starts with "-", so every word here that looks like the option is the option.
const Command* Parser::PickedByOption(int argc, const char* const argv[]) const {
  // The first command-picking option found wins. If there is none, the unnamed command is used.
  // With neither, the result is null, and Complete then lists the commands.
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    if (word == "--") break;
    if (!word.starts_with("--")) continue;
    for (const Command& c : commands_)
      if (c.pickedByOption && c.name == NameOf(word)) return &c;
  }
  for (const Command& c : commands_)
    if (c.name.empty()) return &c;
  return nullptr;
}

const Command* Parser::PickedByWord(std::string_view word) const {
  for (const Command& c : commands_)
    if (!c.pickedByOption && !c.name.empty() && c.name == word) return &c;
  return nullptr;
}

Outcome Parser::Parse(int argc, const char* const argv[], Given* given) const {
  *given = Given();
  // In word mode the command stays null until the first plain word, so a command's own option
  // placed before its word is not found by Find.
  const Command* command = wordCommands_ ? nullptr : PickedByOption(argc, argv);
  if (command != nullptr) given->command_ = command->name;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    if (!optionsEnded) {
      // Help and version are honoured only when reached, so "--bogus --help" fails on "--bogus"
      // first.
      if (word == "-h" || word == "--help") return {Outcome::Help, Usage()};
      if (word == "--version") return {Outcome::Version, program_ + " " + kSuiteVersion + "\n"};
      if (word == "--") {
        optionsEnded = true;
        continue;
      }
    }
    if (!optionsEnded && LooksLikeOption(word)) {
      if (Outcome o = TakeOption(argc, argv, &i, command, given); o.kind != Outcome::Run) return o;
    } else if (command == nullptr && wordCommands_) {
      command = PickedByWord(word);
      if (command == nullptr) return Fail("unknown command " + Quoted(word));
      given->command_ = command->name;
    } else if (Outcome o = TakeWord(word, command, given); o.kind != Outcome::Run) {
      return o;
    }
  }
  return Complete(command, *given);
}

// The option at argv[*i], with its value ("--name=VALUE", or the next word, moving *i on).
Outcome Parser::TakeOption(int argc, const char* const argv[], int* i, const Command* command,
                           Given* given) const {
  const std::string_view word = argv[*i];
  // A single-dash word other than "-h" is never an option.
  if (!word.starts_with("--")) return Fail("unknown option " + Quoted(word));
  const std::size_t equals = word.find('=');
  const std::string_view name = NameOf(word);
  const std::string dashed = "--" + std::string(name);
  const Option* option = Find(name, command);
  // The option part without "=value" is passed along, so the message names what was typed.
  if (option == nullptr) return NotOurs(name, word.substr(0, equals), command);
  std::string value;
  if (option->valueName.empty()) {
    // A switch refuses even an empty "=" value, such as "--headless=".
    if (equals != std::string_view::npos) return Fail(dashed + " takes no value");
  } else if (equals != std::string_view::npos) {
    value = word.substr(equals + 1);
  } else if (*i + 1 >= argc) {
    return Fail(dashed + " needs a value (" + std::string(option->valueName) + ")");
  } else if (LooksLikeOption(argv[*i + 1])) {
    // Most likely the value was forgotten; acting on the next option's name as a folder,
    // a port or a file would be worse than stopping.
    return Fail(dashed + " needs a value (" + std::string(option->valueName) +
                "), not the option-like " + Quoted(argv[*i + 1]) + " (write " + dashed +
                "=VALUE for a value that starts with '-')");
  } else {
    // The value is consumed, so the loop in Parse skips it.
    value = argv[++*i];
  }
  // This covers both "--name=" and an empty next word, such as "" from an unset variable.
  if (!option->valueName.empty() && value.empty())
    return Fail(dashed + " needs a value (" + std::string(option->valueName) +
                "); it was given an empty one");
  // The entry is created here. A switch stores one empty string, so Has is true and Value returns
  // "" rather than the fallback.
  std::vector<std::string>& values = given->options_[std::string(name)];
  if (!values.empty() && !option->repeatable) return Fail(dashed + " is given more than once");
  values.push_back(std::move(value));
  return {};
}

// An option the picked command does not read: another command's, or nobody's.
Outcome Parser::NotOurs(std::string_view name, std::string_view dashed,
                        const Command* command) const {
  std::vector<std::string> owners;
  std::vector<std::string> pickers;
  for (const Command& c : commands_) {
    if (FindIn(c.options, name) != nullptr) owners.push_back(Title(c));
    if (c.pickedByOption) pickers.push_back(Title(c));
  }
  if (owners.empty()) return Fail("unknown option " + Quoted(dashed));
  // The option is itself a command picker, such as "--export" given while "--import" picked the
  // command. That case is refused as a choice between pickers, listing them all, for example
  // "--import and --export: one of them at a time".
  if (std::find(pickers.begin(), pickers.end(), "--" + std::string(name)) != pickers.end())
    return Fail(Listed(pickers) + ": one of them at a time");
  std::string message = "--" + std::string(name) + " goes only with " + Listed(owners);
  if (command != nullptr && !command->name.empty())
    message += "; it does not apply to " + Title(*command);
  return Fail(message);
}

Outcome Parser::TakeWord(std::string_view word, const Command* command, Given* given) const {
  if (command == nullptr) return Fail("unexpected argument " + Quoted(word));
  const std::size_t taken = given->words_.size();
  // Words fill `words` first, then up to `moreWords` extra. For example, with words
  // {"RELEASE_DIR"} and moreWords 0, the second word finds taken 1, and 1 - 1 = 0 >= 0 refuses it.
  if (taken >= command->words.size() && taken - command->words.size() >= command->moreWords) {
    std::string message = "unexpected argument " + Quoted(word);
    if (!command->name.empty())
      message += " (" + Title(*command) + " takes " +
                 (command->words.empty() ? "none" : Joined(command->words)) + ")";
    return Fail(message);
  }
  given->words_.emplace_back(word);
  return {};
}

// What can only be told at the end: a command, its words and the options it needs.
Outcome Parser::Complete(const Command* command, const Given& given) const {
  if (command == nullptr) {
    std::vector<std::string> names;
    for (const Command& c : commands_) names.push_back(Title(c));
    return Fail("a command is needed: " + Listed(names, " or "));
  }
  // The first missing word is named: with words {"A", "B"} and one given, "B is missing".
  if (given.words_.size() < command->words.size()) {
    return Fail(Title(*command) + " takes " + Joined(command->words) + "; " +
                std::string(command->words[given.words_.size()]) + " is missing");
  }
  // Needed options are checked in order, and only the first missing one is reported.
  for (const std::string_view need : command->needs) {
    if (given.Has(need)) continue;
    const Option* option = Find(need, command);
    return Fail(Title(*command) + " needs --" + std::string(need) +
                (option != nullptr && !option->valueName.empty()
                     ? " " + std::string(option->valueName)
                     : ""));
  }
  return {};
}

Outcome Parser::Fail(std::string_view message) const {
  // Every error carries the full usage after a blank line.
  return {Outcome::Error, program_ + ": " + std::string(message) + "\n\n" + Usage()};
}

std::string Parser::Usage() const {
  std::string text;
  for (std::size_t i = 0; i < synopsis_.size(); ++i) {
    text += i == 0 ? "usage: " : "       ";
    // A line that starts with a blank continues the form above it.
    const bool continued = i > 0 && synopsis_[i].starts_with(' ');
    text += continued ? std::string(program_.size(), ' ') : program_;
    if (!synopsis_[i].empty()) text += (continued ? "" : " ") + std::string(synopsis_[i]);
    text += "\n";
  }
  if (!description_.empty()) text += "\n" + std::string(description_) + "\n";
  return text + OptionTable();
}

std::string Parser::OptionTable() const {
  std::vector<const Option*> listed;
  // `any` records whether options were declared at all. If they all turn out hidden or without
  // help, no table is printed, not even the help and version lines. A program with no options at
  // all still gets those two lines.
  bool any = !options_.empty();
  for (const Option& o : options_) listed.push_back(&o);
  for (const Command& c : commands_) {
    for (const Option& o : c.options) listed.push_back(&o);
    any = any || !c.options.empty();
  }
  std::erase_if(listed, [](const Option* o) { return o->hidden || o->help.empty(); });
  if (any && listed.empty()) return {};
  std::string text = "\noptions:\n";
  const auto line = [&text](std::string left, std::string_view help) {
    left = "  " + left;
    // A left part too wide for column 28 puts its help on the next line at that column. For
    // example, "  --program-folder DIR" is 22 characters, and 22 + 2 <= 28, so it is padded to 28
    // instead.
    if (left.size() + 2 > kHelpColumn)
      left += "\n" + std::string(kHelpColumn, ' ');
    else
      left.resize(kHelpColumn, ' ');
    text += left + std::string(help) + "\n";
  };
  for (const Option* o : listed)
    line(
        "--" + std::string(o->name) + (o->valueName.empty() ? "" : " " + std::string(o->valueName)),
        o->help);
  line("-h, --help", "Print this help and end.");
  line("--version", "Print the program's name and version and end.");
  return text;
}

bool Reading::Parse(int argc, const char* const argv[]) {
  // The outcome is stored so that later Refuse calls can tell whether an error is already kept.
  outcome_ = parser_.Parse(argc, argv, &given_);
  return Valid();
}

long long Reading::Number(std::string_view name, long long fallback, long long min, long long max,
                          std::string_view range) {
  // An option that was not given returns `fallback` with no range check.
  if (!given_.Has(name)) return fallback;
  long long number = fallback;
  if (!ToNumber(given_.Value(name), min, max, &number)) {
    Refuse("--" + std::string(name) + ": " +
           (range.empty()
                ? "a whole number from " + std::to_string(min) + " to " + std::to_string(max)
                : std::string(range)));
    return fallback;
  }
  return number;
}

void Reading::Refuse(std::string_view message) {
  // Only the first refusal is kept, so the message names the first mistake.
  if (Valid()) outcome_ = parser_.Fail(message);
}

bool ToNumber(std::string_view text, long long min, long long max, long long* number) {
  // At most 18 digits fit in a long long, so `n * 10` cannot overflow. No sign or blank is
  // accepted.
  if (text.empty() || text.size() > 18) return false;
  long long n = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  if (n < min || n > max) return false;
  *number = n;
  return true;
}

}  // namespace cli
