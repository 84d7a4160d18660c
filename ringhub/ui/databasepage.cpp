/*
 * Builds the database settings page around a DatabaseForm, giving the form its own PasswordEdit as
 * the password field, with a note above naming the address.ini path. Load reads the address
 * settings into the form and shows any missing-settings text in red. Edits set a changed flag that
 * SaveIfChanged uses to decide whether to write. The test button and its result belong to the
 * form, and its testFinished is re-emitted by the page.
 */
#include "ringhub/ui/databasepage.h"

#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/addresssettings.h"
#include "common/widgets/databaseform.h"
#include "ringhub/core/databaseoptions.h"
#include "ringhub/ui/passwordedit.h"
#include "ringhub/ui/uitexts.h"

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

DatabasePage::DatabasePage(std::string programFolder, const RemovableDriveCheck& removable,
                           QWidget* parent)
    : QWidget(parent), programFolder_(std::move(programFolder)), removable_(removable) {
  setObjectName("tsDatabase");
  labFile_ = new QLabel(this);
  labFile_->setObjectName("labDbIni");
  labFile_->setWordWrap(true);
  labFile_->setTextInteractionFlags(Qt::TextSelectableByMouse);

  // edPassword_ is set only when the form calls this factory; until then Password() returns null.
  form_ = new DatabaseForm(this, [this](QWidget* parent) {
    edPassword_ = new PasswordEdit(parent);
    edPassword_->setObjectName("edDbPassword");
    return DatabaseForm::PasswordField{edPassword_, edPassword_->Edit()};
  });
  // Any edit marks the page changed; Load and a successful save clear the flag again.
  connect(form_, &DatabaseForm::edited, this, [this] { changed_ = true; });
  connect(form_, &DatabaseForm::testFinished, this, &DatabasePage::testFinished);
  QLabel* result = form_->Result();
  result->setTextInteractionFlags(Qt::TextSelectableByMouse);
  result->setMinimumHeight(60);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(10, 10, 10, 10);
  layout->addWidget(labFile_);
  layout->addSpacing(6);
  layout->addLayout(form_->Form());
  layout->addWidget(form_->TestButton(), 0, Qt::AlignRight);
  layout->addWidget(result);
  layout->addStretch();
}

void DatabasePage::Load() {
  AddressSettings settings;
  std::string readError;
  LoadAddressSettings(settings, programFolder_, kRinghubAddressOptions, removable_, &readError);
  form_->SetTarget(TargetFromSettings(settings));
  labFile_->setText(uitext::DbFileNote(Q(AddressIniPath(programFolder_))));
  const std::string missing = MissingDatabaseSettings(programFolder_, settings, readError, true);
  QLabel* result = form_->Result();
  // An empty style sheet removes the red left by an earlier Load when nothing is missing now.
  result->setStyleSheet(missing.empty() ? QString() : QStringLiteral("color: rgb(255, 0, 0);"));
  result->setText(Q(missing));
  // Cleared after the form is filled, so the values just loaded count as unchanged.
  changed_ = false;
}

DatabaseTarget DatabasePage::Target() const { return form_->Target(); }

QLineEdit* DatabasePage::Server() const { return form_->Server(); }
QLineEdit* DatabasePage::Port() const { return form_->Port(); }
QLineEdit* DatabasePage::File() const { return form_->File(); }
QLineEdit* DatabasePage::User() const { return form_->User(); }
QPushButton* DatabasePage::TestButton() const { return form_->TestButton(); }
QLabel* DatabasePage::Result() const { return form_->Result(); }

bool DatabasePage::SaveIfChanged(std::string* error) {
  // A failed save leaves changed_ true, so a later call tries to write again.
  if (!changed_) return true;
  if (!SaveDatabaseTarget(programFolder_, Target(), error)) return false;
  changed_ = false;
  return true;
}

void DatabasePage::bcmdDbTestClick() { form_->StartTest(); }
