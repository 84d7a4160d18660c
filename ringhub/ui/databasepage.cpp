#include "ringhub/ui/databasepage.h"

#include <QFormLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/addresssettings.h"
#include "ringhub/core/databaseoptions.h"
#include "ringhub/ui/passwordedit.h"
#include "ringhub/ui/uitexts.h"

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }
std::string S(const QLineEdit* edit) { return edit->text().trimmed().toStdString(); }

}  // namespace

DatabasePage::DatabasePage(std::string programFolder, const RemovableDriveCheck& removable,
                           QWidget* parent)
    : QWidget(parent), programFolder_(std::move(programFolder)), removable_(removable) {
  setObjectName("tsDatabase");
  labFile_ = new QLabel(this);
  labFile_->setObjectName("labDbIni");
  labFile_->setWordWrap(true);
  labFile_->setTextInteractionFlags(Qt::TextSelectableByMouse);

  edServer_ = new QLineEdit(this);
  edServer_->setObjectName("edDbServer");
  edServer_->setMaxLength(126);
  edServer_->setPlaceholderText(uitext::kDbServerHint);
  edPort_ = new QLineEdit(this);
  edPort_->setObjectName("edDbPort");
  edPort_->setMaxLength(5);
  edPort_->setValidator(new QIntValidator(1, 65535, edPort_));
  edPort_->setPlaceholderText(QString::number(kFirebirdPort));
  edPort_->setFixedWidth(80);
  edFile_ = new QLineEdit(this);
  edFile_->setObjectName("edDbFile");
  edFile_->setMaxLength(280);
  edFile_->setPlaceholderText(uitext::kDbFileHint);
  edUser_ = new QLineEdit(this);
  edUser_->setObjectName("edDbUser");
  edUser_->setMaxLength(31);
  edPassword_ = new PasswordEdit(this);
  edPassword_->setObjectName("edDbPassword");
  edPassword_->Edit()->setMaxLength(64);
  for (QLineEdit* edit : {edServer_, edPort_, edFile_, edUser_, edPassword_->Edit()})
    connect(edit, &QLineEdit::textEdited, this, [this] { changed_ = true; });

  bcmdDbTest_ = new QPushButton(uitext::kDbTest, this);
  bcmdDbTest_->setObjectName("bcmdDbTest");
  bcmdDbTest_->setAutoDefault(false);
  connect(bcmdDbTest_, &QPushButton::clicked, this, &DatabasePage::bcmdDbTestClick);
  labResult_ = new QLabel(this);
  labResult_->setObjectName("labDbResult");
  labResult_->setWordWrap(true);
  labResult_->setTextFormat(Qt::PlainText);
  labResult_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  labResult_->setMinimumHeight(60);
  labResult_->setAlignment(Qt::AlignTop | Qt::AlignLeft);

  auto* form = new QFormLayout;
  form->setLabelAlignment(Qt::AlignRight);
  form->addRow(uitext::kDbServer, edServer_);
  form->addRow(uitext::kPort, edPort_);
  form->addRow(uitext::kDbFile, edFile_);
  form->addRow(uitext::kDbUser, edUser_);
  form->addRow(uitext::kPassword, edPassword_);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(10, 10, 10, 10);
  layout->addWidget(labFile_);
  layout->addSpacing(6);
  layout->addLayout(form);
  layout->addWidget(bcmdDbTest_, 0, Qt::AlignRight);
  layout->addWidget(labResult_);
  layout->addStretch();
}

void DatabasePage::Load() {
  AddressSettings settings;
  std::string readError;
  LoadAddressSettings(settings, programFolder_, kRinghubAddressOptions, removable_, &readError);
  const DatabaseTarget target = TargetFromSettings(settings);
  edServer_->setText(Q(target.server));
  edPort_->setText(Q(target.port));
  edFile_->setText(Q(target.file));
  edUser_->setText(Q(target.user));
  edPassword_->setText(Q(target.password));
  labFile_->setText(uitext::DbFileNote(Q(AddressIniPath(programFolder_))));
  const std::string missing = MissingDatabaseSettings(programFolder_, settings, readError, true);
  labResult_->setStyleSheet(missing.empty() ? QString() : QStringLiteral("color: rgb(255, 0, 0);"));
  labResult_->setText(Q(missing));
  changed_ = false;
}

DatabaseTarget DatabasePage::Target() const {
  DatabaseTarget target;
  target.server = S(edServer_);
  target.port = S(edPort_);
  target.file = S(edFile_);
  target.user = S(edUser_);
  target.password = edPassword_->text().toStdString();  // blanks may belong to a password
  return target;
}

bool DatabasePage::SaveIfChanged(std::string* error) {
  if (!changed_) return true;
  if (!SaveDatabaseTarget(programFolder_, Target(), error)) return false;
  changed_ = false;
  return true;
}

void DatabasePage::bcmdDbTestClick() {
  const DatabaseTarget target = Target();
  bcmdDbTest_->setEnabled(false);
  labResult_->setStyleSheet(QString());
  labResult_->setText(uitext::DbTesting(Q(TargetDatabaseName(target))));
  StartConnectionTest(target, this, [this](const ConnectionTest& result) { ShowResult(result); });
}

void DatabasePage::ShowResult(const ConnectionTest& result) {
  bcmdDbTest_->setEnabled(true);
  labResult_->setStyleSheet(result.connected ? QStringLiteral("color: rgb(0, 128, 0);")
                                             : QStringLiteral("color: rgb(255, 0, 0);"));
  labResult_->setText(Q(result.text));
  emit testFinished(result.connected);
}
