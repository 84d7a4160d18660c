#pragma once
// Setting up the database from the importer: the server, port, database file and login that
// system/address.ini names, a button that tries them with one real connection and names the
// cause when it fails, and "저장" that writes them (every other line of the file kept).

#include <QDialog>
#include <string>

#include "common/db/databasesetup.h"

class QLabel;
class QLineEdit;
class QPushButton;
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
  [[nodiscard]] QLineEdit* Server() const { return edServer_; }
  [[nodiscard]] QLineEdit* Port() const { return edPort_; }
  [[nodiscard]] QLineEdit* File() const { return edFile_; }
  [[nodiscard]] QLineEdit* User() const { return edUser_; }
  [[nodiscard]] QLineEdit* Password() const { return edPassword_; }
  [[nodiscard]] QLabel* Result() const { return labResult_; }

 signals:
  void testFinished(bool connected);

 private:
  void ShowResult(bool good, const std::string& text);

  std::string programFolder_;
  QLineEdit* edServer_ = nullptr;
  QLineEdit* edPort_ = nullptr;
  QLineEdit* edFile_ = nullptr;
  QLineEdit* edUser_ = nullptr;
  QLineEdit* edPassword_ = nullptr;
  QPushButton* bcmdTest_ = nullptr;
  QLabel* labResult_ = nullptr;
};
