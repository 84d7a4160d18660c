/*
 * Builds the dialog shown when the database cannot be opened: a white panel with a painted
 * database picture beside the message text, a close button, and a set-up button that exists only
 * when both a program folder and a removable-drive check were given. The set-up button builds a
 * TfrmDatabaseSetup from those two values and hands it to runSetup_, which runs it modally unless
 * SetSetupRunner replaced it. Each time the dialog is shown, PlaceOnScreen sizes and positions it
 * before the base class handles the event.
 */
#include "sheetload/ui/frmdatabaseconnecterror.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "sheetload/core/importmessages.h"
#include "sheetload/ui/frmdatabasesetup.h"
#include "sheetload/ui/uifonts.h"

namespace {

// A database drum: three stacked discs.
QPixmap DatabasePicture() {
  QPixmap picture(64, 72);
  picture.fill(Qt::transparent);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor body(70, 120, 190);
  const QColor top(120, 170, 230);
  p.setPen(QPen(QColor(40, 70, 120), 1.5));
  // Drawn from the bottom disc (i = 2, y = 46) up to the top one (i = 0, y = 10), so each upper
  // disc is painted over the one below it.
  for (int i = 2; i >= 0; --i) {
    const int y = 10 + i * 18;
    QPainterPath side;
    side.moveTo(6, y);
    side.lineTo(6, y + 18);
    // Starting at 180° and sweeping 180° traces the lower half of the ellipse from the left edge
    // to the right edge, which rounds off the disc's bottom.
    side.arcTo(6, y + 10, 52, 16, 180, 180);
    side.lineTo(58, y);
    side.closeSubpath();
    p.setBrush(body);
    p.drawPath(side);
    p.setBrush(top);
    p.drawEllipse(QRectF(6, y - 8, 52, 16));
  }
  return picture;
}

}  // namespace

TfrmDatabase_connect_error::TfrmDatabase_connect_error(QWidget* parent, std::string programFolder,
                                                       const RemovableDriveCheck* removable)
    : QDialog(parent),
      programFolder_(std::move(programFolder)),
      removable_(removable),
      runSetup_([](TfrmDatabaseSetup& setup) { setup.exec(); }) {
  setWindowTitle(msg::kConnectErrorCaption);
  setFont(KoreanFont());

  auto* panel = new QWidget(this);
  panel->setObjectName("pnWhite");
  panel->setAutoFillBackground(true);
  QPalette white = panel->palette();
  white.setColor(QPalette::Window, Qt::white);
  panel->setPalette(white);
  auto* picture = new QLabel(panel);
  picture->setPixmap(DatabasePicture());
  picture->setAlignment(Qt::AlignTop);
  auto* text = new QLabel(msg::kConnectErrorText, panel);
  text->setObjectName("labMessage");
  text->setTextFormat(Qt::PlainText);
  auto* panelLayout = new QHBoxLayout(panel);
  panelLayout->setContentsMargins(16, 16, 16, 16);
  panelLayout->setSpacing(16);
  panelLayout->addWidget(picture, 0, Qt::AlignTop);
  panelLayout->addWidget(text, 1);

  bcmdClose = new QPushButton("닫기", this);
  bcmdClose->setObjectName("bcmdClose");
  connect(bcmdClose, &QPushButton::clicked, this, &QDialog::accept);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  // Both values are needed: bcmdSetupClick passes the folder and dereferences the check. Without
  // either one, bcmdSetup stays null.
  if (!programFolder_.empty() && removable_) {
    bcmdSetup = new QPushButton("데이터베이스 설정...", this);
    bcmdSetup->setObjectName("bcmdSetup");
    // Kept from being an auto-default button, so that Enter does not open the set-up.
    bcmdSetup->setAutoDefault(false);
    connect(bcmdSetup, &QPushButton::clicked, this, &TfrmDatabase_connect_error::bcmdSetupClick);
    buttons->addWidget(bcmdSetup);
  }
  buttons->addWidget(bcmdClose);
  buttons->addStretch();

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(panel);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TfrmDatabase_connect_error::PlaceOnScreen() {
  const QScreen* screen = this->screen();
  if (!screen) return;
  const QRect area = screen->geometry();
  // Sizes the dialog to its layout first, so that width() and height() below are the real ones.
  adjustSize();
  const int x = area.x() + (area.width() - width()) / 2;
  // For example, on a 1080-high screen at y 0, a 200-high dialog gets y = 540 − 300 = 240. A
  // 400-high one would get −60, which the clamp below raises to the screen's top.
  const int y = area.y() + area.height() / 2 - (height() * 3) / 2;
  move(x, std::max(area.y(), y));
}

void TfrmDatabase_connect_error::bcmdSetupClick() {
  // The slot is public, so a direct call without a folder or check is ignored here as well.
  if (programFolder_.empty() || !removable_) return;
  TfrmDatabaseSetup setup(programFolder_, *removable_, this);
  // The set-up dialog lives on this stack frame, so the runner must be done with it before it
  // returns.
  runSetup_(setup);
}

void TfrmDatabase_connect_error::showEvent(QShowEvent* event) {
  PlaceOnScreen();
  QDialog::showEvent(event);
}
