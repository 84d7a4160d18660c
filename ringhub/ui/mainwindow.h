#pragma once
// The main window `TfrmRinghub`: a view of the server object and the buttons that call its
// operations. Four pages with their tabs at the bottom (connections, LG U+ lines, receive
// status, log) and a hidden KT account page; the right bar opens the settings dialog or hides
// the window to the tray; the bottom shows the status line and the status panels.
//
// The window holds no server state of its own: every text it shows comes from the server's
// accessors and is refreshed by its signals.

#include <QSystemTrayIcon>
#include <QWidget>
#include <array>
#include <functional>

#include "ringhub/core/activitylog.h"
#include "ringhub/core/ctisettings.h"
#include "ringhub/ui/uistyle.h"

class AutoStart;
class QHBoxLayout;
class QVBoxLayout;
class KtPanel;
class KtSource;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QTimer;
class RinghubServer;
class SingleInstance;
class TfrmCtiConfig_admin;

class TfrmRinghub final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(TfrmRinghub)

 public:
  static constexpr int kClientWidth = 765;
  static constexpr int kClientHeight = 460;
  // Tab order of the pages; the KT page's tab is never shown.
  enum Page { kConnectionsPage = 0, kLgPage, kReceivePage, kLogPage, kKtPage };

  // `autoStart` is what the settings dialog switches; both must outlive the window.
  TfrmRinghub(RinghubServer& server, AutoStart& autoStart,
              ui::Prompts prompts = ui::Prompts::Standard(), QWidget* parent = nullptr);
  ~TfrmRinghub() override;

  // The second-start and close messages of the single instance act on this window.
  void AttachInstance(SingleInstance& instance);

  // Message 1134: restore, bring to the front, activate.
  void RestoreMainWindow();
  // Message 1234: close the window, which ends the program.
  void CloseMainWindow();
  // "숨김" and the window's own minimise: into the tray, or a normal minimised window where
  // the desktop has no tray.
  void bcmdTrayClick();
  // "환경설정": holds the device, runs the settings dialog, restarts the service.
  void sbCticonfigClick();
  // The tray menu's exit entry: asks first; OK closes the window.
  void ExitClick();
  // "기록 모두 지우기" on whichever page is active.
  void ClearLogClick();
  // The grid's "현재 연결상태 강제 종료" on the current row.
  void ForceDisconnectClick();
  // The KT page's "적용".
  void bcmdSaveClick();
  // Models 11 and 12: shown once and hidden again at start.
  void ShowAndHideOnce();

  // The KT source the KT page and the settings dialog's KT panel drive, given by the front
  // that builds the device side; nullptr (the default) when it holds none.
  void SetKtSource(KtSource* kt);

  // Replaces how the settings dialog is run (modal by default); tests drive it directly.
  void SetDialogRunner(std::function<void(TfrmCtiConfig_admin&)> runner) {
    runDialog_ = std::move(runner);
  }
  void SetTrayAvailable(bool available) { trayAvailable_ = available; }

  // For tests and pictures.
  [[nodiscard]] QTabWidget* Pages() const { return pages_; }
  [[nodiscard]] QLabel* Title() const { return pnTitle_; }
  [[nodiscard]] QTableWidget* Grid() const { return rdgData_; }
  [[nodiscard]] QPlainTextEdit* LogMemo() const { return mmLog_; }
  [[nodiscard]] QPlainTextEdit* ReceiveMemo() const { return mmTellog_; }
  [[nodiscard]] QLabel* StateLabel() const { return labState_; }
  [[nodiscard]] QLabel* ClientCount() const { return sbState_[1]; }
  [[nodiscard]] QLabel* LgCell(int line, int column) const;
  [[nodiscard]] KtPanel* KtPage() const { return ktPage_; }
  [[nodiscard]] ServerPage ActiveServerPage() const;

 signals:
  // The window closed; the program ends.
  void closed();

 protected:
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildPages();
  QVBoxLayout* BuildButtonBar();
  QHBoxLayout* BuildStatusBar();
  // Follows the server's log and state changes.
  void ConnectServer();
  // Shows what the server already holds (it logs from its construction on).
  void ShowServerState();
  QWidget* BuildConnectionsPage();
  QWidget* BuildLgPage();
  QPlainTextEdit* BuildMemo(bool whiteOnBlack);
  void BuildTray();

  void ShowTitle();
  void ShowConnections();
  void ShowStatusLine();
  void ShowAddressPanel();
  void ShowKtLogin();
  void ShowLgLineTable();
  void ShowMemo(QPlainTextEdit* memo, const std::deque<std::string>& lines);
  void AppendLine(QPlainTextEdit* memo, const std::string& line);
  void AnimateTray(bool animate);
  void HideToTray();

  RinghubServer& server_;
  AutoStart& autoStart_;
  ui::Prompts prompts_;
  std::function<void(TfrmCtiConfig_admin&)> runDialog_;
  bool trayAvailable_;

  QTabWidget* pages_ = nullptr;
  QLabel* pnTitle_ = nullptr;
  QWidget* pnBorder_ = nullptr;
  QTableWidget* rdgData_ = nullptr;
  QPlainTextEdit* mmTellog_ = nullptr;
  QPlainTextEdit* mmLog_ = nullptr;
  QLabel* labState_ = nullptr;
  std::array<QLabel*, 4> sbState_{};
  // Lines 1 to 10 (index 0 unused): use, telno, keyno, doc.
  std::array<std::array<QLabel*, 4>, kLgLineCount + 1> lgLabels_{};
  KtPanel* ktPage_ = nullptr;

  QSystemTrayIcon* rxTray_ = nullptr;
  QMenu* pmTray_ = nullptr;
  QTimer* trayFrames_ = nullptr;
  int trayFrame_ = 0;
  bool closing_ = false;
};
