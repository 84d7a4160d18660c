#include "sheetload/core/rowkeys.h"

#include <algorithm>
#include <cstdlib>

#include "common/db/database.h"

namespace {

bool SequenceExists(Database& db) {
  DbTransaction transaction = db.StartTransaction();
  const bool exists =
      db.QueryFirst("SELECT 1 AS X FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME = ?",
                    {std::string(kRowKeySequence)}, &transaction)
          .has_value();
  transaction.Commit();
  return exists;
}

// Made once per database by whichever import comes first; every user may count it up, as
// every PC's import must. Two first imports at the same moment: one of them makes it, the
// other's statement fails and finds it made.
void MakeSequence(Database& db) {
  if (SequenceExists(db)) return;
  try {
    DbTransaction transaction = db.StartTransaction();
    db.Execute(std::string("CREATE SEQUENCE ") + kRowKeySequence, {}, &transaction);
    transaction.Commit();
    DbTransaction grant = db.StartTransaction();
    db.Execute(std::string("GRANT USAGE ON SEQUENCE ") + kRowKeySequence + " TO PUBLIC", {},
               &grant);
    grant.Commit();
  } catch (const DatabaseError& e) {
    if (e.IsLostLink() || !SequenceExists(db)) throw;
  }
}

}  // namespace

std::optional<int> ReserveRowKeys(Database& db, int count, int modulus, std::string* error) {
  count = std::max(count, 1);
  try {
    MakeSequence(db);
    // The sequence is counted up in 64 bits, whatever the database's dialect: the statement's
    // dialect decides the result's type, and dialect 1 would hand back a double.
    const StatementModeScope dialect(db, 3);
    DbTransaction transaction = db.StartTransaction();
    const std::optional<DbRow> row =
        db.QueryFirst(std::string("SELECT GEN_ID(") + kRowKeySequence + ", " +
                          std::to_string(count) + ") AS LAST FROM RDB$DATABASE",
                      {}, &transaction);
    transaction.Commit();
    if (!row) throw DatabaseError(std::string(kRowKeySequence) + ": no value");
    const long long last = std::strtoll(row->Text("LAST").c_str(), nullptr, 10);
    // The range is [last - count, last); its first counter, as a counter of `modulus`.
    long long first = (last - count) % modulus;
    if (first < 0) first += modulus;
    return static_cast<int>(first);
  } catch (const DatabaseError& e) {
    if (error) *error = e.what();
    return std::nullopt;
  }
}
