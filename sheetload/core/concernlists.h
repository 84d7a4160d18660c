#pragma once

#include <string>
#include <utility>
#include <vector>

class Database;  // common/db/database.h

// The relation lists: the distinct non-empty CONCERN1 and CONCERN2 values of ADDR, each with
// the number of rows holding it, in order of the value. Read only: the suite keeps no table of
// its own for them that this program could know, so the lists are shown to the user (window)
// or printed (command line) after a conversion that asked for them.
struct ConcernLists {
  std::vector<std::pair<std::string, int>> concern1;
  std::vector<std::pair<std::string, int>> concern2;
};
[[nodiscard]] ConcernLists BuildConcernLists(Database& db);
[[nodiscard]] std::string ConcernListsText(const ConcernLists& lists);
