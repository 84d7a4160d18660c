#pragma once
// The program folder is where a program finds system/, Database/ and Temp/: the folder of
// its executable. Tests and demos point a program at another folder with the option
// --program-folder DIR (or --program-folder=DIR) or the environment variable
// SIVARO_PROGRAM_FOLDER; the option beats the variable, the variable beats the executable's
// folder.

#include <QStringList>
#include <string>
#include <string_view>

// Absolute, without a trailing slash. `arguments` is the command line as
// QCoreApplication::arguments() gives it; without an application object the executable is
// found through /proc/self/exe.
[[nodiscard]] std::string ProgramFolder(const QStringList& arguments);

// The same for a command line already parsed: `given` is the value of --program-folder, empty
// when the option was not given.
[[nodiscard]] std::string ProgramFolderFrom(std::string_view given);

// `relative` below `folder`, joined with exactly one "/".
[[nodiscard]] std::string JoinPath(std::string_view folder, std::string_view relative);
