#pragma once
// releasesign's command line turned into a plain struct before anything acts on it.
//
// Options may stand anywhere after the command; "--" ends them. A word that begins with "-"
// is always an option: where a name or a value belongs it is refused, never taken for one
// (a key file named "-h" is given as "./-h").

#include <optional>
#include <string>
#include <vector>

enum class SignCommand { Help, Version, Keygen, Add, Refresh };

struct SignCommandLine {
  SignCommand command = SignCommand::Help;
  std::vector<std::string> words;         // the command's names: SECRET_FILE, or RELEASE_DIR ...
  std::optional<std::string> keyFile;     // --key
  std::optional<std::string> expiresAt;   // --expires-at, as given
  std::optional<std::string> scriptTimeout;  // --script-timeout, as given
  bool force = false;                     // --force
};

// The usage text, ending in a line break.
[[nodiscard]] const char* SignUsage();

// Parses argv; false with the message (naming the word at fault) in `error`.
[[nodiscard]] bool ParseSignCommandLine(int argc, const char* const argv[], SignCommandLine* line,
                                        std::string* error);
