/*
 * Builds the main window in code and keeps it in step with the server. The constructor lays out
 * the tabbed pages, the right button bar, the status line and its panels, and the tray. It then
 * connects the server's signals and draws everything the server already holds. After that, each
 * Show function re-reads one part of the server's state when its signal fires, so the widgets only
 * ever hold copies. User actions (settings, hide, exit, clear, force disconnect, KT save) go
 * straight to server calls. The closing_ flag ties closeEvent, changeEvent and the exit paths
 * together, so closing asks only once and a closing window never hides to the tray.
 */
#include "ringhub/ui/mainwindow.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>

#include "ringhub/core/ringhubserver.h"
#include "ringhub/core/singleinstance.h"
#include "ringhub/core/texts.h"
#include "ringhub/ui/ktpanel.h"
#include "ringhub/ui/passwordedit.h"
#include "ringhub/ui/settingsdialog.h"
#include "ringhub/ui/uitexts.h"

namespace {

// Each tray frame lasts this long, so one full cycle of the two frames takes 900 ms.
constexpr int kTrayFrameMs = 450;
// Background of the selected grid row, passed to the grid's style sheet as its #rrggbb name.
const QColor kSelectedRow(46, 105, 46);

QString Q(const std::string& text) { return QString::fromStdString(text); }

// The tray icon: a handset on a round badge; the second frame rings (drawn, no image files).
QIcon TrayIcon(bool ringing) {
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(ringing ? QColor(0, 128, 0) : QColor(40, 90, 160));
  p.drawEllipse(1, 1, 30, 30);
  p.setPen(QPen(Qt::white, 5, Qt::SolidLine, Qt::RoundCap));
  p.drawArc(QRectF(8, 9, 16, 16), 200 * 16, 140 * 16);
  p.setBrush(Qt::white);
  p.setPen(Qt::NoPen);
  p.drawRoundedRect(QRectF(6, 17, 6, 5), 2, 2);
  p.drawRoundedRect(QRectF(20, 17, 6, 5), 2, 2);
  // Only the ringing frame gets the green badge and the yellow arc over the handset. Arc angles
  // are in sixteenths of a degree, so this arc runs from 30 to 150 degrees across the top.
  if (ringing) {
    p.setPen(QPen(QColor(255, 230, 80), 2));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(4, 2, 24, 16), 30 * 16, 120 * 16);
  }
  return QIcon(pixmap);
}

// A sunken, framed label used for each status bar panel; the status line above it gets the same
// frame set up by hand.
QLabel* Panel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  label->setContentsMargins(4, 0, 4, 0);
  return label;
}

}  // namespace

