/*
 * A frameless, fixed-size window holding three panels that each cover it fully. The completion
 * panel is at the bottom, the waiting panel above it and the upgrade panel on top, so hiding the
 * top panels reveals the ones beneath. sequence_ gets the window itself. The methods under
 * UpdateView set labels, scale the gauge, switch panels and collect messages and the outcome. The
 * first show starts the sequence. Timer1 counts the completion label down once a second and closes
 * the window when it passes zero. Retry restores the panels and starts the sequence again.
 */
#include "update/ui/updatemain.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>
#include <climits>

#include "update/core/updatetexts.h"

namespace {

constexpr int kWidth = 470;
constexpr int kHeight = 330;

// Each panel fills its own background, so one lying on top fully hides those beneath it.
QFrame* NewPanel(QWidget* parent, const char* name) {
  auto* panel = new QFrame(parent);
  panel->setObjectName(name);
  panel->setFrameShape(QFrame::Box);
  panel->setAutoFillBackground(true);
  return panel;
}

QLabel* NewLabel(const QString& text, QWidget* parent, int pointSize = 0, bool bold = false) {
  auto* label = new QLabel(text, parent);
  // The font is changed only when a size or bold is asked for; other labels keep the one they
  // inherit.
  if (pointSize > 0 || bold) {
    QFont f = label->font();
    if (pointSize > 0) f.setPointSize(pointSize);
    f.setBold(bold);
    label->setFont(f);
  }
  return label;
}

// A caption and its value on one line, the caption in a fixed column.
QHBoxLayout* Row(const QString& caption, QWidget* value, QWidget* parent) {
  auto* row = new QHBoxLayout;
  auto* label = NewLabel(caption, parent);
  // A fixed caption width lines up the values of every row in one column.
  label->setFixedWidth(82);
  row->addWidget(label);
  row->addWidget(value, 1);
  return row;
}

}  // namespace

TfrmUpdatemain::TfrmUpdatemain(std::string programFolder, FtpClient& client, const Clock& clock,
                               QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint),
      sequence_(std::move(programFolder), client, clock, *this) {
  setObjectName("frmUpdatemain");
  setWindowTitle(QStringLiteral("프로그램 자동 업그래이드"));
  setFixedSize(kWidth, kHeight);
  setStyleSheet(QStringLiteral(
      "QFrame#pnUpgrade, QFrame#pnWaitting, QFrame#Panel3 { background: #f4f6f9; border: 1px solid "
      "#51607a; }"
      "QLabel#banner { background: #2d4f86; color: white; padding: 6px 10px; }"
      "QLabel#sbState { background: white; border: 1px solid #a9b3c2; padding: 2px 4px; }"
      "QLabel#labCount { background: #2d6fc4; color: white; border-radius: 30px; }"));

  // Created bottom first: the last panel created lies on top.
  BuildCompletionPanel();
  // Creation order is stacking order: pnUpgrade, created last, is the one seen at start.
  BuildWaitingPanel();
  BuildUpgradePanel();

  // Each tick lowers the countdown in labCount by one; ShowCompletion starts the timer.
  Timer1.setInterval(1000);
  connect(&Timer1, &QTimer::timeout, this, &TfrmUpdatemain::Timer1Timer);
  connect(bcmdStart, &QPushButton::clicked, this, &TfrmUpdatemain::bcmdStartClick);
  connect(bcmdCancel, &QPushButton::clicked, this, &TfrmUpdatemain::bcmdCancelClick);
  connect(bcmdRetry, &QPushButton::clicked, this, &TfrmUpdatemain::bcmdRetryClick);
  PlaceOnScreen();
}

TfrmUpdatemain::~TfrmUpdatemain() = default;

