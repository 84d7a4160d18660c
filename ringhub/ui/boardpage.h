#pragma once
// The settings dialog's page for the call board and for who may connect: the board's port and
// browser limit, the allow-lists of the board and of the client port, the board's address, and
// "새 접속 키".

#include <QWidget>
#include <string>

#include "ringhub/core/ctisettings.h"
#include "ringhub/ui/uistyle.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class RinghubServer;

class BoardPage final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(BoardPage)

 public:
  BoardPage(RinghubServer& server, ui::Prompts prompts, QWidget* parent = nullptr);

  // Shows the values of `settings`.
  void Show(const CtiSettings& settings);
  // Takes the page's values into `settings`; false with a Korean message (nothing taken) when an
  // allow-list does not read.
  [[nodiscard]] bool Take(CtiSettings& settings, std::string* error) const;
  // "새 접속 키": asks, makes the key, stores its hash and shows the key on the page.
  void NewKeyClick();

  // For tests and pictures.
  [[nodiscard]] QSpinBox* BoardPort() const { return port_; }
  [[nodiscard]] QSpinBox* MaxBrowsers() const { return maxBrowsers_; }
  [[nodiscard]] QLineEdit* BoardAllow() const { return boardAllow_; }
  [[nodiscard]] QLineEdit* ClientAllow() const { return clientAllow_; }
  [[nodiscard]] QLineEdit* NewKey() const { return newKey_; }
  [[nodiscard]] QLabel* AddressLabel() const { return address_; }

 private:
  void ShowAddress();

  RinghubServer& server_;
  ui::Prompts prompts_;
  QSpinBox* port_ = nullptr;
  QSpinBox* maxBrowsers_ = nullptr;
  QLineEdit* boardAllow_ = nullptr;
  QLineEdit* clientAllow_ = nullptr;
  QLabel* address_ = nullptr;
  QPushButton* newKeyButton_ = nullptr;
  QLineEdit* newKey_ = nullptr;
};
