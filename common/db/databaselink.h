#pragma once
// The link to the suite's database file as both programs use it: where the file is (read from
// system/address.ini on every connect), opening it, the keep-alive that keeps a server link in
// use, and what happens when the link is lost (logged, closed; the next use reconnects).

#include <QObject>
#include <QTimer>
#include <memory>
#include <string>

#include "common/addresssettings.h"
#include "common/db/dbfailure.h"
#include "common/logsink.h"

class Database;             // common/database.h
class RemovableDriveCheck;  // common/removabledrive.h

enum class ConnectResult {
  Connected,        // the database is open
  NotClientServer,  // clientserver_mode 0: the caller records nothing (clears csadmin2save)
  RecordingOff,     // csadmin2save 0
  Failed,  // open failed; "ERROR : DATABASE 서버 연결에 실패" was logged with the cause
};

// How a program uses its link.
struct DatabaseLinkOptions {
  AddressReadOptions address;
  // A statement every 60 s while the link is open, so that a server link that sits idle
  // between calls is not dropped by the network in between.
  bool keepAlive = false;
};

class DatabaseLink final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(DatabaseLink)

 public:
  DatabaseLink(std::string programFolder, const DatabaseLinkOptions& options, LogSink log,
               const RemovableDriveCheck& removable, QObject* parent = nullptr);
  ~DatabaseLink() override;

  // For a program that records into a server database: re-reads address.ini, closes an open
  // link, then opens the server database when clientserver_mode is not 0 and `csadmin2save`
  // is 1.
  ConnectResult ConnectDatabase(int csadmin2save);
  // For a program that works on either form: an open link is kept as it is (address.ini is
  // not read again); otherwise opens
  // the local file (clientserver_mode 0) or the server database. On failure returns false and
  // puts "<server address>\n<databasecs_address_path>" in `failureMessage` for the caller to
  // show, followed by a blank line and what system/address.ini is missing, and by a blank
  // line and the cause when it is known (LastFailure()).
  bool ConnectLocalOrServer(std::string* failureMessage = nullptr);
  // Why the last open failed.
  [[nodiscard]] const DbFailure& LastFailure() const { return lastFailure_; }
  void DisconnectDatabase();
  [[nodiscard]] bool IsOpen() const;

  // The open database; only valid while IsOpen().
  [[nodiscard]] Database& Db();
  [[nodiscard]] const AddressSettings& Address() const;

  // UPDATE <table> SET <field> = ? [<where>], the value bound. `table`, `field` and `where` come
  // from the program's own code, never from outside input. Returns false on any error.
  bool UpdateTableField(const std::string& table, const std::string& value,
                        const std::string& field, const std::string& where);

  // The keep-alive timer (60 s), running while the link is open; KeepAliveTick is its handler.
  [[nodiscard]] QTimer& KeepAliveTimer() { return keepAlive_; }
  void KeepAliveTick();

 private:
  bool Open(const std::string& databaseName);
  void OnLostLink();

  std::string programFolder_;
  DatabaseLinkOptions options_;
  LogSink log_;
  const RemovableDriveCheck& removable_;
  QTimer keepAlive_;
  std::unique_ptr<AddressSettings> address_;
  std::unique_ptr<Database> db_;
  DbFailure lastFailure_;
};
