#include "ringhub/ui/passwordedit.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QToolButton>

#include "ringhub/ui/uitexts.h"

namespace {

// An eye, drawn so that it needs no image file or emoji font.
QIcon EyeIcon() {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(60, 60, 60), 1.4));
  QPainterPath outline;
  outline.moveTo(1, 8);
  outline.quadTo(8, 1, 15, 8);
  outline.quadTo(8, 15, 1, 8);
  p.drawPath(outline);
  p.setBrush(QColor(60, 60, 60));
  p.drawEllipse(QPointF(8, 8), 2.6, 2.6);
  return QIcon(pixmap);
}

}  // namespace

PasswordEdit::PasswordEdit(QWidget* parent)
    : QWidget(parent), edit_(new QLineEdit(this)), eye_(new QToolButton(this)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  edit_->setEchoMode(QLineEdit::Password);
  eye_->setIcon(EyeIcon());
  eye_->setToolTip(uitext::kShowPassword);
  eye_->setFocusPolicy(Qt::NoFocus);
  eye_->setAutoRepeat(false);
  layout->addWidget(edit_, 1);
  layout->addWidget(eye_);
  setFocusProxy(edit_);
  // pressed/released also cover a press dragged off the button: it reports released then.
  connect(eye_, &QToolButton::pressed, this, [this] { edit_->setEchoMode(QLineEdit::Normal); });
  connect(eye_, &QToolButton::released, this, [this] { edit_->setEchoMode(QLineEdit::Password); });
}
