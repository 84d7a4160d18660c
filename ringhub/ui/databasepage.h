#pragma once
// The settings dialog's page "데이터베이스": where the call records go (server, port,
// database file, login), written into the suite's system/address.ini, and a button that
// tries the typed settings with one real connection and names the cause when it fails.

#include <QWidget>
#include <string>

#include "common/db/databasesetup.h"

class DatabaseForm;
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
  [[nodiscard]] QLineEdit* Server() const;
  [[nodiscard]] QLineEdit* Port() const;
  [[nodiscard]] QLineEdit* File() const;
  [[nodiscard]] QLineEdit* User() const;
  [[nodiscard]] PasswordEdit* Password() const { return edPassword_; }
  [[nodiscard]] QPushButton* TestButton() const;
  [[nodiscard]] QLabel* Result() const;

 signals:
  void testFinished(bool connected);

 private:
  std::string programFolder_;
  const RemovableDriveCheck& removable_;
  bool changed_ = false;
  QLabel* labFile_ = nullptr;
  PasswordEdit* edPassword_ = nullptr;
  DatabaseForm* form_ = nullptr;
};
