/*
 * Builds releasesign's parser from three commands, each with its synopsis and positional words.
 * add and refresh share one option set and both need --key. The description is the whole help
 * text, which is why the options carry none.
 */
#include "tools/releasesign/commandline.h"

namespace {

// What add and refresh both read. The description tells of each, so they carry no help text.
std::vector<cli::Option> SigningOptions() {
  // key, expires-at and script-timeout name a value. force has an empty value name, matching its
  // use as a bare flag in the synopses.
  return {{"key", "SECRET_FILE", ""},
          {"expires-at", "TIME", ""},
          {"script-timeout", "SECONDS", ""},
          {"force", "", ""}};
}

// keygen takes the single word SECRET_FILE and no options.
cli::Command Keygen() {
  return {.name = "keygen", .synopsis = {"keygen SECRET_FILE"}, .words = {"SECRET_FILE"}};
}

// add's three words are read by position in main: the release folder first, then the version, then
// the archive.
cli::Command Add() {
  return {.name = "add",
          .synopsis = {"add RELEASE_DIR VERSION ARCHIVE --key SECRET_FILE [--expires-at TIME]",
                       "     [--script-timeout SECONDS] [--force]"},
          .options = SigningOptions(),
          .words = {"RELEASE_DIR", "VERSION", "ARCHIVE"},
          .needs = {"key"}};
}

// refresh takes only the release folder and adds no release line, so its one word is RELEASE_DIR.
cli::Command Refresh() {
  return {.name = "refresh",
          .synopsis = {"refresh RELEASE_DIR --key SECRET_FILE [--expires-at TIME]",
                       "     [--script-timeout SECONDS] [--force]"},
          .options = SigningOptions(),
          .words = {"RELEASE_DIR"},
          .needs = {"key"}};
}

}  // namespace

const cli::Parser& SignParser() {
  // The parser is a function-local static built by the first call; every later call returns the
  // same object.
  static const cli::Parser parser(
      "releasesign",
      "keygen   writes a new secret key to SECRET_FILE (owner-only, never replaced) and prints\n"
      "         the public_key= line for [UPGRADE] in system/version.ini\n"
      "add      appends VERSION, ARCHIVE (a file in RELEASE_DIR), its SHA-256 and size to\n"
      "         RELEASE_DIR/upgrade.inf and signs the list again (upgrade.inf.sig)\n"
      "refresh  signs the list again without adding a release, before it expires\n"
      "\n"
      "add and refresh first check that upgrade.inf carries this key's signature, and refuse\n"
      "a list signed with another key or changed after signing.\n"
      "Each signing raises the list's sequence, so that updaters refuse the older list, and\n"
      "sets its expiry: --expires-at YYYY-MM-DDTHH:MM:SSZ (UTC), one year ahead by default.\n"
      "The sequence follows the clock and never lies more than a day ahead of it.\n"
      "--script-timeout SECONDS  how long the install script may run on PCs whose\n"
      "         version.ini sets no script_timeout_sec (0: no limit); kept until given again\n"
      "--force  adds a VERSION that does not compare newer than every listed one, sets an\n"
      "         expiry that has already passed, signs a list that does not verify (showing\n"
      "         each line and whether its archive matches), or puts a sequence that lies\n"
      "         too far ahead back to the clock",
      {}, {Keygen(), Add(), Refresh()}, {"--help | --version"});
  return parser;
}