// The window flags give a title bar without a close box, so the usual ways to end the window are
// the tray's exit entry and the single instance's close request.
TfrmRinghub::TfrmRinghub(RinghubServer& server, AutoStart& autoStart, ui::Prompts prompts,
                         QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      server_(server),
      autoStart_(autoStart),
      prompts_(std::move(prompts)),
      runDialog_([](TfrmCtiConfig_admin& dialog) { dialog.exec(); }),
      trayAvailable_(QSystemTrayIcon::isSystemTrayAvailable()) {
  setObjectName("frmRinghub");
  setWindowTitle("<" + ui::kDisplayName + ">");
  setFont(ui::WindowFont());
  setFixedSize(kClientWidth, kClientHeight);

  // The pages are built before ConnectServer because its connections target mmLog_ and mmTellog_
  // directly; with null memos those connects would fail.
  BuildPages();
  QVBoxLayout* rightBar = BuildButtonBar();
  QHBoxLayout* statusBar = BuildStatusBar();
  auto* body = new QHBoxLayout;
  body->setSpacing(6);
  body->addWidget(pages_, 1);
  body->addLayout(rightBar);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(6, 6, 6, 4);
  root->setSpacing(3);
  root->addLayout(body, 1);
  root->addWidget(labState_);
  root->addLayout(statusBar);

  BuildTray();
  // Connecting before ShowServerState means any change the server makes after the snapshot still
  // arrives as a signal.
  ConnectServer();
  ShowServerState();

  // Centres the fixed-size window on the primary screen's available area; with no screen, the
  // window stays where Qt places it.
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

void TfrmRinghub::BuildPages() {
  pages_ = new QTabWidget(this);
  pages_->setTabPosition(QTabWidget::South);
  pages_->setStyleSheet("QTabBar::tab { width: 100px; height: 23px; }");
  // Tabs must be added in the order of the Page enum, because ActiveServerPage and setTabVisible
  // use the enum values as tab indexes.
  pages_->addTab(BuildConnectionsPage(), uitext::kConnectionsTab);
  pages_->addTab(BuildLgPage(), "LG U+");
  mmTellog_ = BuildMemo(false);
  mmTellog_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  pages_->addTab(mmTellog_, uitext::kCallLogTab);
  mmLog_ = BuildMemo(true);
  pages_->addTab(mmLog_, "Log");
  // Created without a parent; addTab reparents it into the tab widget.
  ktPage_ = new KtPanel(KtPanel::Form::Page, prompts_);
  connect(ktPage_, &KtPanel::saveRequested, this, &TfrmRinghub::bcmdSaveClick);
  pages_->addTab(ktPage_, "KT");
  // Hiding only the tab keeps the page at index kKtPage, so the enum still matches the tab order.
  pages_->setTabVisible(kKtPage, false);
}

// The buttons down the right side of the pages.
QVBoxLayout* TfrmRinghub::BuildButtonBar() {
  auto* sbCticonfig = new QPushButton(uitext::kSettingsButton, this);
  sbCticonfig->setObjectName("sbCticonfig");
  auto* bcmdTray = new QPushButton(uitext::kHideButton, this);
  bcmdTray->setObjectName("bcmdTray");
  for (QPushButton* b : {sbCticonfig, bcmdTray}) b->setFixedSize(84, 32);
  connect(sbCticonfig, &QPushButton::clicked, this, &TfrmRinghub::sbCticonfigClick);
  connect(bcmdTray, &QPushButton::clicked, this, &TfrmRinghub::bcmdTrayClick);
  auto* rightBar = new QVBoxLayout;
  rightBar->setContentsMargins(0, 4, 0, 0);
  rightBar->addWidget(sbCticonfig);
  rightBar->addWidget(bcmdTray);
  rightBar->addStretch();
  return rightBar;
}

// The status line and the panels of the status bar below it.
QHBoxLayout* TfrmRinghub::BuildStatusBar() {
  labState_ = new QLabel(this);
  labState_->setObjectName("labState");
  labState_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  labState_->setContentsMargins(4, 0, 4, 0);
  labState_->setFixedHeight(22);

  auto* statusBar = new QHBoxLayout;
  statusBar->setSpacing(2);
  // Panels 0 and 2 are fixed captions. Panel 1 starts with the zero client count until
  // ShowConnections replaces it, and panel 3 receives the address text.
  sbState_[0] = Panel(uitext::kConnectedUsers, this);
  sbState_[1] = Panel(Q(text::ClientCount(0)), this);
  sbState_[2] = Panel("IP :", this);
  sbState_[3] = Panel("", this);
  sbState_[0]->setFixedWidth(130);
  sbState_[1]->setFixedWidth(80);
  sbState_[2]->setFixedWidth(40);
  for (QLabel* panel : sbState_) {
    panel->setFixedHeight(22);
    statusBar->addWidget(panel);
  }
  // Stretch index 3 is the fourth panel, so the address panel takes all the width left after the
  // fixed 130, 80 and 40 pixel panels.
  statusBar->setStretch(3, 1);
  return statusBar;
}

void TfrmRinghub::ConnectServer() {
  ActivityLog& log = server_.Log();
  connect(&log, &ActivityLog::logLineAdded, this,
          [this](const std::string& line) { AppendLine(mmLog_, line); });
  connect(&log, &ActivityLog::receiveLineAdded, this,
          [this](const std::string& line) { AppendLine(mmTellog_, line); });
  connect(&log, &ActivityLog::logCleared, mmLog_, &QPlainTextEdit::clear);
  connect(&log, &ActivityLog::receiveStatusCleared, mmTellog_, &QPlainTextEdit::clear);
  connect(&log, &ActivityLog::statusLineChanged, this, &TfrmRinghub::ShowStatusLine);
  // Every change to the client rows rebuilds the whole grid through ShowConnections.
  connect(&server_.Clients(), &ClientServer::rowsChanged, this, &TfrmRinghub::ShowConnections);
  connect(&server_, &RinghubServer::titleChanged, this, &TfrmRinghub::ShowTitle);
  connect(&server_, &RinghubServer::trayAnimationChanged, this, &TfrmRinghub::AnimateTray);
  connect(&server_, &RinghubServer::addressPanelChanged, this, &TfrmRinghub::ShowAddressPanel);
  connect(&server_, &RinghubServer::ktAccountChanged, this, &TfrmRinghub::ShowKtLogin);
  connect(&server_, &RinghubServer::lgLinesChanged, this, &TfrmRinghub::ShowLgLineTable);
  connect(&server_, &RinghubServer::showAndHideOnce, this, &TfrmRinghub::ShowAndHideOnce);
}

void TfrmRinghub::ShowServerState() {
  // Replays the lines the server logged before the window existed, through the same AppendLine
  // path the signals use.
  ShowMemo(mmLog_, server_.Log().LogLines());
  ShowMemo(mmTellog_, server_.Log().ReceiveLines());
  ShowStatusLine();
  ShowConnections();
  ShowTitle();
  ShowAddressPanel();
  ShowKtLogin();
  ShowLgLineTable();
  // Starts or stops the ring animation to match the server's current flag.
  AnimateTray(server_.TrayAnimating());
}

TfrmRinghub::~TfrmRinghub() {
  // Stops the frame timer before the window's child objects are deleted.
  if (trayFrames_) trayFrames_->stop();
}

QWidget* TfrmRinghub::BuildConnectionsPage() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->setSpacing(4);

  pnTitle_ = new QLabel(page);
  pnTitle_->setObjectName("pnTitle");
  pnTitle_->setAlignment(Qt::AlignCenter);
  pnTitle_->setFixedHeight(30);
  // Auto fill is what makes the palette's Window colour, set in ShowTitle, paint as the title's
  // background.
  pnTitle_->setAutoFillBackground(true);
  QFont titleFont = ui::WindowFont();
  titleFont.setBold(true);
  titleFont.setPixelSize(14);
  pnTitle_->setFont(titleFont);
  layout->addWidget(pnTitle_);

  pnBorder_ = new QWidget(page);
  pnBorder_->setObjectName("pnBorder");
  // Filled with the title colour in ShowTitle; the 3-pixel margins below leave that colour showing
  // as a frame around the grid.
  pnBorder_->setAutoFillBackground(true);
  auto* border = new QVBoxLayout(pnBorder_);
  border->setContentsMargins(3, 3, 3, 3);
  // The grid starts with zero rows; ShowConnections sets the row count on each refresh.
  rdgData_ = new QTableWidget(0, 4, pnBorder_);
  rdgData_->setObjectName("rdgData");
  rdgData_->setHorizontalHeaderLabels({uitext::kColumnSocket, uitext::kColumnKind,
                                       uitext::kColumnClientIp, uitext::kColumnConnectedAt});
  rdgData_->verticalHeader()->hide();
  rdgData_->setSelectionBehavior(QAbstractItemView::SelectRows);
  rdgData_->setSelectionMode(QAbstractItemView::SingleSelection);
  rdgData_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  rdgData_->setShowGrid(true);
  rdgData_->verticalHeader()->setDefaultSectionSize(20);
  rdgData_->setColumnWidth(0, 70);
  rdgData_->setColumnWidth(1, 80);
  rdgData_->setColumnWidth(2, 160);
  rdgData_->horizontalHeader()->setStretchLastSection(true);
  rdgData_->setStyleSheet(QString("QTableWidget { background: white; color: black; }"
                                  "QTableWidget::item:selected { background: %1; color: white; }")
                              .arg(kSelectedRow.name()));
  rdgData_->setContextMenuPolicy(Qt::CustomContextMenu);
  auto* gridMenu = new QMenu(rdgData_);
  // The action works on whatever row is current in the grid when ForceDisconnectClick runs.
  gridMenu->addAction(uitext::kForceDisconnect, this, &TfrmRinghub::ForceDisconnectClick);
  connect(rdgData_, &QWidget::customContextMenuRequested, gridMenu,
          [this, gridMenu](const QPoint& at) {
            // The menu request gives its point in viewport coordinates, so the point is mapped
            // from the viewport to place the menu under the mouse.
            gridMenu->popup(rdgData_->viewport()->mapToGlobal(at));
          });
  border->addWidget(rdgData_);
  layout->addWidget(pnBorder_, 1);
  return page;
}

QWidget* TfrmRinghub::BuildLgPage() {
  auto* page = new QWidget;
  auto* grid = new QGridLayout(page);
  grid->setContentsMargins(12, 8, 12, 8);
  grid->setHorizontalSpacing(10);
  grid->setVerticalSpacing(3);
  const char* headers[] = {uitext::kColumnUse, uitext::kColumnNumber, uitext::kColumnExtension,
                           uitext::kColumnState};
  // Row 0 holds the headers, so line n of the server table sits in grid row n.
  for (int c = 0; c < 4; ++c) {
    auto* header = new QLabel(headers[c], page);
    header->setAlignment(Qt::AlignCenter);
    header->setFrameStyle(QFrame::Panel | QFrame::Raised);
    header->setFixedHeight(22);
    grid->addWidget(header, 0, c);
  }
  for (int n = 1; n <= kLgLineCount; ++n) {
    for (int c = 0; c < 4; ++c) {
      auto* cell = new QLabel(page);
      cell->setFixedHeight(24);
      // Column 0 is the unframed, centred line caption whose colour ShowLgLineTable sets; the
      // other three columns are sunken value cells.
      cell->setFrameStyle(c == 0 ? QFrame::NoFrame : QFrame::Panel | QFrame::Sunken);
      cell->setContentsMargins(4, 0, 4, 0);
      cell->setAlignment(c == 0 ? Qt::AlignCenter : Qt::AlignVCenter | Qt::AlignLeft);
      grid->addWidget(cell, n, c);
      lgLabels_[n][c] = cell;
    }
    // The caption is set once here; later refreshes change only its colour.
    lgLabels_[n][0]->setText(uitext::LgLineCaption(n));
  }
  grid->setColumnMinimumWidth(0, 70);
  grid->setColumnMinimumWidth(1, 140);
  grid->setColumnMinimumWidth(2, 80);
  grid->setColumnStretch(3, 1);
  // An empty stretching row below the last line keeps the lines packed at the top of the page.
  grid->setRowStretch(kLgLineCount + 1, 1);
  return page;
}

QPlainTextEdit* TfrmRinghub::BuildMemo(bool whiteOnBlack) {
  auto* memo = new QPlainTextEdit;
  memo->setReadOnly(true);
  memo->setFont(ui::MemoFont());
  memo->setLineWrapMode(QPlainTextEdit::NoWrap);
  // Past kKeptLines + 1 blocks, QPlainTextEdit drops the oldest blocks from the top, so a long run
  // does not grow the memo.
  memo->setMaximumBlockCount(static_cast<int>(ActivityLog::kKeptLines) + 1);
  if (whiteOnBlack) memo->setStyleSheet("QPlainTextEdit { background: black; color: white; }");
  memo->setContextMenuPolicy(Qt::CustomContextMenu);
  auto* menu = new QMenu(memo);
  // Both memos share ClearLogClick, which clears whichever page is current; that is the page whose
  // memo was right-clicked.
  menu->addAction(uitext::kClearLog, this, &TfrmRinghub::ClearLogClick);
  connect(memo, &QWidget::customContextMenuRequested, menu,
          [memo, menu](const QPoint& at) { menu->popup(memo->viewport()->mapToGlobal(at)); });
  return memo;
}

void TfrmRinghub::BuildTray() {
  pmTray_ = new QMenu(this);
  pmTray_->addAction(uitext::kTrayRestore, this, &TfrmRinghub::RestoreMainWindow);
  // Restores the window first, so the settings dialog opens over a visible main window.
  pmTray_->addAction(uitext::kTraySettings, this, [this] {
    RestoreMainWindow();
    sbCticonfigClick();
  });
  pmTray_->addSeparator();
  pmTray_->addAction(uitext::kTrayExit, this, &TfrmRinghub::ExitClick);
  rxTray_ = new QSystemTrayIcon(TrayIcon(false), this);
  rxTray_->setToolTip(ui::kDisplayName);
  rxTray_->setContextMenu(pmTray_);
  // Only a double click restores the window; other activations are ignored here, and the
  // right-click menu comes from setContextMenu.
  connect(rxTray_, &QSystemTrayIcon::activated, this,
          [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::DoubleClick) RestoreMainWindow();
          });
  trayFrames_ = new QTimer(this);
  trayFrames_->setInterval(kTrayFrameMs);
  connect(trayFrames_, &QTimer::timeout, this, [this] {
    // Toggles between 0 and 1: frame 1 draws the ringing icon, frame 0 the plain one.
    trayFrame_ ^= 1;
    rxTray_->setIcon(TrayIcon(trayFrame_ == 1));
  });
}

