/*
 * Builds sheetload's command-line parser from four commands and turns its result into a
 * CommandLine. The window command has no name and no option that picks it, while print, import and
 * undo-last are each picked by their own option. ParseCommandLine returns early on any outcome
 * other than Run. It then rejects stray words, records the picked command as flags, and reads the
 * import options for every command. The parser is a function-local static, so it is built only on
 * the first call.
 */
#include "sheetload/app/cmdoptions.h"

#include <limits>

namespace {

// The window runs when none of the others is asked for. Every command takes the start words.
cli::Command Window() {
  return {.synopsis = {"RECALL | DEBUGING [--program-folder DIR]"},
          .moreWords = cli::kAnyNumberOfWords};
}

cli::Command Print() {
  // With pickedByOption, giving --print both picks this command and carries its FILE value.
  return {.name = "print",
          .pickedByOption = true,
          .synopsis = {"--print FILE"},
          .options = {{"print", "FILE", "Print FILE's grid as TAB-separated UTF-8 text."}},
          .moreWords = cli::kAnyNumberOfWords};
}

// Its options mean nothing without it: a "--dry-run" beside "--undo-last" must not undo for real.
cli::Command Import() {
  return {
      .name = "import",
      .pickedByOption = true,
      .synopsis =
          {"DEBUGING --import FILE (--header | --map A=NAME,C=HPHONE,...) [--delete-all]",
           "          [--concern] [--from-row N] [--area-code 02] [--group TEXT] [--linefeed TEXT]",
           "          [--labels] [--dry-run] [--reject-report PATH]"},
      .options =
          {
              {"import", "FILE", "Convert FILE into ADDR without a window."},
              {"header", "", "Row 1 holds ADDR field names (an export of the main program)."},
              {"map", "COLUMNS", "Sheet columns to ADDR fields, e.g. A=NAME,C=HPHONE."},
              {"delete-all", "", "Delete every ADDR row first."},
              {"concern", "", "Build the relation lists afterwards."},
              {"from-row", "N", "Start at sheet row N."},
              {"area-code", "CODE", "Area code for phone numbers without one."},
              {"group", "TEXT", "Group name (CONCERN1) of every new row."},
              {"linefeed", "TEXT", "Marker that becomes a line break in MEMO."},
              {"labels", "", "Mark rows with an address for mailing labels."},
              {"dry-run", "", "Run every rule and check, write nothing, print the summary."},
              {"reject-report", "PATH", "Write the rows and values left out to PATH (CSV)."},
          },
      .moreWords = cli::kAnyNumberOfWords};
}

cli::Command UndoLast() {
  return {.name = "undo-last",
          .pickedByOption = true,
          .synopsis = {"DEBUGING --undo-last [--program-folder DIR]"},
          .options = {{"undo-last", "", "Undo the most recent import into the database."}},
          .moreWords = cli::kAnyNumberOfWords};
}

// The only words the program takes are the ones it is started with.
std::string UnexpectedWord(const cli::Given& given) {
  // A word passes when it contains either start word anywhere, so a longer word such as "XRECALL"
  // is accepted too. The first word holding neither is reported.
  for (const std::string& word : given.Words())
    if (word.find("RECALL") == std::string::npos && word.find("DEBUGING") == std::string::npos)
      return "unexpected argument '" + word + "' (the words it takes are RECALL and DEBUGING)";
  // An empty result means every word passed, and the caller tests only for emptiness.
  return {};
}

// The import's own options, read whether or not it runs (they are given only with it).
// Empty, or what is wrong with a value.
std::string ReadImport(const cli::Given& given, ImportCommand* command) {
  command->file = given.Value("import");
  command->header = given.Has("header");
  std::string error;
  // --map is parsed only when given. On a parse error the fields set below keep their defaults.
  if (given.Has("map") && !ParseColumnMap(given.Value("map"), command->map, &error)) return error;
  ConversionOptions& o = command->options;
  // Set for every command, since ReadImport runs whenever parsing reached Run.
  o.started = true;
  o.deleteAll = given.Has("delete-all");
  o.buildConcern = given.Has("concern");
  if (given.Has("from-row")) {
    long long row = 0;
    // The range of 1 to the largest int makes the cast on the line below keep the value exactly. A
    // "0" or a non-number fails here.
    if (!cli::ToNumber(given.Value("from-row"), 1, std::numeric_limits<int>::max(), &row))
      return "--from-row: a row number from 1";
    // Set only with --from-row: "--from-row 5" gives startPosition 1 and currentRow 5. Without the
    // option both keep their defaults.
    o.startPosition = 1;
    o.currentRow = static_cast<int>(row);
  }
  o.defaultAreaCode = given.Value("area-code");
  o.groupName = given.Value("group");
  o.lineFeedMarker = given.Value("linefeed");
  o.labelFlag = given.Has("labels");
  o.dryRun = given.Has("dry-run");
  command->rejectReport = given.Value("reject-report");
  return {};
}

}  // namespace

ParsedCommandLine ParseCommandLine(int argc, const char* const argv[]) {
  static const cli::Parser parser(
      "sheetload",
      "Imports customer lists from spreadsheets into the customer table. The window runs only\n"
      "when the suite's main program started it (RECALL) or for testing (DEBUGING); --print and\n"
      "--import need no display.",
      {{"program-folder", "DIR", "Folder holding system/address.ini."}},
      {Window(), Print(), Import(), UndoLast()});
  ParsedCommandLine parsed;
  cli::Given given;
  parsed.outcome = parser.Parse(argc, argv, &given);
  // Help, version and errors go back with a default CommandLine for the caller to report.
  if (parsed.outcome.kind != cli::Outcome::Run) return parsed;
  // Checked before anything is copied, so a stray word fails even when a command was picked.
  if (const std::string unexpected = UnexpectedWord(given); !unexpected.empty()) {
    parsed.outcome = parser.Fail(unexpected);
    return parsed;
  }

  CommandLine& c = parsed.commandLine;
  c.words = given.Words();
  c.programFolder = given.Value("program-folder");
  // The three flags compare one command name, so at most one of them is true. The window command
  // has no name, so it leaves all three false.
  c.print = given.CommandName() == "print";
  c.printFile = given.Value("print");
  c.import = given.CommandName() == "import";
  c.undoLast = given.CommandName() == "undo-last";

  // An import error replaces the Run outcome, but the fields already filled stay in parsed.
  if (const std::string error = ReadImport(given, &c.importCommand); !error.empty())
    parsed.outcome = parser.Fail(error);
  return parsed;
}
