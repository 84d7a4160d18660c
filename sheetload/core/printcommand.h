#pragma once
// `sheetload --print FILE`: the grid as the window would read it, as UTF-8 text on `out`: one
// line per sheet row from row 1, cells separated by a TAB, and inside a cell TAB written "\t",
// LF "\n", CR "\r" and a backslash "\\"; trailing empty cells may be left out. Returns the
// process's exit code: 0, or non-zero with the message on `err` when the file cannot be read.

#include <ostream>
#include <string>

[[nodiscard]] int PrintWorkbookCommand(const std::string& path, std::ostream& out,
                                       std::ostream& err);