void TfrmRinghub::AttachInstance(SingleInstance& instance) {
  connect(&instance, &SingleInstance::restoreRequested, this, &TfrmRinghub::RestoreMainWindow);
  connect(&instance, &SingleInstance::closeRequested, this, &TfrmRinghub::CloseMainWindow);
}

QLabel* TfrmRinghub::LgCell(int line, int column) const { return lgLabels_.at(line).at(column); }

ServerPage TfrmRinghub::ActiveServerPage() const {
  // The connections page and the hidden KT page both fall to the default case and map to
  // Connections.
  switch (pages_->currentIndex()) {
    case kLgPage:
      return ServerPage::LgLines;
    case kReceivePage:
      return ServerPage::ReceiveStatus;
    case kLogPage:
      return ServerPage::Log;
    default:
      return ServerPage::Connections;
  }
}

void TfrmRinghub::RestoreMainWindow() {
  // The tray icon is hidden here because it is shown only while the window sits in the tray.
  rxTray_->hide();
  showNormal();
  raise();
  activateWindow();
}

void TfrmRinghub::CloseMainWindow() {
  // Setting closing_ first makes closeEvent skip its confirmation and stops changeEvent from
  // hiding the window to the tray during the close.
  closing_ = true;
  close();
}

void TfrmRinghub::bcmdTrayClick() {
  // trayAvailable_ is read from the system at construction and can be overridden through
  // SetTrayAvailable.
  if (trayAvailable_)
    HideToTray();
  else
    showMinimized();
}

