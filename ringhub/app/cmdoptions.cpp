/*
 * Turns argv into a CommandLine. A cli::Parser is built from the usage line, the description and
 * the five options, and Parse fills a cli::Given. Only on a Run outcome are the flags and values
 * copied into the struct; otherwise the outcome goes back alone for the caller to report.
 */
#include "ringhub/app/cmdoptions.h"

ParsedCommandLine ParseCommandLine(int argc, const char* const argv[]) {
  const cli::Parser parser(
      "ringhub", {"[--headless] [--program-folder DIR] [--close] [--ring NUMBER] [--board-key]"},
      "Call server: pushes incoming calls to the office's client PCs. Runs once per user, with "
      "its\n"
      "window when there is a display, else printing its log to standard output; a second start\n"
      "brings the running one to the front.",
      {
          {"headless", "", "Run without a window; log lines go to standard output."},
          {"program-folder", "DIR", "Folder holding system/cti_cs.ini and system/address.ini."},
          {"close", "", "End the running ringhub."},
          {"ring", "NUMBER", "Hand the running ringhub a test call from NUMBER."},
          {"board-key", "",
           "New call-board access key: stores its hash, prints key and address once."},
      });
  ParsedCommandLine parsed;
  cli::Given given;
  parsed.outcome = parser.Parse(argc, argv, &given);
  // On help, version or an error, commandLine stays default-constructed; main reports the outcome
  // and ends without reading it.
  if (parsed.outcome.kind != cli::Outcome::Run) return parsed;
  CommandLine& c = parsed.commandLine;
  c.headless = given.Has("headless");
  c.programFolder = given.Value("program-folder");
  c.close = given.Has("close");
  c.ring = given.Has("ring");
  c.ringNumber = given.Value("ring");
  c.boardKey = given.Has("board-key");
  return parsed;
}
