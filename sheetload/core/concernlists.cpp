/*
 * Reads the distinct non-empty CONCERN1 and CONCERN2 values of ADDR with their row counts, and
 * prints both lists as indented text.
 */
#include "sheetload/core/concernlists.h"

#include <cstdlib>

#include "common/db/database.h"

ConcernLists BuildConcernLists(Database& db) {
  ConcernLists lists;
  auto read = [&](const char* field, std::vector<std::pair<std::string, int>>& out) {
    // For CONCERN1 this is "SELECT CONCERN1 AS V, COUNT(*) AS N FROM ADDR WHERE CONCERN1 IS NOT
    // NULL AND CONCERN1 <> '' GROUP BY CONCERN1 ORDER BY CONCERN1".
    const std::string sql = std::string("SELECT ") + field +
                            " AS V, COUNT(*) AS N FROM ADDR WHERE " + field + " IS NOT NULL AND " +
                            field + " <> '' GROUP BY " + field + " ORDER BY " + field;
    for (const DbRow& row : db.Query(sql))
      out.emplace_back(row.Text("V"), std::atoi(row.Text("N").c_str()));
  };
  read("CONCERN1", lists.concern1);
  read("CONCERN2", lists.concern2);
  return lists;
}

std::string ConcernListsText(const ConcernLists& lists) {
  std::string text;
  auto add = [&](const char* title, const std::vector<std::pair<std::string, int>>& list) {
    text += title;
    // Each list prints as a title line with its entry count, then "  value  count" lines.
    text += " (" + std::to_string(list.size()) + ")\n";
    for (const auto& [value, count] : list)
      text += "  " + value + "  " + std::to_string(count) + "\n";
  };
  add("관계1", lists.concern1);
  add("관계2", lists.concern2);
  return text;
}