void TfrmRinghub::HideToTray() {
  // Hidden rather than minimised, so the window leaves the taskbar and returns only through
  // RestoreMainWindow.
  hide();
  rxTray_->show();
}

void TfrmRinghub::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() != QEvent::WindowStateChange || closing_ || !trayAvailable_) return;
  // A window minimised by the desktop goes to the tray too; hiding it from inside the state
  // change confuses some window managers, so it happens right after.
  if (isMinimized())
    QTimer::singleShot(0, this, [this] {
      // Checked again because the window may have been restored before this deferred call runs.
      if (isMinimized()) HideToTray();
    });
}

void TfrmRinghub::closeEvent(QCloseEvent* event) {
  // The window has no close box, but a desktop can still close it (Alt+F4): that asks first,
  // like the tray's exit, so that a stray key does not end the office's call server.
  if (!closing_ && !prompts_.confirm(this, uitext::kExitCaption, uitext::kExitText)) {
    // Cancelled: the window stays open and closed() is not emitted.
    event->ignore();
    return;
  }
  // Set here too, so a confirmed desktop close neither asks again nor sends the window to the
  // tray.
  closing_ = true;
  rxTray_->hide();
  event->accept();
  emit closed();
}

void TfrmRinghub::ExitClick() {
  // Confirms here, then CloseMainWindow sets closing_, so closeEvent does not ask a second time.
  if (prompts_.confirm(this, uitext::kExitCaption, uitext::kExitText)) CloseMainWindow();
}

