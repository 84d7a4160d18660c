#include "tools/releasesign/commandline.h"

#include <string_view>

const char* SignUsage() {
  return "usage: releasesign keygen SECRET_FILE\n"
         "       releasesign add RELEASE_DIR VERSION ARCHIVE --key SECRET_FILE [--expires-at TIME] [--force]\n"
         "       releasesign refresh RELEASE_DIR --key SECRET_FILE [--expires-at TIME] [--force]\n"
         "       releasesign --help | --version\n"
         "\n"
         "keygen   writes a new secret key to SECRET_FILE (owner-only, never replaced) and prints\n"
         "         the public_key= line for [UPGRADE] in system/version.ini\n"
         "add      appends VERSION, ARCHIVE (a file in RELEASE_DIR), its SHA-256 and size to\n"
         "         RELEASE_DIR/upgrade.inf and signs the list again (upgrade.inf.sig)\n"
         "refresh  signs the list again without adding a release, before it expires\n"
         "\n"
         "Each signing raises the list's sequence, so that updaters refuse the older list, and\n"
         "sets its expiry: --expires-at YYYY-MM-DDTHH:MM:SSZ (UTC), one year ahead by default.\n"
         "--force  adds a VERSION that does not compare newer than every listed one, or sets an\n"
         "         expiry that has already passed\n";
}

bool ParseSignCommandLine(int argc, const char* const argv[], SignCommandLine* line, std::string* error) {
  *line = SignCommandLine();
  std::vector<std::string_view> args(argv + 1, argv + argc);
  auto fail = [error](std::string message) {
    *error = std::move(message);
    return false;
  };
  // --help and --version win wherever they stand, as long as no "--" came before them.
  for (std::string_view a : args) {
    if (a == "--") break;
    if (a == "--help" || a == "-h") {
      line->command = SignCommand::Help;
      return true;
    }
  }
  for (std::string_view a : args) {
    if (a == "--") break;
    if (a == "--version") {
      line->command = SignCommand::Version;
      return true;
    }
  }
  if (args.empty()) return fail("no command given");

  const std::string_view name = args[0];
  if (name.starts_with("-")) return fail("unknown option " + std::string(name));
  if (name == "keygen") {
    line->command = SignCommand::Keygen;
  } else if (name == "add") {
    line->command = SignCommand::Add;
  } else if (name == "refresh") {
    line->command = SignCommand::Refresh;
  } else {
    return fail("unknown command " + std::string(name));
  }
  const bool signs = line->command != SignCommand::Keygen;

  bool optionsEnded = false;
  bool keyGiven = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    std::string_view a = args[i];
    if (optionsEnded || !a.starts_with("-")) {
      line->words.emplace_back(a);
      continue;
    }
    if (a == "--") {
      optionsEnded = true;
      continue;
    }
    // "--key=FILE" or "--key FILE".
    std::string_view option = a;
    std::optional<std::string_view> value;
    if (const auto eq = a.find('='); a.starts_with("--") && eq != std::string_view::npos) {
      option = a.substr(0, eq);
      value = a.substr(eq + 1);
    }
    const bool takesValue = option == "--key" || option == "--expires-at";
    if (option != "--force" && !takesValue) return fail("unknown option " + std::string(option));
    if (!signs) return fail("option " + std::string(option) + " does not apply to " + std::string(name));
    if (option == "--force") {
      if (value) return fail("option --force takes no value");
      line->force = true;
      continue;
    }
    if (!value) {
      if (i + 1 >= args.size()) return fail("option " + std::string(option) + " needs a value");
      value = args[++i];
    }
    if (value->empty() || value->starts_with("-")) {
      return fail("option " + std::string(option) + " needs a value, not \"" + std::string(*value) + "\"");
    }
    if (option == "--key") {
      if (keyGiven) return fail("option --key given twice");
      keyGiven = true;
      line->keyFile = std::string(*value);
    } else {
      if (line->expiresAt) return fail("option --expires-at given twice");
      line->expiresAt = std::string(*value);
    }
  }

  const std::size_t wanted = line->command == SignCommand::Add ? 3 : 1;
  if (line->words.size() != wanted) {
    return fail(std::string(name) + " takes " + (wanted == 3 ? "RELEASE_DIR VERSION ARCHIVE" :
                                                 signs ? "RELEASE_DIR" : "SECRET_FILE") +
                ", got " + std::to_string(line->words.size()) + " name(s)");
  }
  if (signs && !keyGiven) return fail(std::string(name) + " needs --key SECRET_FILE");
  return true;
}
