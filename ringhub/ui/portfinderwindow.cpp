/*
 * Shows a fixed-size dialog for a PortFinder: a painted decorative band with the finder's state
 * text laid over it, and a bar holding a seek button and a close button. The seek button calls the
 * finder's bcmdSeekClick directly, and the state label re-reads LabState whenever the finder emits
 * stateChanged. Every way out, Escape included, runs through closeEvent, so the finder's FormClose
 * is called before the dialog closes.
 */
#include "ringhub/ui/portfinderwindow.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include "ringhub/sources/portfinder.h"
#include "ringhub/ui/uistyle.h"
#include "ringhub/ui/uitexts.h"

namespace {

// The picture area: a dark band with a serial plug drawn on it (decoration only).
class PictureArea final : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A vertical gradient from the top edge to the bottom edge, lighter blue at the top.
    QLinearGradient band(0, 0, 0, height());
    band.setColorAt(0, QColor(32, 64, 112));
    band.setColorAt(1, QColor(12, 28, 56));
    p.fillRect(rect(), band);
    // A nine-pin plug.
    const QRectF plug(20, 22, 96, 44);
    p.setPen(QPen(QColor(200, 210, 225), 2));
    p.setBrush(QColor(70, 90, 120));
    QPainterPath shell;
    shell.moveTo(plug.left(), plug.top());
    shell.lineTo(plug.right(), plug.top());
    shell.lineTo(plug.right() - 10, plug.bottom());
    shell.lineTo(plug.left() + 10, plug.bottom());
    shell.closeSubpath();
    p.drawPath(shell);
    p.setBrush(QColor(230, 235, 245));
    p.setPen(Qt::NoPen);
    // Five pins on the upper row at x 36 to 100, every 16 px, at y 36; then four pins shifted by 8
    // px (x 44 to 92) at y 52.
    for (int i = 0; i < 5; ++i)
      p.drawEllipse(QPointF(plug.left() + 16 + i * 16, plug.top() + 14), 3, 3);
    for (int i = 0; i < 4; ++i)
      p.drawEllipse(QPointF(plug.left() + 24 + i * 16, plug.top() + 30), 3, 3);
    QFont font = ui::WindowFont();
    font.setPixelSize(18);
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(230, 235, 245));
    // The text box starts to the right of the plug and ends 8 px before the right edge.
    p.drawText(QRectF(132, 22, width() - 140, 44), Qt::AlignVCenter | Qt::AlignLeft, "CTI WORLD");
  }
};

}  // namespace

TfrmGetPort_cti_cs::TfrmGetPort_cti_cs(PortFinder& finder, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      finder_(finder),
      labState_(nullptr),
      bcmdSeek_(new QPushButton(uitext::kSeekComPorts, this)) {
  setObjectName("frmGetPort_cti_cs");
  setWindowTitle(uitext::kPortFinderTitle);
  setFont(ui::WindowFont());
  setFixedSize(kClientWidth, kClientHeight);

  auto* picture = new PictureArea(this);
  picture->setFixedHeight(146);
  // A child of the picture area with a fixed geometry, so the white state text sits over the dark
  // band.
  labState_ = new QLabel(picture);
  labState_->setObjectName("labState");
  labState_->setGeometry(16, 100, 362, 33);
  labState_->setWordWrap(true);
  labState_->setStyleSheet("color: white;");

  auto* bcmdClose = new QPushButton(uitext::kClose, this);
  bcmdSeek_->setObjectName("bcmdSeek");
  bcmdClose->setObjectName("bcmdClose");
  for (QPushButton* b : {bcmdSeek_, bcmdClose}) {
    b->setFixedHeight(28);
    // Neither button is auto-default, so Enter in the dialog presses neither of them.
    b->setAutoDefault(false);
  }
  bcmdSeek_->setMinimumWidth(110);
  bcmdClose->setMinimumWidth(80);
  connect(bcmdSeek_, &QPushButton::clicked, &finder_, &PortFinder::bcmdSeekClick);
  connect(bcmdClose, &QPushButton::clicked, this, &QDialog::close);

  auto* bar = new QHBoxLayout;
  bar->setContentsMargins(8, 6, 8, 6);
  bar->addStretch();
  bar->addWidget(bcmdSeek_);
  bar->addWidget(bcmdClose);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  root->addWidget(picture);
  root->addLayout(bar);

  // Called once here so the label shows the current state before the first signal arrives.
  const auto show = [this] { labState_->setText(QString::fromStdString(finder_.LabState())); };
  connect(&finder_, &PortFinder::stateChanged, this, show);
  show();
}

void TfrmGetPort_cti_cs::closeEvent(QCloseEvent* event) {
  // FormClose runs before the dialog's own close handling.
  finder_.FormClose();
  QDialog::closeEvent(event);
}

void TfrmGetPort_cti_cs::keyPressEvent(QKeyEvent* event) {
  // The window ends only with "닫기"; Escape does not slip past FormClose.
  if (event->key() == Qt::Key_Escape) {
    // close() goes through closeEvent, so FormClose runs; QDialog's own Escape handling would
    // reject the dialog without a close event.
    close();
    return;
  }
  QDialog::keyPressEvent(event);
}