void TfrmRinghub::ShowAndHideOnce() {
  // Visibility ends as it began: a visible window stays shown, and a hidden one is shown and at
  // once hidden again.
  const bool wasVisible = isVisible();
  show();
  if (!wasVisible) hide();
}

void TfrmRinghub::sbCticonfigClick() {
  try {
    // Holds the device while the dialog runs. Any exception from the suspend, the dialog or the
    // resume is written to the log under kLogSetup with kind E instead of leaving the slot.
    server_.SuspendForSettings();
    {
      // The inner scope destroys the dialog before ResumeAfterSettings runs. The page's current KT
      // source is passed so that the dialog's KT panel drives the same source.
      TfrmCtiConfig_admin dialog(server_, autoStart_, prompts_, ktPage_->Source(), this);
      // By default this runs exec() and blocks until the dialog closes; tests replace runDialog_
      // through SetDialogRunner.
      runDialog_(dialog);
    }
    server_.ResumeAfterSettings();
  } catch (const std::exception& e) {
    server_.WriteLog(text::kLogSetup, "E", e.what());
  }
}

void TfrmRinghub::ClearLogClick() { server_.Log().ClearPage(ActiveServerPage()); }

void TfrmRinghub::ForceDisconnectClick() {
  const int row = rdgData_->currentRow();
  // Does nothing when the grid is empty or no row is current.
  if (rdgData_->rowCount() == 0 || row < 0) return;
  // Column 0's UserRole holds the socket number stored there by ShowConnections.
  server_.Clients().ForceDisconnect(rdgData_->item(row, 0)->data(Qt::UserRole).value<qintptr>());
}

