/*
 * Turns update's arguments into a CommandLine through the shared cli parser, leaving help, version
 * and mistakes to the outcome.
 */
#include "update/app/cmdoptions.h"

ParsedCommandLine ParseCommandLine(int argc, const char* const argv[]) {
  const cli::Parser parser(
      "update", {"[--unattended] [--program-folder DIR]"},
      "Updater: fetches, checks, unpacks and installs a newer release. With --unattended it runs\n"
      "without a window and exits 0 only when an update was installed or none was needed.",
      {
          {"unattended", "", "Run without a window; print progress; exit 0 when up to date."},
          {"program-folder", "DIR", "Folder holding system/version.ini and Temp/."},
      });
  ParsedCommandLine parsed;
  cli::Given given;
  parsed.outcome = parser.Parse(argc, argv, &given);
  // For help, version or an error, the result returns with a default CommandLine, which the caller
  // does not use.
  if (parsed.outcome.kind != cli::Outcome::Run) return parsed;
  CommandLine& c = parsed.commandLine;
  c.unattended = given.Has("unattended");
  c.programFolder = given.Value("program-folder");
  return parsed;
}
