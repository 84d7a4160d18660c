#pragma once
// The KT account panel: the id and password edits, the login state line and the buttons that
// call the KT source's handlers. The main window's hidden KT page and the settings dialog
// show the same panel, each in its own form: the page has "적용" and "기존 로그인 해제" and its
// buttons in rows of four; the dialog's "로그인" stores the typed account first (the dialog
// does that), and its buttons stand in rows of three beside the edits.

#include <QWidget>

#include "ringhub/ui/uistyle.h"

class KtSource;
class PasswordEdit;
class QLabel;
class QLineEdit;
class QPushButton;

class KtPanel final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(KtPanel)

 public:
  enum class Form { Page, Dialog };

  KtPanel(Form form, ui::Prompts prompts, QWidget* parent = nullptr);

  // The KT source whose handlers the buttons call and whose login state the panel shows;
  // nullptr when the device side has none (the buttons are then disabled). The source must
  // outlive the panel or be replaced before it goes.
  void SetSource(KtSource* kt);
  [[nodiscard]] KtSource* Source() const { return kt_; }

  void SetAccount(const QString& id, const QString& password);

  [[nodiscard]] QLineEdit* Id() const { return edKtid_; }
  [[nodiscard]] PasswordEdit* Password() const { return edKtpwd_; }
  [[nodiscard]] QLabel* State() const { return labKtState_; }
  // A button by its object name (nullptr when this form has none of that name).
  [[nodiscard]] QPushButton* Button(const char* name) const;

 signals:
  // The page's "적용".
  void saveRequested();
  // The dialog's "로그인" (the page's calls the source itself).
  void loginRequested();

 private:
  // "본인정보": asks to log in first when nobody is logged in.
  void rsbMyinfoClick();
  void ShowState();

  const Form form_;
  ui::Prompts prompts_;
  KtSource* kt_ = nullptr;
  QMetaObject::Connection stateChanged_;
  QLineEdit* edKtid_ = nullptr;
  PasswordEdit* edKtpwd_ = nullptr;
  QLabel* labKtState_ = nullptr;
};
