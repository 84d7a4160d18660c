/*
 * Builds the database set-up dialog around a DatabaseForm. It loads the address settings for the
 * program folder, fills the form with them, and at once shows any settings reported missing in the
 * form's result line. The form owns the fields, the test button and the result label. This dialog
 * only lays them out with its own save and close buttons, and re-emits the form's testFinished.
 * Saving writes the form's current target and reports the outcome in that same result line.
 */
#include "sheetload/ui/frmdatabasesetup.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/addresssettings.h"
#include "common/widgets/databaseform.h"
#include "sheetload/core/databaseoptions.h"
#include "sheetload/ui/uifonts.h"

namespace {

// Converts text the settings code returns, treating it as UTF-8, for labels and messages.
QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

TfrmDatabaseSetup::TfrmDatabaseSetup(std::string programFolder,
                                     const RemovableDriveCheck& removable, QWidget* parent)
    : QDialog(parent), programFolder_(std::move(programFolder)) {
  setObjectName("frmDatabaseSetup");
  setWindowTitle("데이터베이스 설정");
  setFont(KoreanFont());

  form_ = new DatabaseForm(this);
  form_->File()->setMinimumWidth(380);
  // A signal-to-signal connection: the dialog re-emits the form's test outcome unchanged.
  connect(form_, &DatabaseForm::testFinished, this, &TfrmDatabaseSetup::testFinished);

  AddressSettings settings;
  std::string readError;
  // A read failure is not shown here; readError goes into the missing-settings check below.
  LoadAddressSettings(settings, programFolder_, kSheetloadAddressOptions, removable, &readError);
  form_->SetTarget(TargetFromSettings(settings));

  auto* where = new QLabel("저장하면 " + Q(AddressIniPath(programFolder_)) +
                               " 에 씁니다 (다른 설정 줄은 그대로 둡니다).",
                           this);
  where->setWordWrap(true);
  form_->Result()->setMinimumHeight(48);
  const std::string missing = MissingDatabaseSettings(programFolder_, settings, readError, false);
  // An empty answer means nothing is missing, and the result line is left as the form set it.
  if (!missing.empty()) form_->ShowResult(false, missing);

  auto* save = new QPushButton("저장", this);
  save->setObjectName("bcmdDbSave");
  auto* close = new QPushButton("닫기", this);
  close->setObjectName("bcmdDbClose");
  // None of the buttons is auto-default, so Enter in a field neither saves nor closes.
  for (QPushButton* b : {save, close}) b->setAutoDefault(false);
  connect(save, &QPushButton::clicked, this, &TfrmDatabaseSetup::bcmdSaveClick);
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  // The test button belongs to the form but sits in this dialog's button row.
  buttons->addWidget(form_->TestButton());
  buttons->addStretch();
  buttons->addWidget(save);
  buttons->addWidget(close);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(where);
  layout->addLayout(form_->Form());
  layout->addWidget(form_->Result());
  layout->addLayout(buttons);
}

// The accessors forward to the form, so callers reach the typed values and widgets without knowing
// DatabaseForm.
DatabaseTarget TfrmDatabaseSetup::Target() const { return form_->Target(); }

QLineEdit* TfrmDatabaseSetup::Server() const { return form_->Server(); }
QLineEdit* TfrmDatabaseSetup::Port() const { return form_->Port(); }
QLineEdit* TfrmDatabaseSetup::File() const { return form_->File(); }
QLineEdit* TfrmDatabaseSetup::User() const { return form_->User(); }
QLineEdit* TfrmDatabaseSetup::Password() const { return form_->Password(); }
QLabel* TfrmDatabaseSetup::Result() const { return form_->Result(); }

void TfrmDatabaseSetup::bcmdTestClick() { form_->StartTest(); }

bool TfrmDatabaseSetup::bcmdSaveClick() {
  std::string error;
  // Either way the dialog stays open. The error text follows the prefix, and false tells a caller
  // that nothing was written.
  if (!SaveDatabaseTarget(programFolder_, Target(), &error)) {
    form_->ShowResult(false, "저장하지 못했습니다: " + error);
    return false;
  }
  form_->ShowResult(true, "저장했습니다: " + AddressIniPath(programFolder_) +
                              ". 다시 시도하면 이 설정으로 연결합니다.");
  return true;
}
