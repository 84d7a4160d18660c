#pragma once
// Shown when the database cannot be opened: what to check on the server and on this PC, and
// a button that opens the database set-up (system/address.ini) right from here.

#include <QDialog>
#include <functional>
#include <string>

class QPushButton;
class RemovableDriveCheck;
class TfrmDatabaseSetup;

class TfrmDatabase_connect_error final : public QDialog {
  Q_OBJECT

 public:
  // Without a program folder the set-up button is left out.
  explicit TfrmDatabase_connect_error(QWidget* parent = nullptr, std::string programFolder = {},
                                      const RemovableDriveCheck* removable = nullptr);

  // Horizontally centred; the top at half the screen height less one and a half heights.
  void PlaceOnScreen();
  // "데이터베이스 설정": the set-up dialog, modal.
  void bcmdSetupClick();
  // Replaces how the set-up dialog is run (modal by default); for tests.
  void SetSetupRunner(std::function<void(TfrmDatabaseSetup&)> runner) {
    runSetup_ = std::move(runner);
  }

  QPushButton* bcmdClose = nullptr;
  QPushButton* bcmdSetup = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  std::string programFolder_;
  const RemovableDriveCheck* removable_ = nullptr;
  std::function<void(TfrmDatabaseSetup&)> runSetup_;
};
