/*
 * Builds the database fields, the test button and the result line under the parent, and copies
 * settings between the fields and a DatabaseTarget. StartTest reads the fields, rests the button,
 * and hands the target to StartConnectionTest. Its callback re-enables the button, shows the
 * answer and emits testFinished.
 */
#include "common/widgets/databaseform.h"

#include <QFormLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }
// Every field but the password is read trimmed.
std::string S(const QLineEdit* edit) { return edit->text().trimmed().toStdString(); }

QLineEdit* Edit(const char* name, int maxLength, QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  edit->setMaxLength(maxLength);
  return edit;
}

}  // namespace

DatabaseForm::PasswordField DatabaseForm::PlainPassword(QWidget* parent) {
  QLineEdit* edit = Edit("edDbPassword", 64, parent);
  edit->setEchoMode(QLineEdit::Password);
  // The plain field has no wrapper, so the row's widget and the line edit are the same.
  return {edit, edit};
}

DatabaseForm::DatabaseForm(QWidget* parent, const MakePasswordField& makePassword)
    : QObject(parent) {
  edServer_ = Edit("edDbServer", 126, parent);
  edServer_->setPlaceholderText("예: 192.168.0.10 또는 server-pc");
  edPort_ = Edit("edDbPort", 5, parent);
  // The validator takes only 1 to 65535; the placeholder shows kFirebirdPort while the field is
  // empty.
  edPort_->setValidator(new QIntValidator(1, 65535, edPort_));
  edPort_->setPlaceholderText(QString::number(kFirebirdPort));
  edPort_->setFixedWidth(80);
  edFile_ = Edit("edDbFile", 280, parent);
  edFile_->setPlaceholderText("서버에서 본 경로, 예: D:\\Sivaro\\Database\\sivarodb.fdb");
  edUser_ = Edit("edDbUser", 31, parent);
  // A maker may return a wrapper around its edit; the 64-character limit is set here so every
  // maker's edit gets it.
  const PasswordField password = makePassword(parent);
  edPassword_ = password.edit;
  edPassword_->setMaxLength(64);
  // textEdited comes only from the user's typing, so SetTarget's setText emits no edited().
  for (QLineEdit* edit : {edServer_, edPort_, edFile_, edUser_, edPassword_})
    connect(edit, &QLineEdit::textEdited, this, &DatabaseForm::edited);

  bcmdDbTest_ = new QPushButton("연결 시험", parent);
  bcmdDbTest_->setObjectName("bcmdDbTest");
  bcmdDbTest_->setAutoDefault(false);
  connect(bcmdDbTest_, &QPushButton::clicked, this, &DatabaseForm::StartTest);
  labResult_ = new QLabel(parent);
  labResult_->setObjectName("labDbResult");
  labResult_->setWordWrap(true);
  labResult_->setTextFormat(Qt::PlainText);
  labResult_->setAlignment(Qt::AlignTop | Qt::AlignLeft);

  // The layout is given to no widget here; the owner puts it in place through Form().
  form_ = new QFormLayout;
  form_->setLabelAlignment(Qt::AlignRight);
  form_->addRow("서버", edServer_);
  form_->addRow("포트", edPort_);
  form_->addRow("데이터베이스 파일", edFile_);
  form_->addRow("사용자", edUser_);
  form_->addRow("비밀번호", password.field);
}

void DatabaseForm::SetTarget(const DatabaseTarget& target) {
  edServer_->setText(Q(target.server));
  edPort_->setText(Q(target.port));
  edFile_->setText(Q(target.file));
  edUser_->setText(Q(target.user));
  edPassword_->setText(Q(target.password));
}

DatabaseTarget DatabaseForm::Target() const {
  DatabaseTarget target;
  target.server = S(edServer_);
  target.port = S(edPort_);
  target.file = S(edFile_);
  target.user = S(edUser_);
  target.password = edPassword_->text().toStdString();  // blanks may belong to a password
  return target;
}

void DatabaseForm::StartTest() {
  const DatabaseTarget target = Target();
  // Rests until the callback, so a second test cannot start while one runs.
  bcmdDbTest_->setEnabled(false);
  // Clears the green or red of the previous answer.
  labResult_->setStyleSheet(QString());
  labResult_->setText("연결 시험 중 ... " + Q(TargetDatabaseName(target)));
  StartConnectionTest(target, this, [this](const ConnectionTest& result) {
    bcmdDbTest_->setEnabled(true);
    ShowResult(result.connected, result.text);
    emit testFinished(result.connected);
  });
}

void DatabaseForm::ShowResult(bool good, const std::string& text) {
  labResult_->setStyleSheet(good ? QStringLiteral("color: rgb(0, 128, 0);")
                                 : QStringLiteral("color: rgb(255, 0, 0);"));
  labResult_->setText(Q(text));
}
