#pragma once
// Setting up the database from the importer: the server, port, database file and login that
// system/address.ini names, a button that tries them with one real connection and names the
// cause when it fails, and "저장" that writes them (every other line of the file kept).

#include <QDialog>
#include <string>

#include "common/db/databasesetup.h"

class DatabaseForm;
class QLabel;
class QLineEdit;
class RemovableDriveCheck;

class TfrmDatabaseSetup final : public QDialog {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(TfrmDatabaseSetup)

 public:
  TfrmDatabaseSetup(std::string programFolder, const RemovableDriveCheck& removable,
                    QWidget* parent = nullptr);

  // "연결 시험": tries the typed settings on a thread of its own; testFinished() follows.
  void bcmdTestClick();
  // "저장": writes the typed settings; the answer shows in the result line.
  bool bcmdSaveClick();

  [[nodiscard]] DatabaseTarget Target() const;
  [[nodiscard]] QLineEdit* Server() const;
  [[nodiscard]] QLineEdit* Port() const;
  [[nodiscard]] QLineEdit* File() const;
  [[nodiscard]] QLineEdit* User() const;
  [[nodiscard]] QLineEdit* Password() const;
  [[nodiscard]] QLabel* Result() const;

 signals:
  void testFinished(bool connected);

 private:
  std::string programFolder_;
  DatabaseForm* form_ = nullptr;
};
