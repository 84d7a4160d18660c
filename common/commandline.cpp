#include "common/commandline.h"

#include <algorithm>
#include <cstdio>

#include "common/version.h"

namespace cli {

namespace {

const std::vector<std::string> kNothing;

// Help texts start in this column, so the options read as a table.
constexpr std::size_t kHelpColumn = 28;

bool LooksLikeOption(std::string_view word) { return word.size() > 1 && word.front() == '-'; }

std::string Quoted(std::string_view word) { return "'" + std::string(word) + "'"; }

}  // namespace

bool Given::Has(std::string_view name) const { return options_.find(name) != options_.end(); }

std::string Given::Value(std::string_view name, std::string_view fallback) const {
  const auto it = options_.find(name);
  if (it == options_.end() || it->second.empty()) return std::string(fallback);
  return it->second.back();
}

const std::vector<std::string>& Given::Values(std::string_view name) const {
  const auto it = options_.find(name);
  return it == options_.end() ? kNothing : it->second;
}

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

Parser::Parser(std::string_view program, std::vector<std::string_view> synopsis, std::string_view description,
               std::vector<Option> options, std::size_t maxWords)
    : program_(program),
      synopsis_(std::move(synopsis)),
      description_(description),
      options_(std::move(options)),
      maxWords_(maxWords) {}

const Option* Parser::Find(std::string_view name) const {
  const auto it = std::find_if(options_.begin(), options_.end(), [&](const Option& o) { return o.name == name; });
  return it == options_.end() ? nullptr : &*it;
}

Outcome Parser::Parse(int argc, const char* const argv[], Given* given) const {
  *given = Given();
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    if (word == "-h" || word == "--help") return {Outcome::Help, Usage()};
    if (word == "--version") return {Outcome::Version, program_ + " " + kSuiteVersion + "\n"};
    if (!LooksLikeOption(word)) {
      if (given->words_.size() >= maxWords_) return Fail("unexpected argument " + Quoted(word));
      given->words_.emplace_back(word);
      continue;
    }
    if (!word.starts_with("--")) return Fail("unknown option " + Quoted(word));
    const std::size_t equals = word.find('=');
    const std::string_view name = word.substr(2, equals == std::string_view::npos ? word.npos : equals - 2);
    const Option* option = Find(name);
    if (option == nullptr) return Fail("unknown option " + Quoted(word.substr(0, equals)));
    const std::string dashed = "--" + std::string(name);
    std::string value;
    if (option->valueName.empty()) {
      if (equals != std::string_view::npos) return Fail(dashed + " takes no value");
    } else if (equals != std::string_view::npos) {
      value = word.substr(equals + 1);
    } else if (i + 1 >= argc) {
      return Fail(dashed + " needs a value (" + std::string(option->valueName) + ")");
    } else if (LooksLikeOption(argv[i + 1])) {
      // Most likely the value was forgotten; acting on the next option's name as a folder,
      // a port or a file would be worse than stopping.
      return Fail(dashed + " needs a value (" + std::string(option->valueName) + "), not the option-like " +
                  Quoted(argv[i + 1]) + " (write " + dashed + "=VALUE for a value that starts with '-')");
    } else {
      value = argv[++i];
    }
    if (!option->valueName.empty() && value.empty())
      return Fail(dashed + " needs a value (" + std::string(option->valueName) + "); it was given an empty one");
    std::vector<std::string>& values = given->options_[std::string(name)];
    if (!values.empty() && !option->repeatable) return Fail(dashed + " is given more than once");
    values.push_back(std::move(value));
  }
  return {};
}

Outcome Parser::Fail(std::string_view message) const {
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
  text += "\noptions:\n";
  const auto line = [&text](std::string left, std::string_view help) {
    left = "  " + left;
    if (left.size() + 2 > kHelpColumn) left += "\n" + std::string(kHelpColumn, ' ');
    else left.resize(kHelpColumn, ' ');
    text += left + std::string(help) + "\n";
  };
  for (const Option& o : options_) {
    if (o.hidden) continue;
    line("--" + std::string(o.name) + (o.valueName.empty() ? "" : " " + std::string(o.valueName)), o.help);
  }
  line("-h, --help", "Print this help and end.");
  line("--version", "Print the program's name and version and end.");
  return text;
}

bool ToNumber(std::string_view text, long long min, long long max, long long* number) {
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
