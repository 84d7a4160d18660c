#pragma once
// `sheetload DEBUGING --undo-last [--program-folder DIR]`: takes back the most recent import
// into the database the folder's address.ini names. Prints "rows removed: N" and
// "rows restored: M" (read back after the commit) and the rows it kept; 0 when undone, 1 when
// there was nothing to undo or it failed (nothing changed then).

#include <ostream>
#include <string>

class RemovableDriveCheck;  // common/removabledrive.h

[[nodiscard]] int RunUndoCommand(const std::string& programFolder,
                                 const RemovableDriveCheck& removable, std::ostream& out,
                                 std::ostream& err);
