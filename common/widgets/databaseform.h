#pragma once
// The database settings as both programs' set-up forms show them: server, port, database file,
// login and password in a form, a "연결 시험" button that tries the typed settings with one real
// connection on a thread of its own, and the line that shows its answer. The owner lays out
// the form, the button and the line, and makes the password's field as it shows it.

#include <QObject>
#include <functional>
#include <string>

#include "common/db/databasesetup.h"

class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

class DatabaseForm final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(DatabaseForm)

 public:
  // The password's field: the widget in the form's row and the line edit inside it (the same
  // widget when it has nothing else).
  struct PasswordField {
    QWidget* field = nullptr;
    QLineEdit* edit = nullptr;
  };
  using MakePasswordField = std::function<PasswordField(QWidget* parent)>;
  // A masked line edit named "edDbPassword".
  static PasswordField PlainPassword(QWidget* parent);

  // The fields, the button and the line are children of `parent`, made in tab order; the
  // form's layout goes to the owner with Form().
  explicit DatabaseForm(QWidget* parent, const MakePasswordField& makePassword = PlainPassword);

  [[nodiscard]] QFormLayout* Form() const { return form_; }
  [[nodiscard]] QLineEdit* Server() const { return edServer_; }
  [[nodiscard]] QLineEdit* Port() const { return edPort_; }
  [[nodiscard]] QLineEdit* File() const { return edFile_; }
  [[nodiscard]] QLineEdit* User() const { return edUser_; }
  [[nodiscard]] QLineEdit* Password() const { return edPassword_; }
  [[nodiscard]] QPushButton* TestButton() const { return bcmdDbTest_; }
  [[nodiscard]] QLabel* Result() const { return labResult_; }

  void SetTarget(const DatabaseTarget& target);
  [[nodiscard]] DatabaseTarget Target() const;

  // "연결 시험": the button rests and the line says what is tried until testFinished().
  void StartTest();
  // The line in green (`good`) or red.
  void ShowResult(bool good, const std::string& text);

 signals:
  // The user typed into one of the fields.
  void edited();
  void testFinished(bool connected);

 private:
  QFormLayout* form_ = nullptr;
  QLineEdit* edServer_ = nullptr;
  QLineEdit* edPort_ = nullptr;
  QLineEdit* edFile_ = nullptr;
  QLineEdit* edUser_ = nullptr;
  QLineEdit* edPassword_ = nullptr;
  QPushButton* bcmdDbTest_ = nullptr;
  QLabel* labResult_ = nullptr;
};