void TfrmRinghub::bcmdSaveClick() {
  std::string error;
  // On failure, the server's error text is shown to the user; success shows nothing.
  if (!server_.SaveKtAccount(ktPage_->Id()->text().toStdString(),
                             ktPage_->Password()->text().toStdString(), &error))
    prompts_.inform(this, uitext::SettingsFileNotSaved(Q(error)));
}

void TfrmRinghub::SetKtSource(KtSource* kt) { ktPage_->SetSource(kt); }

void TfrmRinghub::ShowTitle() {
  // One colour drives both the title background and the border around the grid; the title's text
  // colour is derived from it by ui::TextColourOn.
  const Rgb colour = server_.TitleColour();
  pnTitle_->setText(Q(server_.TitleText()));
  QPalette title = pnTitle_->palette();
  title.setColor(QPalette::Window, ui::ToQColor(colour));
  title.setColor(QPalette::WindowText, ui::TextColourOn(colour));
  pnTitle_->setPalette(title);
  QPalette border = pnBorder_->palette();
  border.setColor(QPalette::Window, ui::ToQColor(colour));
  pnBorder_->setPalette(border);
}

void TfrmRinghub::ShowConnections() {
  const auto& rows = server_.Clients().Rows();
  // -1 means no selection; the current row's socket number is remembered before the rows are
  // replaced.
  qintptr selected = -1;
  if (const int current = rdgData_->currentRow(); current >= 0 && rdgData_->item(current, 0))
    selected = rdgData_->item(current, 0)->data(Qt::UserRole).value<qintptr>();
  // setRowCount trims or adds rows, and every cell is then replaced with a new item.
  rdgData_->setRowCount(static_cast<int>(rows.size()));
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    const ConnectionRow& row = rows[static_cast<std::size_t>(r)];
    const QString texts[] = {QString::number(row.rmSocketno), Q(row.rmGubun), Q(row.rmIp),
                             Q(row.rmTime)};
    for (int c = 0; c < 4; ++c) {
      auto* item = new QTableWidgetItem(texts[c]);
      item->setData(Qt::UserRole, QVariant::fromValue(row.rmSocketno));
      if (c < 2) item->setTextAlignment(Qt::AlignCenter);
      rdgData_->setItem(r, c, item);
    }
    // Reselects by socket number, not by row index: if socket 5 sat in row 2 and a new client
    // lands above it, row 3 is selected afterwards.
    if (row.rmSocketno == selected) rdgData_->selectRow(r);
  }
  sbState_[1]->setText(Q(server_.Clients().ClientCountText()));
}

