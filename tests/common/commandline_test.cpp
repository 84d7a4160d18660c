/*
 * Tests cli::Parser through tables of argument lists. Each case runs Parse with a program name
 * prepended and checks the outcome kind and a substring of its text. For Run outcomes it also
 * checks what cli::Given holds. The parsers are built once in function-local statics and shared
 * across cases: a plain parser, one whose first word picks the command, and one whose options pick
 * the command. Usage text, numbers read through cli::Reading, and the bare ToNumber check each
 * have their own test.
 */
#include "common/commandline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The options are folder (with a value), quiet (a switch), secret (kept out of the usage text) and
// tag (accepted more than once). The last argument 1 lets at most one word through, so "one two"
// fails on "two".
const cli::Parser& TestParser() {
  static const cli::Parser parser("prog", {"[--folder DIR] [--quiet] WORD"}, "A test program.",
                                  {{"folder", "DIR", "A folder."},
                                   {"quiet", "", "Say less."},
                                   {"secret", "X", "Not shown.", true},
                                   {"tag", "T", "A tag.", false, true}},
                                  1);
  return parser;
}

struct Case {
  std::vector<const char*> args;  // without the program name
  cli::Outcome::Kind kind;
  // The text is matched with find, so an empty text accepts any outcome text.
  std::string text;    // contained in the outcome's text
  std::string folder;  // for Run: the --folder value
};

