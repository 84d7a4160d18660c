#pragma once
// The program folder is where a program finds system/, Database/ and Temp/. Tests and demos
// point a program at a folder with the option --program-folder DIR (or --program-folder=DIR)
// or the environment variable SIVARO_PROGRAM_FOLDER; the option beats the variable.
//
// Without either, an installed program (its executable in <prefix>/lib/sivaro, the package's
// defaults in <prefix>/share/sivaro/defaults) cannot write beside its executable: it uses a
// folder of the user's own, $XDG_DATA_HOME/sivaro (~/.local/share/sivaro), made from the
// package's defaults on the first start. Any other executable's folder is its program folder,
// as on the office's Windows PCs.

#include <string>
#include <string_view>

// Absolute, without a trailing slash. `given` is the value of --program-folder from the parsed
// command line, empty when the option was not given; without an application object the
// executable is found through /proc/self/exe. Prepares the per-user folder when it is the one
// chosen (a failure is reported on standard error; the program goes on with the defaults).
[[nodiscard]] std::string ProgramFolderFrom(std::string_view given);

// The same choices with the executable's folder given.
[[nodiscard]] std::string ChooseProgramFolderFrom(std::string_view given,
                                                  std::string_view executableFolder);

// <prefix>/share/sivaro/defaults for an executable folder <prefix>/lib/sivaro when that folder
// exists; empty for any other executable folder.
[[nodiscard]] std::string InstalledDefaultsFolder(std::string_view executableFolder);

// $XDG_DATA_HOME/sivaro, or ~/.local/share/sivaro when the variable is unset or not absolute.
[[nodiscard]] std::string PerUserProgramFolder();

// Makes `folder` with system/, Database/ and Temp/ (new folders readable by the owner only:
// address.ini holds the database password) and copies in every file below `defaults` that
// `folder` does not have yet; nothing the user has is ever overwritten. False with the reason.
bool PrepareProgramFolder(const std::string& folder, const std::string& defaults,
                          std::string* error = nullptr);

// `relative` below `folder`, joined with exactly one "/".
[[nodiscard]] std::string JoinPath(std::string_view folder, std::string_view relative);
