#pragma once
// The development database: the suite's three tables (ADDR, ADDRINFO, CTI) in SQL dialect 1
// with texts of character set NONE, the ADDR field catalogue, and synthetic customers.

#include <QDate>
#include <cstdint>
#include <string>
#include <vector>

#include "common/db/database.h"

namespace devdb {

struct FieldInfo {
  std::string FNAME;
  std::string FDOC;
  int FSIZE = 0;
  std::string FTYPE;  // "N" integer-like, "F" decimal, "C" text
  std::string FTITLE;
  std::string ISTITLE;
};

// The statements of the schema, in order.
[[nodiscard]] std::vector<std::string> SchemaStatements();
// The catalogue, one entry per ADDR column in the table's column order.
[[nodiscard]] std::vector<FieldInfo> FieldCatalogue();

// Creates the tables and the catalogue in the attached, empty database and commits.
void LoadSchema(Database& db);

// Creates the database file, loads the schema and catalogue and detaches. Throws
// DatabaseError (the file exists already, the server refuses, ...).
void CreateDevDatabase(const DbConnectParams& params);
void CreateDevDatabase(const std::string& database, const std::string& user,
                       const std::string& password);

struct CustomerOptions {
  int count = 1000;
  std::uint32_t seed = 1;
  QDate today;  // newest registration date; older ones go back three years
};

// Appends synthetic customers to ADDR with one prepared insert in one transaction. The same
// options give the same rows.
void FillCustomers(Database& db, const CustomerOptions& options);

struct CustomerPhone {
  std::string phone;  // display form, as stored
  std::string name;
  std::string role;  // "매도.임대인", "매수.임차인" or "세입자"
};
// Up to `count` phone numbers of stored customers with the party they belong to, for
// demos that ring a known customer.
[[nodiscard]] std::vector<CustomerPhone> SampleCustomerPhones(Database& db, int count);

}  // namespace devdb
