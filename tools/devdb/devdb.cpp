/*
 * Turns the embedded schema SQL and the field-catalogue CSV into statements and records, then
 * loads them. SchemaStatements splits the SQL into statements. FieldCatalogue parses the CSV after
 * its header. LoadSchema runs the statements and commits, then inserts one ADDRINFO row per
 * catalogue entry and commits again. CreateDevDatabase creates the file, loads the schema and
 * detaches.
 */
#include "tools/devdb/devdb.h"

#include <cstdio>
#include <sstream>
#include <stdexcept>

#include "common/text.h"
#include "tools/devdb/embedded.h"

namespace devdb {
namespace {

// Trims each field. getline produces no part for a trailing comma, so "a,b," gives two parts.
std::vector<std::string> SplitCsvLine(const std::string& line) {
  // The catalogue holds no commas or quotes inside its values.
  std::vector<std::string> parts;
  std::stringstream in(line);
  std::string part;
  while (std::getline(in, part, ',')) parts.emplace_back(TrimBlanks(part));
  return parts;
}

}  // namespace

std::vector<std::string> SchemaStatements() {
  std::vector<std::string> statements;
  std::string current;
  std::stringstream in(embedded::kSchemaSql);
  std::string line;
  while (std::getline(in, line)) {
    const std::string trimmed(TrimBlanks(line));
    // Blank lines and lines starting with "--" are dropped. A statement ends only at a line whose
    // last character is ';', so a semicolon inside a line does not split it.
    if (trimmed.empty() || trimmed.rfind("--", 0) == 0) continue;
    if (trimmed.back() == ';') {
      current += trimmed.substr(0, trimmed.size() - 1);
      statements.push_back(current);
      current.clear();
    } else {
      current += trimmed + "\n";
    }
  }
  // A last statement without a closing semicolon is still returned.
  if (!TrimBlanks(current).empty()) statements.push_back(current);
  return statements;
}

std::vector<FieldInfo> FieldCatalogue() {
  std::vector<FieldInfo> fields;
  std::stringstream in(embedded::kAddrInfoCsv);
  std::string line;
  bool header = true;
  while (std::getline(in, line)) {
    if (TrimBlanks(line).empty()) continue;
    if (header) {
      header = false;
      continue;
    }
    const auto parts = SplitCsvLine(line);
    // A line with any field count other than six throws, and std::stoi throws for a non-numeric
    // FSIZE.
    if (parts.size() != 6) throw std::logic_error("bad catalogue line: " + line);
    fields.push_back({parts[0], parts[1], std::stoi(parts[2]), parts[3], parts[4], parts[5]});
  }
  return fields;
}

void LoadSchema(Database& db) {
  // Tables must be committed before rows can go in.
  for (const auto& statement : SchemaStatements()) db.Execute(statement);
  db.Commit();

  DbStatement insert = db.Prepare(
      "INSERT INTO ADDRINFO (OID, USERID, OFFICEID, FNAME, FDOC, FSIZE, FTYPE, FTITLE, ISTITLE) "
      "VALUES (?, ?, NULL, ?, ?, ?, ?, ?, ?)");
  int n = 0;
  for (const auto& f : FieldCatalogue()) {
    char oid[32];
    // Produces keys "000101:000000:000001", "000101:000000:000002", and so on, in catalogue order.
    std::snprintf(oid, sizeof oid, "000101:000000:%06d", ++n);
    insert.Execute(
        {oid, "sivaro", f.FNAME, f.FDOC, std::to_string(f.FSIZE), f.FTYPE, f.FTITLE, f.ISTITLE});
  }
  db.Commit();
}

void CreateDevDatabase(const DbConnectParams& params) {
  Database db;
  // A development database is scratch data: no forced writes, so loading customers is quick.
  db.Create(params, 8192, false);
  LoadSchema(db);
  db.Detach();
}

void CreateDevDatabase(const std::string& database, const std::string& user,
                       const std::string& password) {
  DbConnectParams params;
  params.database = database;
  params.user = user;
  params.password = password;
  CreateDevDatabase(params);
}

}  // namespace devdb
