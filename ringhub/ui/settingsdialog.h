#pragma once
// The settings dialog `TfrmCtiConfig_admin`: the one place where people change the server's
// settings. It shows what system/cti_cs.ini holds when it opens, edits its own copy, and on
// "적용" saves the copy and the autostart entry; the main window restarts the service after
// it closes, whichever button closed it.

#include <QDialog>
#include <array>
#include <functional>
#include <map>

#include "ringhub/core/ctisettings.h"
#include "ringhub/ui/uistyle.h"

class AutoStart;
class DatabasePage;
class BoardPage;
class PasswordEdit;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class RinghubServer;
class SerialPortList;
class KtPanel;
class KtSource;
class TfrmGetPort_cti_cs;

class TfrmCtiConfig_admin final : public QDialog {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(TfrmCtiConfig_admin)

 public:
  enum Page { kBasePage = 0, kLgPage, kDatabasePage, kBoardPage };

  // `kt`: the KT source the KT panel's buttons drive, nullptr when the device side has none.
  TfrmCtiConfig_admin(RinghubServer& server, AutoStart& autoStart, ui::Prompts prompts,
                      KtSource* kt = nullptr, QWidget* parent = nullptr);
  ~TfrmCtiConfig_admin() override;

  // Reads the file and shows it; runs when the dialog is shown.
  void FormShow();
  // "적용": refuses a ticked device box without a device; otherwise saves and closes.
  void bcmdSaveClick();
  // "취소": closes; nothing is saved.
  void bcmdCancelClick();
  // Any model radio button, by its tag.
  void rbNoneClick(int tag);
  // "찾기": releases the server's port and, for the box models, runs the port finder.
  void sbSeekportClick();
  // "Lg U+ 인터넷 전화 등록하기": the provider's administration site in the desktop's browser.
  void sbLgRegistClick();
  // KT "로그인": stores the typed account with the server's settings, then logs in.
  void rsbLoginClick();
  // Leaving a number edit of line `line`.
  void edTel_no1Exit(int line);

  // Replaces how the port finder is run (modal by default).
  void SetFinderRunner(std::function<void(TfrmGetPort_cti_cs&)> runner) {
    runFinder_ = std::move(runner);
  }

  // The serial ports the port list offers (the system's by default); set before showing.
  void SetSerialPorts(const SerialPortList* ports) { serialPorts_ = ports; }

  // For tests and pictures.
  [[nodiscard]] int SelectedModel() const { return selectedModel_; }
  [[nodiscard]] QTabWidget* Pages() const { return pcConfig_; }
  [[nodiscard]] QRadioButton* ModelRadio(int tag) const;
  [[nodiscard]] QCheckBox* Autorun() const { return cbAutorun_; }
  [[nodiscard]] QCheckBox* SaveInfo() const { return cbSaveinfo_; }
  [[nodiscard]] QComboBox* StartTime() const { return cbStarttime_; }
  [[nodiscard]] QComboBox* Port() const { return combPort_; }
  [[nodiscard]] QPushButton* SeekPort() const { return sbSeekport_; }
  [[nodiscard]] QWidget* SerialPanel() const { return pnSerial_; }
  // The group "KT" around the KT panel.
  [[nodiscard]] QWidget* KtGroup() const { return pnKt_; }
  [[nodiscard]] KtPanel* Kt() const { return ktPanel_; }
  [[nodiscard]] QLineEdit* LineNumber(int line) const { return edTel_no_.at(line); }
  [[nodiscard]] PasswordEdit* LinePassword(int line) const { return edTel_pwd_.at(line); }
  [[nodiscard]] QCheckBox* LineUse(int line) const { return cbTel_use_.at(line); }
  [[nodiscard]] DatabasePage* DatabaseSetup() const { return tsDatabase_; }
  [[nodiscard]] BoardPage* Board() const { return board_; }

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* BuildBasePage();
  QWidget* BuildLgPage();
  QWidget* BuildSerialPanel(QWidget* parent);
  QWidget* BuildKtPanel(QWidget* parent);
  void SelectText(QComboBox* list, const QString& text);
  [[nodiscard]] const SerialPortList& SerialPorts() const;
  void FillPortList();
  // Selects the port stored as `name`, adding it when the list does not offer it.
  void SelectPort(const std::string& name);
  void SelectNumber(QComboBox* list, int value);

  RinghubServer& server_;
  AutoStart& autoStart_;
  ui::Prompts prompts_;
  std::function<void(TfrmGetPort_cti_cs&)> runFinder_;
  CtiSettings settings_;
  int selectedModel_ = 0;
  const SerialPortList* serialPorts_ = nullptr;

  QTabWidget* pcConfig_ = nullptr;
  QCheckBox* cbAutorun_ = nullptr;
  std::map<int, QRadioButton*> modelRadios_;
  QComboBox* cbStarttime_ = nullptr;
  QCheckBox* cbAutostart_ = nullptr;
  QCheckBox* cbSaveinfo_ = nullptr;
  QLabel* labMemory_ = nullptr;
  QWidget* pnSerial_ = nullptr;
  QComboBox* combPort_ = nullptr;
  QPushButton* sbSeekport_ = nullptr;
  QComboBox* cbGain_ = nullptr;
  QComboBox* cbFlashtime_ = nullptr;
  QWidget* pnKt_ = nullptr;
  KtPanel* ktPanel_ = nullptr;
  QLineEdit* edLgip_ = nullptr;
  std::array<QCheckBox*, kLgLineCount + 1> cbTel_use_{};
  std::array<QLineEdit*, kLgLineCount + 1> edTel_no_{};
  std::array<QLineEdit*, kLgLineCount + 1> edTel_keyno_{};
  std::array<PasswordEdit*, kLgLineCount + 1> edTel_pwd_{};
  std::array<QLineEdit*, kLgLineCount + 1> edTel_doc_{};
  QLabel* labLocalip_ = nullptr;
  DatabasePage* tsDatabase_ = nullptr;
  BoardPage* board_ = nullptr;
};
