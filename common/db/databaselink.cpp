/*
 * Keeps one database link for a program, made of the address settings, a Database and a keep-alive
 * timer. ConnectDatabase and ConnectLocalOrServer both re-read the address settings and then call
 * Open. Open attaches with the user and password from those settings, records why an attach
 * failed, and starts the timer when the options ask for it. When the Database reports a lost link,
 * OnLostLink stops the timer and logs the loss. UpdateTableField runs one guarded UPDATE in its
 * own transaction, and the keep-alive tick uses it.
 */
#include "common/db/databaselink.h"

#include <cctype>

#include "common/addresssettings.h"
#include "common/db/database.h"
#include "common/db/databasesetup.h"

namespace {

// Interval of the keep-alive timer: 60000 ms, so one tick a minute while the link is open.
constexpr int kKeepAliveMs = 60000;

// Table and field names are spliced into the statement, so they must be plain names.
bool IsPlainIdentifier(const std::string& name) {
  // The first character must be a letter or '_', so "" and "1ADDR" are rejected.
  if (name.empty() || !(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_'))
    return false;
  // Every character must be a letter, digit, '_' or '$'. A space, quote or dot rejects the whole
  // name, so "ADDR INFO" returns false.
  for (char c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$')) return false;
  return true;
}

}  // namespace

DatabaseLink::DatabaseLink(std::string programFolder, const DatabaseLinkOptions& options,
                           LogSink log, const RemovableDriveCheck& removable, QObject* parent)
    : QObject(parent),
      programFolder_(std::move(programFolder)),
      options_(options),
      log_(std::move(log)),
      removable_(removable),
      keepAlive_(this),  // a child, so that it follows the link to its thread
      address_(std::make_unique<AddressSettings>()),
      db_(std::make_unique<Database>()) {
  keepAlive_.setInterval(kKeepAliveMs);
  connect(&keepAlive_, &QTimer::timeout, this, &DatabaseLink::KeepAliveTick);
  // The handler captures this; db_ is owned by this link, so the handler cannot outlive it.
  db_->SetLostLinkHandler([this](const DatabaseError&) { OnLostLink(); });
}

// Stops the timer before detaching, so no tick runs against a closing link.
DatabaseLink::~DatabaseLink() { DisconnectDatabase(); }

bool DatabaseLink::IsOpen() const { return db_->IsOpen(); }
Database& DatabaseLink::Db() { return *db_; }
const AddressSettings& DatabaseLink::Address() const { return *address_; }

bool DatabaseLink::Open(const std::string& databaseName) {
  DbConnectParams params;
  params.database = databaseName;
  params.user = address_->database_user;
  params.password = address_->database_password;
  // Cleared before each attempt, so LastFailure describes only the latest Open.
  lastFailure_ = DbFailure();
  try {
    db_->Attach(params);
  } catch (const DatabaseError& error) {
    lastFailure_ = DescribeAttachFailure(error, databaseName, params.user);
    return false;
  }
  // The isActive check keeps a running timer from being restarted when the link is reopened.
  if (options_.keepAlive && !keepAlive_.isActive()) keepAlive_.start();
  return true;
}

ConnectResult DatabaseLink::ConnectDatabase(int csadmin2save) {
  std::string readError;
  LoadAddressSettings(*address_, programFolder_, options_.address, removable_, &readError);
  // The link is closed even when the result below is NotClientServer or RecordingOff, so both of
  // those leave it closed.
  DisconnectDatabase();
  if (address_->clientserver_mode == 0) return ConnectResult::NotClientServer;
  if (csadmin2save == 0) return ConnectResult::RecordingOff;
  const std::string host = ResolveServerAddress(address_->database_server_ip);
  if (Open(ServerDatabaseName(host, *address_))) return ConnectResult::Connected;
  // Settings that name no database say so rather than what the client library made of them.
  std::string detail = MissingDatabaseSettings(programFolder_, *address_, readError, true);
  // If the settings name everything, the attach failure's own text is logged instead.
  if (detail.empty()) detail = lastFailure_.text;
  if (log_) log_("ERROR : DATABASE 서버 연결에 실패", "E", detail);
  return ConnectResult::Failed;
}

bool DatabaseLink::ConnectLocalOrServer(std::string* failureMessage) {
  // Returns early without re-reading address.ini, so settings changed on disk take effect only
  // after a disconnect.
  if (IsOpen()) return true;
  std::string readError;
  LoadAddressSettings(*address_, programFolder_, options_.address, removable_, &readError);
  if (Open(LocalOrServerDatabaseName(*address_))) return true;
  if (failureMessage) {
    std::string host = ResolveServerAddress(address_->database_server_ip);
    if (host.empty()) host = "127.0.0.1";
    *failureMessage = host + "\n" + address_->databasecs_address_path;
    const std::string missing =
        MissingDatabaseSettings(programFolder_, *address_, readError, false);
    if (!missing.empty()) *failureMessage += "\n\n" + missing;
    if (lastFailure_.Known()) *failureMessage += "\n\n" + lastFailure_.text;
  }
  return false;
}

void DatabaseLink::DisconnectDatabase() {
  if (keepAlive_.isActive()) keepAlive_.stop();
  if (db_->IsOpen()) db_->Detach();
}

bool DatabaseLink::UpdateTableField(const std::string& table, const std::string& value,
                                    const std::string& field, const std::string& where) {
  // Table and field are spliced into the SQL, so non-identifiers are refused here. The value
  // always goes through the bound parameter.
  if (!IsOpen() || !IsPlainIdentifier(table) || !IsPlainIdentifier(field)) return false;
  std::string sql = "UPDATE " + table + " \nSET " + field + " = ?";
  // A where clause starting with '*' is dropped, so the UPDATE then has no WHERE and touches every
  // row.
  if (!where.empty() && where.front() != '*') sql += "\n" + where;
  try {
    DbTransaction transaction = db_->StartTransaction();
    db_->Execute(sql, {value}, &transaction);
    // Commit is reached only when Execute did not throw.
    transaction.Commit();
    return true;
  } catch (const DatabaseError&) {
    return false;  // a lost link has been reported by OnLostLink already
  }
}

void DatabaseLink::KeepAliveTick() {
  if (!IsOpen()) return;
  // Changes no row; it only keeps the server link in use. Its errors are of no interest.
  (void)UpdateTableField("ADDRINFO", "_", "FTYPE", "WHERE ftype = '_' ");
}

void DatabaseLink::OnLostLink() {
  // The Database has closed itself; the next ConnectDatabase opens a new link.
  if (keepAlive_.isActive()) keepAlive_.stop();
  if (log_) log_("ERROR : Lost Connect  > ", "E", "OnLostConnect event");
}