void TfrmRinghub::ShowStatusLine() {
  const ActivityLog& log = server_.Log();
  labState_->setText(Q(log.StatusText()));
  QPalette palette = labState_->palette();
  // Only the text colour changes; the frame and background stay as built.
  palette.setColor(QPalette::WindowText, ui::ToQColor(log.StatusColour()));
  labState_->setPalette(palette);
}

void TfrmRinghub::ShowAddressPanel() { sbState_[3]->setText(Q(server_.AddressPanelText())); }

void TfrmRinghub::ShowKtLogin() {
  ktPage_->SetAccount(Q(server_.KtIdShown()), Q(server_.KtPasswordShown()));
}

void TfrmRinghub::ShowLgLineTable() {
  const auto& lines = server_.LgLines();
  // The server's lines are indexed by line number from 1, matching the rows of lgLabels_.
  for (int n = 1; n <= kLgLineCount; ++n) {
    const LgLineRow& row = lines[static_cast<std::size_t>(n)];
    QPalette use = lgLabels_[n][0]->palette();
    use.setColor(QPalette::WindowText, ui::ToQColor(row.useColour));
    lgLabels_[n][0]->setPalette(use);
    lgLabels_[n][1]->setText(Q(row.telno));
    lgLabels_[n][2]->setText(Q(row.keyno));
    QPalette doc = lgLabels_[n][3]->palette();
    doc.setColor(QPalette::WindowText, ui::ToQColor(row.docColour));
    lgLabels_[n][3]->setPalette(doc);
    lgLabels_[n][3]->setText(Q(row.doc));
  }
}

void TfrmRinghub::ShowMemo(QPlainTextEdit* memo, const std::deque<std::string>& lines) {
  // Clearing first makes this a full replacement rather than an append.
  memo->clear();
  for (const std::string& line : lines) AppendLine(memo, line);
}

void TfrmRinghub::AppendLine(QPlainTextEdit* memo, const std::string& line) {
  // A line may carry its own line break (the start-up block's "\r\n" lines); in the memo it
  // is one empty line, so the 201-line cap counts the same lines as the server keeps.
  QString text = Q(line);
  text.remove(u'\r');
  text.remove(u'\n');
  memo->appendPlainText(text);
}

void TfrmRinghub::AnimateTray(bool animate) {
  if (animate) {
    // Skipped when the timer is already running, so repeated true signals do not restart the frame
    // timing.
    if (!trayFrames_->isActive()) trayFrames_->start();
  } else {
    // Stopping resets the frame to 0 and draws the plain icon, so the next start rings on its
    // first timeout.
    trayFrames_->stop();
    trayFrame_ = 0;
    rxTray_->setIcon(TrayIcon(false));
  }
}