// The forms the programs' tables do not reach: "=" values, a switch with a value, a value
// missing at the end or empty, an option given twice, words beyond what the program takes.
TEST(CommandLine, Forms) {
  // Order counts: an unknown option before --help is an error, while --help before one gives help,
  // so the parser reports whichever comes first. A value after "=" is taken as is even when it
  // starts with "-", but a separate value that looks like an option is refused.
  const Case cases[] = {
      {{"--folder", "/a", "w"}, cli::Outcome::Run, "", "/a"},
      {{"--folder=/a", "--folder", "/b"},
       cli::Outcome::Error,
       "prog: --folder is given more than once",
       ""},
      {{"--quiet", "--quiet"}, cli::Outcome::Error, "prog: --quiet is given more than once", ""},
      {{"--tag", "a", "--tag=b", "--folder", "/a"}, cli::Outcome::Run, "", "/a"},
      // An empty value (an unset variable in a script) is no value: never "the default".
      {{"--folder="},
       cli::Outcome::Error,
       "prog: --folder needs a value (DIR); it was given an empty one",
       ""},
      {{"--folder", "", "w"},
       cli::Outcome::Error,
       "prog: --folder needs a value (DIR); it was given an empty one",
       ""},
      {{"--tag=", "--tag", "a"}, cli::Outcome::Error, "prog: --tag needs a value (T)", ""},
      {{"--folder=-odd-"}, cli::Outcome::Run, "", "-odd-"},
      {{"--folder", "-"}, cli::Outcome::Run, "", "-"},  // a lone "-" is a word, not an option
      {{"--folder", "-odd-"},
       cli::Outcome::Error,
       "prog: --folder needs a value (DIR), not the option-like '-odd-'",
       ""},
      {{"--folder"}, cli::Outcome::Error, "prog: --folder needs a value (DIR)\n", ""},
      {{"--quiet=yes"}, cli::Outcome::Error, "prog: --quiet takes no value", ""},
      {{"-q"}, cli::Outcome::Error, "prog: unknown option '-q'", ""},
      {{"--nope=1"}, cli::Outcome::Error, "prog: unknown option '--nope'\n\nusage: prog", ""},
      {{"one", "two"}, cli::Outcome::Error, "prog: unexpected argument 'two'", ""},
      {{"--nope", "--help"}, cli::Outcome::Error, "unknown option '--nope'", ""},
      {{"one", "--help", "--nope"},
       cli::Outcome::Help,
       "usage: prog [--folder DIR] [--quiet] WORD\n",
       ""},
      {{"--version"}, cli::Outcome::Version, "prog ", ""},
  };
  for (const Case& c : cases) {
    // Parse expects argv[0] to be the program name, as it is in main.
    std::vector<const char*> argv{"prog"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    std::string what;
    // The joined arguments label each failure.
    for (const char* a : c.args) what += std::string(a) + " ";
    cli::Given given;
    const cli::Outcome outcome =
        TestParser().Parse(static_cast<int>(argv.size()), argv.data(), &given);
    EXPECT_EQ(outcome.kind, c.kind) << what;
    EXPECT_NE(outcome.text.find(c.text), std::string::npos) << what << "\n" << outcome.text;
    if (c.kind == cli::Outcome::Run) {
      EXPECT_EQ(given.Value("folder"), c.folder) << what;
    }
  }
  // A repeatable option keeps every value in the order given, whether written with "=" or as a
  // separate word.
  const char* repeated[] = {"prog", "--tag", "a", "--tag=b"};
  cli::Given given;
  ASSERT_EQ(TestParser().Parse(4, repeated, &given).kind, cli::Outcome::Run);
  EXPECT_EQ(given.Values("tag"), (std::vector<std::string>{"a", "b"}));
  const std::string usage = TestParser().Usage();
  EXPECT_NE(usage.find("  --folder DIR"), std::string::npos) << usage;
  // The hidden option stays out of the usage text.
  EXPECT_EQ(usage.find("secret"), std::string::npos) << usage;
}

// A tool whose first word picks the command; its options are described in prose, so they
// carry no help text.
const cli::Parser& WordCommands() {
  // make takes one word. send takes two words and needs --key, and --force is allowed only after
  // send.
  cli::Command make;
  make.name = "make";
  make.synopsis = {"make NAME"};
  make.words = {"NAME"};
  cli::Command send;
  send.name = "send";
  send.synopsis = {"send DIR FILE --key K", "     [--force]"};
  send.options = {{"key", "K", ""}, {"force", "", ""}};
  send.words = {"DIR", "FILE"};
  send.needs = {"key"};
  // verbose is shared by both commands, and the last synopsis line is added to the usage after the
  // commands' lines.
  static const cli::Parser parser("tool", "Makes and sends.", {{"verbose", "", ""}}, {make, send},
                                  {"--help | --version"});
  return parser;
}

// A program that runs its window unless one of its command options picks a command.
const cli::Parser& OptionCommands() {
  // This command has no name, so it runs when no command option is given, and it takes any number
  // of words.
  cli::Command window;
  window.synopsis = {"[WORD...]"};
  window.moreWords = cli::kAnyNumberOfWords;
  // print, import and undo are each picked by an option of their own name, and --header belongs to
  // import alone, as the cases below show.
  cli::Command print{"print", true, {"--print FILE"}, {{"print", "FILE", "Print FILE."}}};
  cli::Command import{
      "import",
      true,
      {"--import FILE [--header]"},
      {{"import", "FILE", "Import FILE."}, {"header", "", "Row 1 names the fields."}}};
  cli::Command undo{"undo", true, {"--undo"}, {{"undo", "", "Undo the last import."}}};
  static const cli::Parser parser("app", "An app.", {{"folder", "DIR", "A folder."}},
                                  {window, print, import, undo});
  return parser;
}

struct CommandCase {
  // A reference is enough, because every parser here lives in a static.
  const cli::Parser& parser;
  std::vector<const char*> args;  // without the program name
  cli::Outcome::Kind kind;
  std::string text;                // contained in the outcome's text
  std::string command;             // for Run: the command picked
  std::vector<std::string> words;  // for Run: the words given
};

// Picking a command, refusing what goes with another one, and "--" ending the options.
TEST(CommandLine, Commands) {
  const cli::Parser& tool = WordCommands();
  const cli::Parser& app = OptionCommands();
  // After "--" every argument is a word, even "--version" or a second "--". In the word-command
  // tool, the first word after "--" still names the command. An option that belongs to one command
  // is refused with another command or with none. Words and shared options may interleave, and the
  // option-picked commands exclude each other.
  const CommandCase cases[] = {
      {tool, {"make", "a"}, cli::Outcome::Run, "", "make", {"a"}},
      {tool,
       {"--verbose", "send", "--key=k", "d", "f", "--force"},
       cli::Outcome::Run,
       "",
       "send",
       {"d", "f"}},
      {tool, {"make", "--", "-h"}, cli::Outcome::Run, "", "make", {"-h"}},
      {tool, {"--", "make", "--version"}, cli::Outcome::Run, "", "make", {"--version"}},
      {tool, {"--", "--help"}, cli::Outcome::Error, "tool: unknown command '--help'", "", {}},
      {tool,
       {"make", "--", "a", "--"},
       cli::Outcome::Error,
       "unexpected argument '--' (make takes NAME)",
       "",
       {}},
      {tool, {"make", "a", "--help"}, cli::Outcome::Help, "usage: tool make NAME\n", "", {}},
      {tool, {}, cli::Outcome::Error, "tool: a command is needed: make or send", "", {}},
      {tool, {"bake", "a"}, cli::Outcome::Error, "tool: unknown command 'bake'", "", {}},
      {tool,
       {"make", "a", "--key", "k"},
       cli::Outcome::Error,
       "--key goes only with send; it does not apply to make",
       "",
       {}},
      {tool,
       {"--force", "send"},
       cli::Outcome::Error,
       "tool: --force goes only with send\n",
       "",
       {}},
      {tool,
       {"send", "d", "--key", "k"},
       cli::Outcome::Error,
       "send takes DIR FILE; FILE is missing",
       "",
       {}},
      {tool, {"send", "d", "f"}, cli::Outcome::Error, "tool: send needs --key K\n", "", {}},
      {tool,
       {"send", "d", "f", "g", "--key", "k"},
       cli::Outcome::Error,
       "unexpected argument 'g' (send takes DIR FILE)",
       "",
       {}},
      {tool,
       {"send", "d", "f", "--key", "--"},
       cli::Outcome::Error,
       "--key needs a value (K), not the option-like '--'",
       "",
       {}},
      {tool,
       {"send", "d", "f", "--key", "k", "--key", "k"},
       cli::Outcome::Error,
       "--key is given more than once",
       "",
       {}},
      {app, {"w1", "--folder", "/a", "w2"}, cli::Outcome::Run, "", "", {"w1", "w2"}},
      {app, {"--header", "--import", "f"}, cli::Outcome::Run, "", "import", {}},
      {app, {"--print=f"}, cli::Outcome::Run, "", "print", {}},
      {app,
       {"--print", "f", "w"},
       cli::Outcome::Error,
       "unexpected argument 'w' (--print takes none)",
       "",
       {}},
      {app, {"--", "--print", "f"}, cli::Outcome::Run, "", "", {"--print", "f"}},
      {app,
       {"--print", "a", "--import", "b"},
       cli::Outcome::Error,
       "app: --print, --import and --undo: one of them at a time",
       "",
       {}},
      {app, {"--undo", "--print=a"}, cli::Outcome::Error, "one of them at a time", "", {}},
      {app,
       {"--undo", "--header"},
       cli::Outcome::Error,
       "--header goes only with --import; it does not apply to --undo",
       "",
       {}},
      {app, {"--header"}, cli::Outcome::Error, "app: --header goes only with --import\n", "", {}},
      {app,
       {"--import=a", "--import", "b"},
       cli::Outcome::Error,
       "--import is given more than once",
       "",
       {}},
      {app,
       {"--nope", "--import", "b"},
       cli::Outcome::Error,
       "app: unknown option '--nope'",
       "",
       {}},
      {TestParser(), {"--", "-q"}, cli::Outcome::Run, "", "", {"-q"}},
      {TestParser(),
       {"--", "--folder", "/a"},
       cli::Outcome::Error,
       "unexpected argument '/a'",
       "",
       {}},
  };
  // This is the same loop as in Forms, with the parser taken from each case.
  for (const CommandCase& c : cases) {
    std::vector<const char*> argv{"prog"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    std::string what;
    for (const char* a : c.args) what += std::string(a) + " ";
    cli::Given given;
    const cli::Outcome outcome = c.parser.Parse(static_cast<int>(argv.size()), argv.data(), &given);
    EXPECT_EQ(outcome.kind, c.kind) << what << "\n" << outcome.text;
    EXPECT_NE(outcome.text.find(c.text), std::string::npos) << what << "\n" << outcome.text;
    if (c.kind == cli::Outcome::Run) {
      // CommandName is empty for the unnamed window command.
      EXPECT_EQ(given.CommandName(), c.command) << what;
      EXPECT_EQ(given.Words(), c.words) << what;
    }
  }
}

// Each command's synopsis in turn; options with a help text in one table, shared ones first;
// no table where the description tells of the options.
TEST(CommandLine, CommandUsage) {
  // The full text is fixed. Each command's first synopsis line follows "usage:", later lines are
  // aligned under it, and there is no options table because no option here has help text.
  EXPECT_EQ(WordCommands().Usage(),
            "usage: tool make NAME\n"
            "       tool send DIR FILE --key K\n"
            "                [--force]\n"
            "       tool --help | --version\n"
            "\n"
            "Makes and sends.\n");
  const std::string usage = OptionCommands().Usage();
  EXPECT_NE(
      usage.find(
          "usage: app [WORD...]\n       app --print FILE\n       app --import FILE [--header]\n"
          "       app --undo\n"),
      std::string::npos)
      << usage;
  // Shared options come before the import options in the table.
  const std::size_t folder = usage.find("  --folder DIR");
  const std::size_t header = usage.find("  --header");
  EXPECT_TRUE(folder != std::string::npos && header != std::string::npos && folder < header)
      << usage;
  // The surrounding spaces keep the synopsis line "app --undo" from matching, so only the table
  // row counts.
  EXPECT_LT(header, usage.find("  --undo  ")) << usage;
}

// Numbers read one by one: the fallback where none is given or one is refused, and the first
// refusal is the one reported.
TEST(CommandLine, ReadingNumbers) {
  // Number returns the fallback when the option is absent or refused. Only the first refusal, in
  // call order, becomes the error.
  struct ReadCase {
    std::vector<const char*> args;
    long long port;
    long long count;
    std::string error;  // empty: valid
  };
  // In the fourth case --count appears first on the line, but port is read first, so the port
  // message is the one reported. Without a description, the message is built from the range, as in
  // the last case.
  const ReadCase cases[] = {
      {{}, 3071, 1, ""},
      {{"--port", "0", "--count=9"}, 0, 9, ""},
      {{"--port", "65536"}, 3071, 1, "prog: --port: a port from 0 to 65535\n"},
      {{"--count", "x", "--port", "http"}, 3071, 1, "prog: --port: a port from 0 to 65535\n"},
      {{"--count", "0"}, 3071, 1, "prog: --count: a whole number from 1 to 10\n"},
  };
  for (const ReadCase& c : cases) {
    // Each case gets a new Reading, since a Reading keeps the first error it meets.
    cli::Reading line(cli::Parser("prog", {"[--port N] [--count N]"}, "",
                                  {{"port", "N", "A port."}, {"count", "N", "How many."}}));
    std::vector<const char*> argv{"prog"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    // Parse succeeds even for values that Number later refuses; only Number judges the numbers.
    ASSERT_TRUE(line.Parse(static_cast<int>(argv.size()), argv.data()));
    EXPECT_EQ(line.Number("port", 3071, 0, 65535, "a port from 0 to 65535"), c.port);
    EXPECT_EQ(line.Number("count", 1, 1, 10), c.count);
    EXPECT_EQ(line.Valid(), c.error.empty());
    // Every text starts with the empty string, so valid cases pass this check whatever the text.
    EXPECT_TRUE(line.Result().text.starts_with(c.error)) << line.Result().text;
  }
}

// Only plain decimal digits within the bounds are accepted. An empty text, a sign, spaces, an
// exponent, a hex prefix and a number too big for long long are all refused.
TEST(CommandLine, Numbers) {
  long long n = -1;
  EXPECT_TRUE(cli::ToNumber("0", 0, 65535, &n) && n == 0);
  EXPECT_TRUE(cli::ToNumber("65535", 0, 65535, &n) && n == 65535);
  for (const char* bad :
       {"", "65536", "-1", "+1", " 1", "1 ", "1e3", "0x10", "99999999999999999999"})
    EXPECT_FALSE(cli::ToNumber(bad, 0, 65535, &n)) << bad;
}

}  // namespace
