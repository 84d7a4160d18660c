#pragma once
// The settings dialog's page "데이터베이스": where the call records go (server, port,
// database file, login), written into the suite's system/address.ini, and a button that
// tries the typed settings with one real connection and names the cause when it fails.

#include <QWidget>
#include <string>

#include "common/db/databasesetup.h"

class PasswordEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class RemovableDriveCheck;

class DatabasePage final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(DatabasePage)

 public:
  DatabasePage(std::string programFolder, const RemovableDriveCheck& removable,
               QWidget* parent = nullptr);

  // Shows what system/address.ini holds now; the page counts as unchanged afterwards.
  void Load();
  // Writes the page into system/address.ini when it was changed since Load(); nothing
  // otherwise (the suite's main program may keep that file). False with the reason.
  bool SaveIfChanged(std::string* error);
  [[nodiscard]] bool Changed() const { return changed_; }

  // "연결 시험": tries the typed settings on a thread of its own; the answer shows below the
  // button and testFinished() follows.
  void bcmdDbTestClick();

  [[nodiscard]] DatabaseTarget Target() const;
  // For tests and pictures.
  [[nodiscard]] QLineEdit* Server() const { return edServer_; }
  [[nodiscard]] QLineEdit* Port() const { return edPort_; }
  [[nodiscard]] QLineEdit* File() const { return edFile_; }
  [[nodiscard]] QLineEdit* User() const { return edUser_; }
  [[nodiscard]] PasswordEdit* Password() const { return edPassword_; }
  [[nodiscard]] QPushButton* TestButton() const { return bcmdDbTest_; }
  [[nodiscard]] QLabel* Result() const { return labResult_; }

 signals:
  void testFinished(bool connected);

 private:
  void ShowResult(const ConnectionTest& result);

  std::string programFolder_;
  const RemovableDriveCheck& removable_;
  bool changed_ = false;
  QLabel* labFile_ = nullptr;
  QLineEdit* edServer_ = nullptr;
  QLineEdit* edPort_ = nullptr;
  QLineEdit* edFile_ = nullptr;
  QLineEdit* edUser_ = nullptr;
  PasswordEdit* edPassword_ = nullptr;
  QPushButton* bcmdDbTest_ = nullptr;
  QLabel* labResult_ = nullptr;
};
