#include "sheetload/ui/frmdatabasesetup.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/addresssettings.h"
#include "sheetload/core/databaseoptions.h"
#include "sheetload/ui/uifonts.h"

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }
std::string S(const QLineEdit* edit) { return edit->text().trimmed().toStdString(); }

QLineEdit* Edit(const char* name, int maxLength, QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  edit->setMaxLength(maxLength);
  return edit;
}

}  // namespace

TfrmDatabaseSetup::TfrmDatabaseSetup(std::string programFolder,
                                     const RemovableDriveCheck& removable, QWidget* parent)
    : QDialog(parent), programFolder_(std::move(programFolder)) {
  setObjectName("frmDatabaseSetup");
  setWindowTitle("데이터베이스 설정");
  setFont(KoreanFont());

  edServer_ = Edit("edDbServer", 126, this);
  edServer_->setPlaceholderText("예: 192.168.0.10 또는 server-pc");
  edPort_ = Edit("edDbPort", 5, this);
  edPort_->setValidator(new QIntValidator(1, 65535, edPort_));
  edPort_->setPlaceholderText(QString::number(kFirebirdPort));
  edPort_->setFixedWidth(80);
  edFile_ = Edit("edDbFile", 280, this);
  edFile_->setPlaceholderText("서버에서 본 경로, 예: D:\\Sivaro\\Database\\sivarodb.fdb");
  edFile_->setMinimumWidth(380);
  edUser_ = Edit("edDbUser", 31, this);
  edPassword_ = Edit("edDbPassword", 64, this);
  edPassword_->setEchoMode(QLineEdit::Password);

  AddressSettings settings;
  std::string readError;
  LoadAddressSettings(settings, programFolder_, kSheetloadAddressOptions, removable, &readError);
  const DatabaseTarget target = TargetFromSettings(settings);
  edServer_->setText(Q(target.server));
  edPort_->setText(Q(target.port));
  edFile_->setText(Q(target.file));
  edUser_->setText(Q(target.user));
  edPassword_->setText(Q(target.password));

  auto* where = new QLabel("저장하면 " + Q(AddressIniPath(programFolder_)) +
                               " 에 씁니다 (다른 설정 줄은 그대로 둡니다).",
                           this);
  where->setWordWrap(true);
  labResult_ = new QLabel(this);
  labResult_->setObjectName("labDbResult");
  labResult_->setWordWrap(true);
  labResult_->setTextFormat(Qt::PlainText);
  labResult_->setMinimumHeight(48);
  labResult_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  const std::string missing = MissingDatabaseSettings(programFolder_, settings, readError, false);
  if (!missing.empty()) ShowResult(false, missing);

  auto* form = new QFormLayout;
  form->setLabelAlignment(Qt::AlignRight);
  form->addRow("서버", edServer_);
  form->addRow("포트", edPort_);
  form->addRow("데이터베이스 파일", edFile_);
  form->addRow("사용자", edUser_);
  form->addRow("비밀번호", edPassword_);

  bcmdTest_ = new QPushButton("연결 시험", this);
  bcmdTest_->setObjectName("bcmdDbTest");
  auto* save = new QPushButton("저장", this);
  save->setObjectName("bcmdDbSave");
  auto* close = new QPushButton("닫기", this);
  close->setObjectName("bcmdDbClose");
  for (QPushButton* b : {bcmdTest_, save, close}) b->setAutoDefault(false);
  connect(bcmdTest_, &QPushButton::clicked, this, &TfrmDatabaseSetup::bcmdTestClick);
  connect(save, &QPushButton::clicked, this, &TfrmDatabaseSetup::bcmdSaveClick);
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(bcmdTest_);
  buttons->addStretch();
  buttons->addWidget(save);
  buttons->addWidget(close);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(where);
  layout->addLayout(form);
  layout->addWidget(labResult_);
  layout->addLayout(buttons);
}

DatabaseTarget TfrmDatabaseSetup::Target() const {
  DatabaseTarget target;
  target.server = S(edServer_);
  target.port = S(edPort_);
  target.file = S(edFile_);
  target.user = S(edUser_);
  target.password = edPassword_->text().toStdString();  // blanks may belong to a password
  return target;
}

void TfrmDatabaseSetup::bcmdTestClick() {
  const DatabaseTarget target = Target();
  bcmdTest_->setEnabled(false);
  labResult_->setStyleSheet(QString());
  labResult_->setText("연결 시험 중 ... " + Q(TargetDatabaseName(target)));
  StartConnectionTest(target, this, [this](const ConnectionTest& result) {
    bcmdTest_->setEnabled(true);
    ShowResult(result.connected, result.text);
    emit testFinished(result.connected);
  });
}

bool TfrmDatabaseSetup::bcmdSaveClick() {
  std::string error;
  if (!SaveDatabaseTarget(programFolder_, Target(), &error)) {
    ShowResult(false, "저장하지 못했습니다: " + error);
    return false;
  }
  ShowResult(true, "저장했습니다: " + AddressIniPath(programFolder_) +
                       ". 다시 시도하면 이 설정으로 연결합니다.");
  return true;
}

void TfrmDatabaseSetup::ShowResult(bool good, const std::string& text) {
  labResult_->setStyleSheet(good ? QStringLiteral("color: rgb(0, 128, 0);")
                                 : QStringLiteral("color: rgb(255, 0, 0);"));
  labResult_->setText(Q(text));
}