void TfrmUpdatemain::BuildUpgradePanel() {
  pnUpgrade = NewPanel(this, "pnUpgrade");
  auto* layout = new QVBoxLayout(pnUpgrade);
  layout->setContentsMargins(1, 1, 1, 8);
  layout->setSpacing(6);

  auto* banner = NewLabel(QStringLiteral("Upgrade Info"), pnUpgrade, 12, true);
  banner->setObjectName("banner");
  layout->addWidget(banner);

  auto* body = new QVBoxLayout;
  body->setContentsMargins(14, 4, 14, 0);
  body->setSpacing(5);
  body->addWidget(
      NewLabel(QStringLiteral("업데이트 유틸리티는 항상 최신 버젼의 프로그램을 사용"), pnUpgrade));
  body->addWidget(NewLabel(QStringLiteral("하기 위한  자동 업데이트 프로그램입니다."), pnUpgrade));
  body->addWidget(
      NewLabel(QStringLiteral("시작 버튼을 클릭하시면 Upgrade가 시작됩니다."), pnUpgrade));
  body->addSpacing(4);

  labVersion = NewLabel(QString(), pnUpgrade, 0, true);
  labVersion->setObjectName("labVersion");
  body->addLayout(Row(QStringLiteral("현재버젼 :"), labVersion, pnUpgrade));

  // pnFile holds the new version and the download path. It stays hidden until ShowFilePanel, and
  // ShowWaitingPanel hides it again.
  pnFile = new QFrame(pnUpgrade);
  pnFile->setObjectName("pnFile");
  auto* fileLayout = new QVBoxLayout(pnFile);
  fileLayout->setContentsMargins(0, 0, 0, 0);
  fileLayout->setSpacing(5);
  labNewversion = NewLabel(QString(), pnFile, 0, true);
  labNewversion->setObjectName("labNewversion");
  labPath = NewLabel(QString(), pnFile);
  labPath->setObjectName("labPath");
  fileLayout->addLayout(Row(QStringLiteral("New Version: "), labNewversion, pnFile));
  fileLayout->addLayout(Row(QStringLiteral("Down  File:"), labPath, pnFile));
  pnFile->hide();
  body->addWidget(pnFile);

  sbState = NewLabel(QString(), pnUpgrade);
  sbState->setObjectName("sbState");
  body->addLayout(Row(QStringLiteral("상   태"), sbState, pnUpgrade));
  pbIng = new QProgressBar(pnUpgrade);
  pbIng->setObjectName("pbIng");
  // 0 to 100 until SetGaugeMax sets the archive's real scale.
  pbIng->setRange(0, 100);
  pbIng->setValue(0);
  body->addLayout(Row(QStringLiteral("진   행"), pbIng, pnUpgrade));
  body->addStretch(1);
  layout->addLayout(body, 1);

  pnCommand = new QFrame(pnUpgrade);
  pnCommand->setObjectName("pnCommand");
  auto* buttons = new QHBoxLayout(pnCommand);
  buttons->setContentsMargins(14, 0, 14, 0);
  buttons->addStretch(1);
  bcmdStart = new QPushButton(QStringLiteral("시작"), pnCommand);
  bcmdStart->setObjectName("bcmdStart");
  bcmdCancel = new QPushButton(QStringLiteral("취소"), pnCommand);
  bcmdCancel->setObjectName("bcmdCancel");
  for (auto* b : {bcmdStart, bcmdCancel}) b->setMinimumWidth(90);
  buttons->addWidget(bcmdStart);
  buttons->addWidget(bcmdCancel);
  layout->addWidget(pnCommand);
}

void TfrmUpdatemain::BuildWaitingPanel() {
  pnWaitting = NewPanel(this, "pnWaitting");
  auto* layout = new QVBoxLayout(pnWaitting);
  layout->addStretch(1);
  auto* picture = new QLabel(pnWaitting);
  // A stock style icon, so the waiting panel needs no image file.
  picture->setPixmap(style()->standardIcon(QStyle::SP_BrowserReload).pixmap(48, 48));
  picture->setAlignment(Qt::AlignCenter);
  layout->addWidget(picture);
  auto* first = NewLabel(QStringLiteral("업그레이드 중입니다."), pnWaitting, 16, true);
  first->setAlignment(Qt::AlignCenter);
  layout->addWidget(first);
  auto* second = NewLabel(QStringLiteral("잠시만 기다려 주세요!"), pnWaitting, 11);
  second->setAlignment(Qt::AlignCenter);
  layout->addWidget(second);
  layout->addStretch(1);
}

