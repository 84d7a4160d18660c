/*
 * Builds the call-board settings page and moves values between its widgets and CtiSettings. Show
 * copies settings into the widgets. Take copies them back only after both allow-lists parse. The
 * address label follows the port spin box through a signal. NewKeyClick renews the board key on a
 * worker thread while a nested event loop keeps running, then shows the key.
 */
#include "ringhub/ui/boardpage.h"

#include <QEventLoop>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <thread>

#include "ringhub/board/boardkey.h"
#include "ringhub/board/callboard.h"
#include "ringhub/core/allowlist.h"
#include "ringhub/core/ringhubserver.h"
#include "ringhub/ui/uitexts.h"

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

BoardPage::BoardPage(RinghubServer& server, ui::Prompts prompts, QWidget* parent)
    : QWidget(parent), server_(server), prompts_(std::move(prompts)) {
  setObjectName("tsBoard");
  port_ = new QSpinBox(this);
  port_->setObjectName("seBoardPort");
  // Port 0 is the minimum and shows the off text instead of a number; ShowAddress and NewKeyClick
  // both treat 0 as having no board address.
  port_->setRange(0, 65535);
  port_->setSpecialValueText(uitext::kBoardOffValue);
  maxBrowsers_ = new QSpinBox(this);
  maxBrowsers_->setObjectName("seMaxBrowsers");
  maxBrowsers_->setRange(1, 1000);
  boardAllow_ = new QLineEdit(this);
  boardAllow_->setObjectName("edBoardAllow");
  boardAllow_->setPlaceholderText(uitext::kBoardAllowHint);
  clientAllow_ = new QLineEdit(this);
  clientAllow_->setObjectName("edClientAllow");
  clientAllow_->setPlaceholderText(uitext::kClientAllowHint);
  address_ = new QLabel(this);
  address_->setObjectName("labBoardAddress");
  address_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  newKeyButton_ = new QPushButton(uitext::kNewKey, this);
  newKeyButton_->setObjectName("bcmdNewKey");
  newKeyButton_->setAutoDefault(false);
  newKey_ = new QLineEdit(this);
  newKey_->setObjectName("edNewKey");
  newKey_->setReadOnly(true);
  newKey_->setPlaceholderText(uitext::kKeyHint);
  for (QSpinBox* box : {port_, maxBrowsers_}) box->setMaximumWidth(120);
  connect(newKeyButton_, &QPushButton::clicked, this, &BoardPage::NewKeyClick);
  // Every port change redraws the address label, before anything is saved.
  connect(port_, &QSpinBox::valueChanged, this, &BoardPage::ShowAddress);

  auto* form = new QFormLayout;
  form->addRow(uitext::kBoardPort, port_);
  form->addRow(uitext::kMaxBrowsers, maxBrowsers_);
  form->addRow(uitext::kBoardAllow, boardAllow_);
  form->addRow(uitext::kClientAllow, clientAllow_);
  form->addRow(uitext::kBoardAddress, address_);
  auto* key = new QHBoxLayout;
  key->addWidget(newKeyButton_);
  key->addWidget(newKey_, 1);
  form->addRow(uitext::kKey, key);
  auto* hint = new QLabel(uitext::kAllowNote, this);
  hint->setWordWrap(true);
  auto* root = new QVBoxLayout(this);
  root->addLayout(form);
  root->addWidget(hint);
  root->addStretch();
}

void BoardPage::Show(const CtiSettings& settings) {
  port_->setValue(settings.board.port);
  maxBrowsers_->setValue(settings.board.max_browsers);
  boardAllow_->setText(Q(settings.board.allow));
  clientAllow_->setText(Q(settings.allow));
  // A key from an earlier click is dropped, so the field shows only a key made since.
  newKey_->clear();
  ShowAddress();
}

bool BoardPage::Take(CtiSettings& settings, std::string* error) const {
  // Both lists are parsed into a throwaway AllowList only to validate them; the first failure
  // returns before any field is written, so settings is untouched on false.
  AllowList unused;
  std::string why;
  const std::string board = boardAllow_->text().trimmed().toStdString();
  const std::string clients = clientAllow_->text().trimmed().toStdString();
  if (!AllowList::Parse(board, unused, &why)) {
    if (error) *error = uitext::BoardAllowInvalid(why);
    return false;
  }
  if (!AllowList::Parse(clients, unused, &why)) {
    if (error) *error = uitext::ClientAllowInvalid(why);
    return false;
  }
  settings.board.port = port_->value();
  settings.board.max_browsers = maxBrowsers_->value();
  settings.board.allow = board;
  settings.allow = clients;
  return true;
}

void BoardPage::ShowAddress() {
  const int port = port_->value();
  // For example, port 8080 shows BoardAddress of the server's local address with 8080, while port
  // 0 shows the off text.
  address_->setText(port > 0 ? Q(BoardAddress(server_.LocalAddress(), port)) : uitext::kBoardOff);
}

void BoardPage::NewKeyClick() {
  if (prompts_.confirm && !prompts_.confirm(this, uitext::kNewKey, uitext::kNewKeyQuestion)) return;
  std::string key;
  std::string error;
  // The hash takes a noticeable moment; the event loop, which also carries the calls, keeps
  // running meanwhile.
  newKeyButton_->setEnabled(false);
  bool made = false;
  QEventLoop wait;
  // The worker writes made, key and error by reference, and they are read only after join. The
  // quit is queued, so even if it is posted before exec starts, it still ends the loop once that
  // loop runs.
  std::thread worker([&] {
    made = RenewBoardKey(server_.ProgramFolder(), key, &error);
    QMetaObject::invokeMethod(&wait, &QEventLoop::quit, Qt::QueuedConnection);
  });
  wait.exec(QEventLoop::ExcludeUserInputEvents);
  worker.join();
  newKeyButton_->setEnabled(true);
  if (!made) {
    prompts_.inform(this, uitext::KeyNotMade(Q(error)));
    return;
  }
  newKey_->setText(Q(key));
  newKey_->selectAll();
  // With port 0 the address is empty, so the message carries only the key.
  const QString address =
      port_->value() > 0 ? Q(BoardAddress(server_.LocalAddress(), port_->value())) : QString();
  prompts_.inform(this, uitext::KeyMade(Q(key), address));
}
