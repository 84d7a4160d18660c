/*
 * Builds the KT account panel in one of two forms. The page form has an apply button and four
 * buttons a row. The dialog form has no apply button or kick-logout and three buttons a row. A
 * single table drives both forms: each button calls its KtSource handler on the current source,
 * except the dialog's login, which emits loginRequested, and my-info, which the panel handles
 * itself. SetSource switches the source, moves the state connection to it and enables the buttons
 * only while a source is set.
 */
#include "ringhub/ui/ktpanel.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "ringhub/sources/ktsource.h"
#include "ringhub/ui/passwordedit.h"
#include "ringhub/ui/uitexts.h"

namespace {

// One table for both forms. A caption of nullptr: the form has no such button. The captions
// differ where the two forms were drawn with different texts.
struct KtButton {
  const char* pageName;
  const char* pageCaption;
  const char* dialogName;
  const char* dialogCaption;
  void (KtSource::*handler)();  // nullptr: the panel's own handling (login in the dialog, my info)
};

constexpr KtButton kButtons[] = {
    {"rsbLogin", uitext::kKtLogin, "rsbLogin", uitext::kKtLogin, &KtSource::rsbLoginClick},
    {"rsbLogout", uitext::kKtLogout, "rsbLogout", uitext::kKtLogout, &KtSource::rsbLogoutClick},
    {"rsbKicklogout", uitext::kKtKickLogout, nullptr, nullptr, &KtSource::rsbKicklogoutClick},
    {"rsbMyinfo", uitext::kKtMyInfo, "rsbMyinfo", uitext::kKtMyInfo, nullptr},
    {"rsbFindkey", uitext::kKtFindKey, "rsbFindkey", uitext::kKtFindKeyShort,
     &KtSource::rsbFindkeyClick},
    {"rsbNewmember", uitext::kKtNewMember, "rsbNewmember", uitext::kKtNewMember,
     &KtSource::rsbNewmemberClick},
    {"rsbHelp", uitext::kKtHelp, "sbOpenapi_help", uitext::kKtHelpShort, &KtSource::rsbHelpClick},
};

}  // namespace

KtPanel::KtPanel(Form form, ui::Prompts prompts, QWidget* parent)
    : QWidget(parent), form_(form), prompts_(std::move(prompts)) {
  setObjectName(form == Form::Page ? "ktPage" : "ktPanel");
  const bool page = form == Form::Page;
  auto* grid = new QGridLayout(this);
  if (page) {
    grid->setContentsMargins(20, 20, 20, 20);
    grid->setVerticalSpacing(8);
  }
  edKtid_ = new QLineEdit(this);
  edKtid_->setObjectName("edKtid");
  edKtid_->setMaxLength(31);
  edKtpwd_ = new PasswordEdit(this);
  edKtpwd_->setObjectName("edKtpwd");
  edKtpwd_->Edit()->setMaxLength(71);
  grid->addWidget(new QLabel(uitext::kKtId, this), 0, 0);
  grid->addWidget(edKtid_, 0, 1);
  grid->addWidget(new QLabel(uitext::kPassword, this), 1, 0);
  grid->addWidget(edKtpwd_, 1, 1);
  labKtState_ = new QLabel(this);
  labKtState_->setObjectName("labKtState");
  if (page) {
    labKtState_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    labKtState_->setContentsMargins(4, 0, 4, 0);
    labKtState_->setFixedHeight(22);
    auto* save = new QPushButton(uitext::kApply, this);
    save->setObjectName("bcmdSave");
    connect(save, &QPushButton::clicked, this, &KtPanel::saveRequested);
    grid->addWidget(save, 2, 1, Qt::AlignLeft);
    grid->addWidget(new QLabel(uitext::kColumnState, this), 3, 0);
    grid->addWidget(labKtState_, 3, 1);
  } else {
    grid->addWidget(new QLabel(uitext::kColumnState, this), 2, 0);
    grid->addWidget(labKtState_, 2, 1);
  }

  auto* buttons = new QGridLayout;
  buttons->setHorizontalSpacing(6);
  // Placement is row by row. On the page, the fifth button lands at row 1, column 0 (4/4, 4%4). In
  // the dialog, which lacks kick-logout, the fourth button lands there instead.
  const int perRow = page ? 4 : 3;
  int i = 0;
  for (const KtButton& b : kButtons) {
    const char* caption = page ? b.pageCaption : b.dialogCaption;
    // A skipped entry does not advance i, so the grid keeps no gap.
    if (!caption) continue;
    auto* button = new QPushButton(caption, this);
    button->setObjectName(page ? b.pageName : b.dialogName);
    button->setAutoDefault(false);
    if (page) button->setMinimumWidth(110);
    // In the dialog, login leaves as a signal for the owner to handle; on the page it calls the
    // source directly.
    const bool dialogLogin = !page && b.handler == &KtSource::rsbLoginClick;
    if (dialogLogin) {
      connect(button, &QPushButton::clicked, this, &KtPanel::loginRequested);
    } else if (b.handler) {
      // kt_ is read at click time, so the button follows SetSource and does nothing while no
      // source is set.
      connect(button, &QPushButton::clicked, this, [this, handler = b.handler] {
        if (kt_) (kt_->*handler)();
      });
    } else {
      connect(button, &QPushButton::clicked, this, &KtPanel::rsbMyinfoClick);
    }
    buttons->addWidget(button, i / perRow, i % perRow);
    ++i;
  }
  if (page) {
    grid->addLayout(buttons, 4, 0, 1, 2, Qt::AlignLeft);
    grid->setRowStretch(5, 1);
  } else {
    grid->addLayout(buttons, 0, 2, 2, 1);
  }
  grid->setColumnStretch(1, 1);
  // The panel starts with no source: every button except apply is disabled, and the state label
  // shows the no-source text.
  SetSource(nullptr);
}

void KtPanel::SetSource(KtSource* kt) {
  // The old connection is dropped first, so a previous source's stateChanged can no longer repaint
  // this panel.
  disconnect(stateChanged_);
  kt_ = kt;
  if (kt_) stateChanged_ = connect(kt_, &KtSource::stateChanged, this, &KtPanel::ShowState);
  for (QPushButton* button : findChildren<QPushButton*>())
    if (button->objectName() != "bcmdSave") button->setEnabled(kt_ != nullptr);
  ShowState();
}

void KtPanel::SetAccount(const QString& id, const QString& password) {
  edKtid_->setText(id);
  edKtpwd_->setText(password);
}

QPushButton* KtPanel::Button(const char* name) const { return findChild<QPushButton*>(name); }

void KtPanel::rsbMyinfoClick() {
  // A false result from the source shows the login-first message; with no source nothing happens.
  if (kt_ && !kt_->rsbMyinfoClick()) prompts_.inform(this, uitext::kKtLoginFirst);
}

void KtPanel::ShowState() {
  labKtState_->setText(ui::KtStateText(kt_));
  // Only the page colours the state: blue while logged in, black otherwise.
  if (form_ != Form::Page) return;
  QPalette palette = labKtState_->palette();
  palette.setColor(QPalette::WindowText,
                   ui::ToQColor(kt_ && kt_->LoggedIn() ? colours::kBlue : colours::kBlack));
  labKtState_->setPalette(palette);
}