void TfrmUpdatemain::BuildCompletionPanel() {
  Panel3 = NewPanel(this, "Panel3");
  auto* layout = new QVBoxLayout(Panel3);
  layout->setSpacing(8);
  layout->addStretch(1);
  labDone = NewLabel(QString::fromUtf8(kTextCompleted), Panel3, 14, true);
  labDone->setObjectName("labDone");
  labDone->setAlignment(Qt::AlignCenter);
  layout->addWidget(labDone);
  labRestart = NewLabel(QString::fromUtf8(kTextRestart), Panel3, 11);
  labRestart->setObjectName("labRestart");
  labRestart->setAlignment(Qt::AlignCenter);
  labRestart->setWordWrap(true);
  layout->addWidget(labRestart);
  layout->addSpacing(8);

  auto* countRow = new QHBoxLayout;
  countRow->addStretch(1);
  // "9" is the countdown's state: Timer1Timer reads the number back from this text, and
  // bcmdRetryClick writes "9" again.
  labCount = NewLabel(QStringLiteral("9"), Panel3, 20, true);
  labCount->setObjectName("labCount");
  labCount->setAlignment(Qt::AlignCenter);
  labCount->setFixedSize(60, 60);
  countRow->addWidget(labCount);
  countRow->addSpacing(10);
  countRow->addWidget(NewLabel(QStringLiteral("초 후에 자동 종료 됩니다."), Panel3, 11));
  countRow->addStretch(1);
  layout->addLayout(countRow);
  layout->addSpacing(8);
  auto* wait = NewLabel(QStringLiteral("잠시만 기다려 주세요!."), Panel3, 10);
  wait->setAlignment(Qt::AlignCenter);
  layout->addWidget(wait);
  layout->addStretch(1);

  // After a failure the window stays usable: "시작" tries again before the countdown ends.
  auto* retryRow = new QHBoxLayout;
  retryRow->setContentsMargins(14, 0, 14, 8);
  retryRow->addStretch(1);
  bcmdRetry = new QPushButton(QStringLiteral("시작"), Panel3);
  bcmdRetry->setObjectName("bcmdRetry");
  bcmdRetry->setMinimumWidth(90);
  // Shown only by a failed ShowCompletion.
  bcmdRetry->hide();
  retryRow->addWidget(bcmdRetry);
  layout->addLayout(retryRow);
}

void TfrmUpdatemain::PlaceOnScreen() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  // Centred horizontally; vertically the top sits two thirds of the height above the middle.
  // Example: area top 0, height 1040, window 330 gives 520 - 220 = 300.
  move(area.left() + (area.width() - width()) / 2,
       area.top() + area.height() / 2 - height() * 2 / 3);
}

void TfrmUpdatemain::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Every panel is set to the whole window on each resize, so all three overlap exactly and only
  // stacking and visibility decide which one is seen.
  for (QFrame* panel : {Panel3, pnWaitting, pnUpgrade}) panel->setGeometry(rect());
}

void TfrmUpdatemain::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // showEvent can arrive again when the window is shown after being hidden; shown_ keeps FormShow
  // to a single call.
  if (shown_) return;
  shown_ = true;
  // The panels are sized here too, before FormShow, so the sequence starts with them covering the
  // window.
  for (QFrame* panel : {Panel3, pnWaitting, pnUpgrade}) panel->setGeometry(rect());
  sequence_.FormShow();
}

void TfrmUpdatemain::closeEvent(QCloseEvent* event) {
  // The timer is stopped first, so no tick can call close() again while the window is closing.
  Timer1.stop();
  sequence_.FormClose();
  event->accept();
}

void TfrmUpdatemain::Timer1Timer() {
  // From "9" the ticks show 8 down to 0, and the tenth tick reads -1 and closes, about ten seconds
  // after ShowCompletion. A label that is not a number reads as 0 and closes on the second tick.
  const int n = labCount->text().toInt() - 1;
  if (n < 0) {
    Timer1.stop();
    close();
    return;
  }
  labCount->setText(QString::number(n));
}

// --- UpdateView ---------------------------------------------------------------------------

