#pragma once
// Shown when the database cannot be opened: what to check on the server and on this PC.

#include <QDialog>

class QPushButton;

class TfrmDatabase_connect_error final : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmDatabase_connect_error(QWidget* parent = nullptr);

  // Horizontally centred; the top at half the screen height less one and a half heights.
  void PlaceOnScreen();

  QPushButton* bcmdClose = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
};
