#include "sheetload/app/cmdoptions.h"

#include <limits>

namespace {

// The options that only an import reads.
constexpr const char* kImportOptions[] = {"header", "map",      "delete-all", "concern",
                                          "from-row", "area-code", "group",   "linefeed",
                                          "labels",   "dry-run",   "reject-report"};

// What the parser cannot know: the commands exclude each other, an import's options mean
// nothing without it (a "--dry-run" beside "--undo-last" must not undo for real), and the
// only words the program takes are the ones it is started with. Empty when all is well.
std::string Conflict(const cli::Given& given) {
  const int commands = given.Has("print") + given.Has("import") + given.Has("undo-last");
  if (commands > 1) return "--print, --import and --undo-last: one of them at a time";
  if (!given.Has("import"))
    for (const char* option : kImportOptions)
      if (given.Has(option)) return "--" + std::string(option) + " goes only with --import";
  for (const std::string& word : given.Words())
    if (word.find("RECALL") == std::string::npos && word.find("DEBUGING") == std::string::npos)
      return "unexpected argument '" + word + "' (the words it takes are RECALL and DEBUGING)";
  return {};
}

}  // namespace

ParsedCommandLine ParseCommandLine(int argc, const char* const argv[]) {
  const cli::Parser parser(
      "sheetload",
      {"RECALL | DEBUGING [--program-folder DIR]", "--print FILE",
       "DEBUGING --import FILE (--header | --map A=NAME,C=HPHONE,...) [--delete-all]",
       "          [--concern] [--from-row N] [--area-code 02] [--group TEXT] [--linefeed TEXT]",
       "          [--labels] [--dry-run] [--reject-report PATH]",
       "DEBUGING --undo-last [--program-folder DIR]"},
      "Imports customer lists from spreadsheets into the customer table. The window runs only\n"
      "when the suite's main program started it (RECALL) or for testing (DEBUGING); --print and\n"
      "--import need no display.",
      {
          {"program-folder", "DIR", "Folder holding system/address.ini."},
          {"print", "FILE", "Print FILE's grid as TAB-separated UTF-8 text."},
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
          {"undo-last", "", "Undo the most recent import into the database."},
      },
      cli::kAnyNumberOfWords);
  ParsedCommandLine parsed;
  cli::Given given;
  parsed.outcome = parser.Parse(argc, argv, &given);
  if (parsed.outcome.kind != cli::Outcome::Run) return parsed;
  if (const std::string conflict = Conflict(given); !conflict.empty()) {
    parsed.outcome = parser.Fail(conflict);
    return parsed;
  }

  CommandLine& c = parsed.commandLine;
  c.words = given.Words();
  c.programFolder = given.Value("program-folder");
  c.print = given.Has("print");
  c.printFile = given.Value("print");
  c.import = given.Has("import");
  c.undoLast = given.Has("undo-last");

  ImportCommand& command = c.importCommand;
  command.file = given.Value("import");
  command.header = given.Has("header");
  std::string error;
  if (given.Has("map") && !ParseColumnMap(given.Value("map"), command.map, &error)) {
    parsed.outcome = parser.Fail(error);
    return parsed;
  }
  ConversionOptions& o = command.options;
  o.started = true;
  o.deleteAll = given.Has("delete-all");
  o.buildConcern = given.Has("concern");
  if (given.Has("from-row")) {
    long long row = 0;
    if (!cli::ToNumber(given.Value("from-row"), 1, std::numeric_limits<int>::max(), &row)) {
      parsed.outcome = parser.Fail("--from-row: a row number from 1");
      return parsed;
    }
    o.startPosition = 1;
    o.currentRow = static_cast<int>(row);
  }
  o.defaultAreaCode = given.Value("area-code");
  o.groupName = given.Value("group");
  o.lineFeedMarker = given.Value("linefeed");
  o.labelFlag = given.Has("labels");
  o.dryRun = given.Has("dry-run");
  command.rejectReport = given.Value("reject-report");
  return parsed;
}
