#include "common/commandline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const cli::Parser& TestParser() {
  static const cli::Parser parser("prog", {"[--folder DIR] [--quiet] WORD"}, "A test program.",
                                  {{"folder", "DIR", "A folder."}, {"quiet", "", "Say less."},
                                   {"secret", "X", "Not shown.", true}, {"tag", "T", "A tag.", false, true}},
                                  1);
  return parser;
}

struct Case {
  std::vector<const char*> args;  // without the program name
  cli::Outcome::Kind kind;
  std::string text;     // contained in the outcome's text
  std::string folder;   // for Run: the --folder value
};

// The forms the programs' tables do not reach: "=" values, a switch with a value, a value
// missing at the end or empty, an option given twice, words beyond what the program takes.
TEST(CommandLine, Forms) {
  const Case cases[] = {
      {{"--folder", "/a", "w"}, cli::Outcome::Run, "", "/a"},
      {{"--folder=/a", "--folder", "/b"}, cli::Outcome::Error, "prog: --folder is given more than once", ""},
      {{"--quiet", "--quiet"}, cli::Outcome::Error, "prog: --quiet is given more than once", ""},
      {{"--tag", "a", "--tag=b", "--folder", "/a"}, cli::Outcome::Run, "", "/a"},
      // An empty value (an unset variable in a script) is no value: never "the default".
      {{"--folder="}, cli::Outcome::Error, "prog: --folder needs a value (DIR); it was given an empty one", ""},
      {{"--folder", "", "w"}, cli::Outcome::Error, "prog: --folder needs a value (DIR); it was given an empty one", ""},
      {{"--tag=", "--tag", "a"}, cli::Outcome::Error, "prog: --tag needs a value (T)", ""},
      {{"--folder=-odd-"}, cli::Outcome::Run, "", "-odd-"},
      {{"--folder", "-"}, cli::Outcome::Run, "", "-"},  // a lone "-" is a word, not an option
      {{"--folder", "-odd-"}, cli::Outcome::Error, "prog: --folder needs a value (DIR), not the option-like '-odd-'", ""},
      {{"--folder"}, cli::Outcome::Error, "prog: --folder needs a value (DIR)\n", ""},
      {{"--quiet=yes"}, cli::Outcome::Error, "prog: --quiet takes no value", ""},
      {{"-q"}, cli::Outcome::Error, "prog: unknown option '-q'", ""},
      {{"--nope=1"}, cli::Outcome::Error, "prog: unknown option '--nope'\n\nusage: prog", ""},
      {{"one", "two"}, cli::Outcome::Error, "prog: unexpected argument 'two'", ""},
      {{"--nope", "--help"}, cli::Outcome::Error, "unknown option '--nope'", ""},
      {{"one", "--help", "--nope"}, cli::Outcome::Help, "usage: prog [--folder DIR] [--quiet] WORD\n", ""},
      {{"--version"}, cli::Outcome::Version, "prog ", ""},
  };
  for (const Case& c : cases) {
    std::vector<const char*> argv{"prog"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    std::string what;
    for (const char* a : c.args) what += std::string(a) + " ";
    cli::Given given;
    const cli::Outcome outcome = TestParser().Parse(static_cast<int>(argv.size()), argv.data(), &given);
    EXPECT_EQ(outcome.kind, c.kind) << what;
    EXPECT_NE(outcome.text.find(c.text), std::string::npos) << what << "\n" << outcome.text;
    if (c.kind == cli::Outcome::Run) {
      EXPECT_EQ(given.Value("folder"), c.folder) << what;
    }
  }
  const char* repeated[] = {"prog", "--tag", "a", "--tag=b"};
  cli::Given given;
  ASSERT_EQ(TestParser().Parse(4, repeated, &given).kind, cli::Outcome::Run);
  EXPECT_EQ(given.Values("tag"), (std::vector<std::string>{"a", "b"}));
  const std::string usage = TestParser().Usage();
  EXPECT_NE(usage.find("  --folder DIR"), std::string::npos) << usage;
  EXPECT_EQ(usage.find("secret"), std::string::npos) << usage;
}

TEST(CommandLine, Numbers) {
  long long n = -1;
  EXPECT_TRUE(cli::ToNumber("0", 0, 65535, &n) && n == 0);
  EXPECT_TRUE(cli::ToNumber("65535", 0, 65535, &n) && n == 65535);
  for (const char* bad : {"", "65536", "-1", "+1", " 1", "1 ", "1e3", "0x10", "99999999999999999999"})
    EXPECT_FALSE(cli::ToNumber(bad, 0, 65535, &n)) << bad;
}

}  // namespace
