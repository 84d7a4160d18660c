#include "tools/releasesign/commandline.h"

#include <string_view>

const char* SignUsage() {
  return "usage: releasesign keygen SECRET_FILE\n"
         "       releasesign add RELEASE_DIR VERSION ARCHIVE --key SECRET_FILE [--expires-at "
         "TIME]\n"
         "                       [--script-timeout SECONDS] [--force]\n"
         "       releasesign refresh RELEASE_DIR --key SECRET_FILE [--expires-at TIME]\n"
         "                       [--script-timeout SECONDS] [--force]\n"
         "       releasesign --help | --version\n"
         "\n"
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
         "         too far ahead back to the clock\n";
}

namespace {

// --help and --version win wherever they stand, as long as no "--" came before them.
bool AsksForHelpOrVersion(const std::vector<std::string_view>& args, SignCommandLine* line) {
  for (const auto& [word, command] :
       {std::pair{"--help", SignCommand::Help}, std::pair{"--version", SignCommand::Version}}) {
    for (std::string_view a : args) {
      if (a == "--") break;
      if (a == word || (command == SignCommand::Help && a == "-h")) {
        line->command = command;
        return true;
      }
    }
  }
  return false;
}

// The value an option takes, checked and kept; empty, or the error.
std::string KeepValue(std::string_view option, std::string_view value, SignCommandLine* line) {
  if (value.empty() || value.starts_with("-")) {
    return "option " + std::string(option) + " needs a value, not \"" + std::string(value) + "\"";
  }
  std::optional<std::string>* slot = option == "--key"          ? &line->keyFile
                                     : option == "--expires-at" ? &line->expiresAt
                                                                : &line->scriptTimeout;
  if (slot->has_value()) return "option " + std::string(option) + " given twice";
  *slot = std::string(value);
  return {};
}

// The option at args[*i] ("--key=FILE" or "--key FILE"), moving *i past a value it took;
// empty, or the error.
std::string ParseOption(const std::vector<std::string_view>& args, std::size_t* i,
                        std::string_view command, SignCommandLine* line) {
  const std::string_view a = args[*i];
  std::string_view option = a;
  std::optional<std::string_view> value;
  if (const auto eq = a.find('='); a.starts_with("--") && eq != std::string_view::npos) {
    option = a.substr(0, eq);
    value = a.substr(eq + 1);
  }
  const bool takesValue =
      option == "--key" || option == "--expires-at" || option == "--script-timeout";
  if (option != "--force" && !takesValue) return "unknown option " + std::string(option);
  if (line->command == SignCommand::Keygen) {
    return "option " + std::string(option) + " does not apply to " + std::string(command);
  }
  if (option == "--force") {
    if (value) return "option --force takes no value";
    line->force = true;
    return {};
  }
  if (!value) {
    if (*i + 1 >= args.size()) return "option " + std::string(option) + " needs a value";
    value = args[++*i];
  }
  return KeepValue(option, *value, line);
}

}  // namespace

bool ParseSignCommandLine(int argc, const char* const argv[], SignCommandLine* line, std::string* error) {
  *line = SignCommandLine();
  std::vector<std::string_view> args(argv + 1, argv + argc);
  auto fail = [error](std::string message) {
    *error = std::move(message);
    return false;
  };
  if (AsksForHelpOrVersion(args, line)) return true;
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
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string_view a = args[i];
    if (optionsEnded || !a.starts_with("-")) {
      line->words.emplace_back(a);
    } else if (a == "--") {
      optionsEnded = true;
    } else if (std::string message = ParseOption(args, &i, name, line); !message.empty()) {
      return fail(std::move(message));
    }
  }

  const std::size_t wanted = line->command == SignCommand::Add ? 3 : 1;
  if (line->words.size() != wanted) {
    return fail(std::string(name) + " takes " +
                (wanted == 3 ? "RELEASE_DIR VERSION ARCHIVE"
                 : signs     ? "RELEASE_DIR"
                             : "SECRET_FILE") +
                ", got " + std::to_string(line->words.size()) + " name(s)");
  }
  if (signs && !line->keyFile) return fail(std::string(name) + " needs --key SECRET_FILE");
  return true;
}