void TfrmUpdatemain::ShowInstalledVersion(const QString& text) { labVersion->setText(text); }
void TfrmUpdatemain::ShowNewVersion(const QString& text) { labNewversion->setText(text); }
void TfrmUpdatemain::ShowPath(const QString& text) { labPath->setText(text); }
void TfrmUpdatemain::ShowStatus(const QString& text) { sbState->setText(text); }

// Example: max 6,000,000,000 exceeds INT_MAX, and 3,000,000,000 after one shift still does. After
// two shifts the maximum is 1,500,000,000, one step per 4 bytes. A negative max ends the loop at
// once and is clamped to 0.
void TfrmUpdatemain::SetGaugeMax(qint64 max) {
  // The gauge counts in int; larger archives are shown in coarser steps.
  gaugeShift_ = 0;
  while ((max >> gaugeShift_) > INT_MAX) ++gaugeShift_;
  pbIng->setMaximum(static_cast<int>(std::max<qint64>(max, 0) >> gaugeShift_));
}

void TfrmUpdatemain::SetGaugePosition(qint64 position) {
  // The position is shifted the same way and capped at the maximum, so a transfer longer than
  // announced keeps the bar full.
  pbIng->setValue(static_cast<int>(std::min<qint64>(position >> gaugeShift_, pbIng->maximum())));
}

void TfrmUpdatemain::ShowFilePanel() { pnFile->show(); }

void TfrmUpdatemain::ShowMessage(const QString& text) {
  // Every message is kept in messages_; a box appears only when messageBoxes_ is set.
  messages_.append(text);
  if (!messageBoxes_) return;
  // open() does not block, so the sequence goes on while the box is shown; WA_DeleteOnClose frees
  // the box once it is dismissed.
  auto* box = new QMessageBox(QMessageBox::Information, windowTitle(), text, QMessageBox::Ok, this);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
}

void TfrmUpdatemain::EnableStart(bool enabled) { bcmdStart->setEnabled(enabled); }
void TfrmUpdatemain::EnableCancel(bool enabled) { bcmdCancel->setEnabled(enabled); }

// Hiding pnUpgrade reveals pnWaitting beneath it, and repaint draws it at once rather than on a
// later event-loop turn.
void TfrmUpdatemain::ShowWaitingPanel() {
  pnUpgrade->hide();
  Timer1.stop();
  pnFile->hide();
  repaint();
}

void TfrmUpdatemain::HideCommandBar() { pnCommand->hide(); }

// Only failure changes the texts; success keeps those set in BuildCompletionPanel or restored by
// retry. Hiding both upper panels leaves Panel3 visible.
void TfrmUpdatemain::ShowCompletion(bool succeeded, const QString& reason) {
  if (!succeeded) {
    labDone->setText(QString::fromUtf8(kTextFailed));
    labDone->setStyleSheet(QStringLiteral("color: #b3261e;"));
    labRestart->setText(reason.isEmpty() ? QString::fromUtf8(kTextAskMaker) : reason);
  }
  bcmdRetry->setVisible(!succeeded);
  pnUpgrade->hide();
  pnWaitting->hide();
  // The countdown starts once the script has ended, as it always has.
  Timer1.start(1000);
}

// Undoes ShowCompletion: the countdown goes back to "9", the texts and style return to success,
// and the upper panels are shown again with pnUpgrade on top. The sequence's own start handler
// then runs as if Start had been clicked.
void TfrmUpdatemain::bcmdRetryClick() {
  Timer1.stop();
  labCount->setText(QStringLiteral("9"));
  labDone->setText(QString::fromUtf8(kTextCompleted));
  labDone->setStyleSheet({});
  labRestart->setText(QString::fromUtf8(kTextRestart));
  bcmdRetry->hide();
  pnCommand->show();
  bcmdStart->setEnabled(true);
  bcmdCancel->setEnabled(true);
  pbIng->setValue(0);
  pnWaitting->show();
  pnUpgrade->show();
  // Cleared before the new attempt starts, so outcome_ holds only what a later Finished call
  // reports.
  outcome_.reset();
  sequence_.bcmdStartClick();
}

void TfrmUpdatemain::CloseView() { close(); }

// Only the outcome is kept; the text argument is dropped.
void TfrmUpdatemain::Finished(UpdateOutcome outcome, const QString&) { outcome_ = outcome; }
