#pragma once
// A password edit with an eye button beside it: the text shows plainly only while the mouse
// button is held on the eye, and is masked again the moment it is released (or the press
// leaves the button). Masked text cannot be copied out.

#include <QLineEdit>
#include <QWidget>

class QToolButton;

class PasswordEdit final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(PasswordEdit)

 public:
  explicit PasswordEdit(QWidget* parent = nullptr);

  [[nodiscard]] QLineEdit* Edit() const { return edit_; }
  [[nodiscard]] QToolButton* EyeButton() const { return eye_; }
  [[nodiscard]] QString text() const { return edit_->text(); }
  void setText(const QString& text) { edit_->setText(text); }
  [[nodiscard]] bool Revealed() const { return edit_->echoMode() == QLineEdit::Normal; }

 private:
  QLineEdit* edit_;
  QToolButton* eye_;
};
