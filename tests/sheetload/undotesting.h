#pragma once
// What the undo tests share: the whole ADDR table as the bytes the database holds, and a front
// that keeps what the session shows.

#include <functional>
#include <string>
#include <vector>

#include "common/db/database.h"
#include "sheetload/core/importsession.h"

using Table = std::vector<std::vector<DbValue>>;

// Every row and column as stored, in key order.
inline Table Dump(Database& db) {
  const TextCoding before = db.GetTextCoding();
  db.SetTextCoding(TextCoding::Raw);
  DbTransaction transaction = db.StartTransaction();
  Table table;
  for (const DbRow& row : db.Query("SELECT * FROM ADDR ORDER BY OID", {}, &transaction)) {
    std::vector<DbValue> values;
    for (std::size_t i = 0; i < row.Size(); ++i) values.push_back(row[i]);
    table.push_back(std::move(values));
  }
  transaction.Commit();
  db.SetTextCoding(before);
  return table;
}

class QuietFront final : public ImportFront {
 public:
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  bool Progress(int row, int) override {
    if (onRow) onRow(row);
    return true;
  }
  void ShowConnectFailure(const std::string& where, bool) override { messages.push_back(where); }
  bool GoOnWithoutUndo(const std::string& why) override {
    messages.push_back(why);
    return goOn;
  }
  std::vector<std::string> messages;
  std::function<void(int)> onRow;
  bool goOn = false;
};
