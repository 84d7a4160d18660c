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

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

BoardPage::BoardPage(RinghubServer& server, ui::Prompts prompts, QWidget* parent)
    : QWidget(parent), server_(server), prompts_(std::move(prompts)) {
  setObjectName("tsBoard");
  port_ = new QSpinBox(this);
  port_->setObjectName("seBoardPort");
  port_->setRange(0, 65535);
  port_->setSpecialValueText("0 (끔)");
  maxBrowsers_ = new QSpinBox(this);
  maxBrowsers_->setObjectName("seMaxBrowsers");
  maxBrowsers_->setRange(1, 1000);
  boardAllow_ = new QLineEdit(this);
  boardAllow_->setObjectName("edBoardAllow");
  boardAllow_->setPlaceholderText("비우면 이 PC의 네트워크와 이 PC");
  clientAllow_ = new QLineEdit(this);
  clientAllow_->setObjectName("edClientAllow");
  clientAllow_->setPlaceholderText("비우면 모두 허용");
  address_ = new QLabel(this);
  address_->setObjectName("labBoardAddress");
  address_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  newKeyButton_ = new QPushButton("새 접속 키", this);
  newKeyButton_->setObjectName("bcmdNewKey");
  newKeyButton_->setAutoDefault(false);
  newKey_ = new QLineEdit(this);
  newKey_->setObjectName("edNewKey");
  newKey_->setReadOnly(true);
  newKey_->setPlaceholderText("키는 만들 때 한 번만 보입니다");
  for (QSpinBox* box : {port_, maxBrowsers_}) box->setMaximumWidth(120);
  connect(newKeyButton_, &QPushButton::clicked, this, &BoardPage::NewKeyClick);
  connect(port_, &QSpinBox::valueChanged, this, &BoardPage::ShowAddress);

  auto* form = new QFormLayout;
  form->addRow("호출판 포트", port_);
  form->addRow("최대 화면 수", maxBrowsers_);
  form->addRow("호출판 허용 주소", boardAllow_);
  form->addRow("클라이언트 허용 주소", clientAllow_);
  form->addRow("호출판 주소", address_);
  auto* key = new QHBoxLayout;
  key->addWidget(newKeyButton_);
  key->addWidget(newKey_, 1);
  form->addRow("접속 키", key);
  auto* hint = new QLabel(
      "허용 주소: 쉼표로 나눈 주소와 네트워크 (예: 192.168.0.0/24, 10.1.2.3, ::1).\n"
      "목록 밖에서 온 접속은 바로 끊고 로그에 남깁니다.",
      this);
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
  newKey_->clear();
  ShowAddress();
}

bool BoardPage::Take(CtiSettings& settings, std::string* error) const {
  AllowList unused;
  std::string why;
  const std::string board = boardAllow_->text().trimmed().toStdString();
  const std::string clients = clientAllow_->text().trimmed().toStdString();
  if (!AllowList::Parse(board, unused, &why)) {
    if (error) *error = "호출판 허용 주소: " + why;
    return false;
  }
  if (!AllowList::Parse(clients, unused, &why)) {
    if (error) *error = "클라이언트 허용 주소: " + why;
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
  address_->setText(port > 0 ? Q(BoardAddress(server_.LocalAddress(), port))
                             : "꺼져 있음 (포트를 정하면 켜집니다)");
}

void BoardPage::NewKeyClick() {
  if (prompts_.confirm &&
      !prompts_.confirm(
          this, "새 접속 키",
          "새 키를 만들면 이전 키는 더 이상 쓸 수 없고, 그 키로 접속한 화면은 모두 새 키를 "
          "넣어야 합니다.\n새 키를 만들까요?"))
    return;
  std::string key;
  std::string error;
  // The hash takes a noticeable moment; the event loop, which also carries the calls, keeps
  // running meanwhile.
  newKeyButton_->setEnabled(false);
  bool made = false;
  QEventLoop wait;
  std::thread worker([&] {
    made = RenewBoardKey(server_.ProgramFolder(), key, &error);
    QMetaObject::invokeMethod(&wait, &QEventLoop::quit, Qt::QueuedConnection);
  });
  wait.exec(QEventLoop::ExcludeUserInputEvents);
  worker.join();
  newKeyButton_->setEnabled(true);
  if (!made) {
    prompts_.inform(this, "접속 키를 만들지 못했습니다.\n" + Q(error));
    return;
  }
  newKey_->setText(Q(key));
  newKey_->selectAll();
  QString text = "새 접속 키: " + Q(key);
  if (port_->value() > 0)
    text += "\n주소: " + Q(BoardAddress(server_.LocalAddress(), port_->value())) + "?key=" + Q(key);
  prompts_.inform(this, text + "\n\n이 키는 다시 보여 주지 않습니다.");
}
