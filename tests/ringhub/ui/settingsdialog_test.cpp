// The settings dialog against real settings files: what it shows when it opens, what "적용"
// stores, its refusal, the number edits and the masked passwords.

#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include "ringhub/sources/portnames.h"
#include "ringhub/ui/ktpanel.h"
#include "ringhub/ui/passwordedit.h"
#include "ringhub/ui/portfinderwindow.h"
#include "ringhub/ui/settingsdialog.h"
#include "tests/ringhub/ui/uifixture.h"

namespace {

using namespace uitest;

// Fixture for the settings dialog. It supplies a fake port list and keeps the dialog under test.
// Looping tests reset dialog_ before server_, so the dialog is gone before the server it was built
// from.
class SettingsDialogTest : public UiFixture {
 protected:
  // Opens the dialog over a server started from `keys`.
  TfrmCtiConfig_admin& Open(const std::map<std::string, std::string>& keys,
                            int clientserverMode = 1) {
    // The files must be on disk before StartServer, because the server is built over the program
    // folder that holds them.
    WriteSettings(keys, clientserverMode);
    StartServer();
    // The dialog gets the fixture's prompts, so each confirmation or message lands in prompts_
    // instead of on screen.
    dialog_ = std::make_unique<TfrmCtiConfig_admin>(*server_, autoStart_, Prompts());
    // The dialog is handed a pointer to ports_. ports_ is declared before dialog_, so it is
    // destroyed after the dialog.
    dialog_->SetSerialPorts(&ports_);
    dialog_->show();
    return *dialog_;
  }

  // Counts the model radios that are checked, over the tags 0, 1, 3, 4, 11, 12 and 14. A result of
  // 0 means the stored model has none of these buttons.
  [[nodiscard]] int CheckedRadios() const {
    int checked = 0;
    for (int tag : {0, 1, 3, 4, 11, 12, 14})
      checked += dialog_->ModelRadio(tag)->isChecked() ? 1 : 0;
    return checked;
  }

  // The ports this "machine" has: a built-in one and a USB adapter.
  class FakePorts final : public SerialPortList {
   public:
    // Lists the ports as ttyUSB0, ttyS0, ttyS1, while the dialog shows ttyS0, ttyS1, ttyUSB0. The
    // order seen in the combo box therefore comes from the dialog. Only ttyUSB0 carries a
    // description.
    std::vector<SerialPortEntry> Ports() const override {
      return {{"ttyUSB0", "USB-Serial Controller (Prolific)"}, {"ttyS0", ""}, {"ttyS1", ""}};
    }
  };

  FakePorts ports_;
  std::unique_ptr<TfrmCtiConfig_admin> dialog_;
};

// A stored start time of 7 matches no list item, so the combo box opens with index -1. Saving
// writes "0" for it but keeps device_offset at 3. Exactly one message is expected, shown after the
// save.
TEST_F(SettingsDialogTest, StartTimeOutsideTheListShowsNoSelectionAndStoresZero) {
  TfrmCtiConfig_admin& dialog =
      Open({{"start_time_sec", "7"}, {"device_offset", "3"}, {"autorun", "1"}});
  EXPECT_EQ(dialog.StartTime()->currentIndex(), -1);
  dialog.bcmdSaveClick();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(Stored("start_time_sec"), "0");
  EXPECT_EQ(Stored("device_offset"), "3");
  ASSERT_EQ(prompts_->messages.size(), 1u);
  EXPECT_TRUE(prompts_->messages[0].startsWith("새로운 환경이 적용 되면"));
}

TEST_F(SettingsDialogTest, ModelWithoutButtonSelectsNoneAndIsKept) {
  struct Case {
    int model;
    bool seekVisible;
  };
  // Models 7 and 2 have no radio among the counted tags. The dialog still reports them and saves
  // them unchanged. Only model 7 shows the seek button.
  for (const Case& c : {Case{7, true}, Case{2, false}}) {
    SCOPED_TRACE(c.model);
    TfrmCtiConfig_admin& dialog =
        Open({{"device_offset", std::to_string(c.model)}, {"autorun", "1"}});
    EXPECT_EQ(CheckedRadios(), 0);
    EXPECT_EQ(dialog.SelectedModel(), c.model);
    EXPECT_EQ(dialog.SeekPort()->isVisibleTo(&dialog), c.seekVisible);
    EXPECT_TRUE(dialog.Autorun()->isChecked());
    dialog.bcmdSaveClick();
    EXPECT_EQ(Stored("device_offset"), std::to_string(c.model));
    // Drops the dialog, then the server, so the next Open builds both afresh over the rewritten
    // files.
    dialog_.reset();
    server_.reset();
  }
}

TEST_F(SettingsDialogTest, RecordingBoxOnlyForADatabaseServer) {
  struct Case {
    int clientserverMode;
    bool shown;
    const char* stored;
  };
  // In clientserver mode 0 the recording box is hidden and unchecked, and "0" is saved over the
  // file's "1". In mode 1 the box shows checked and "1" is kept.
  for (const Case& c : {Case{0, false, "0"}, Case{1, true, "1"}}) {
    SCOPED_TRACE(c.clientserverMode);
    TfrmCtiConfig_admin& dialog =
        Open({{"csadmin2save", "1"}, {"device_offset", "3"}, {"autorun", "1"}}, c.clientserverMode);
    EXPECT_EQ(dialog.SaveInfo()->isVisibleTo(&dialog), c.shown);
    EXPECT_EQ(dialog.SaveInfo()->isChecked(), c.shown);
    dialog.bcmdSaveClick();
    EXPECT_EQ(Stored("csadmin2save"), c.stored);
    dialog_.reset();
    server_.reset();
  }
}

TEST_F(SettingsDialogTest, DeviceBoxWithoutADeviceIsRefusedAndNothingSaved) {
  TfrmCtiConfig_admin& dialog =
      Open({{"device_offset", "3"}, {"autorun", "1"}, {"com_port", "COM4"}});
  // Clicking tag 0 already clears autorun and hides the serial panel. The next two lines force a
  // port and autorun back on, to reach the refusal.
  dialog.ModelRadio(0)->click();
  EXPECT_FALSE(dialog.Autorun()->isChecked());
  EXPECT_FALSE(dialog.SerialPanel()->isVisible());
  dialog.Port()->setCurrentIndex(dialog.Port()->findData("ttyS1"));
  dialog.Autorun()->setChecked(true);

  // The first save is refused with one message. Autorun is unchecked again, the dialog stays open
  // and not accepted, and every stored key keeps its old value.
  dialog.bcmdSaveClick();
  ASSERT_EQ(prompts_->messages.size(), 1u);
  EXPECT_EQ(prompts_->messages[0],
            "선택된 장치가 없습니다. [수신장치] 에서 장치를 먼져 선택해 주세요 ");
  EXPECT_FALSE(dialog.Autorun()->isChecked());
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(Stored("com_port"), "COM4");
  EXPECT_EQ(Stored("device_offset"), "3");

  // Without the device box the same choice saves.
  dialog.bcmdSaveClick();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(Stored("device_offset"), "0");
  EXPECT_EQ(Stored("autorun"), "0");
  EXPECT_EQ(Stored("com_port"), "ttyS1");
}

TEST_F(SettingsDialogTest, SeekWithoutADeviceSaysSoAndKeepsThePort) {
  // With model 0 the seek only shows a message. device_->stops staying 0 shows the server's port
  // was never closed.
  TfrmCtiConfig_admin& dialog = Open({{"device_offset", "0"}});
  dialog.sbSeekportClick();
  ASSERT_EQ(prompts_->messages.size(), 1u);
  EXPECT_EQ(prompts_->messages[0],
            "선택된 수신장치가 없습니다. [수신장치] 에서 장치를 먼져 선택해 주세요 ");
  EXPECT_EQ(device_->stops, 0);
}

TEST_F(SettingsDialogTest, SeekClosesTheServersPortAndOffersTheFinderForTheBoxModels) {
  struct Case {
    int model;
    bool finder;
  };
  for (const Case& c : {Case{4, true}, Case{7, false}}) {
    SCOPED_TRACE(c.model);
    TfrmCtiConfig_admin& dialog =
        Open({{"device_offset", std::to_string(c.model)}, {"autorun", "1"}});
    QString finderLabel;
    // Replaces showing the finder window with a lambda that copies its state label. For model 7
    // the runner is never called, so finderLabel stays empty.
    dialog.SetFinderRunner(
        [&](TfrmGetPort_cti_cs& finder) { finderLabel = finder.StateLabel()->text(); });
    // Each seek must close the server's port exactly once, whichever model is chosen.
    const int stopsBefore = device_->stops;
    dialog.sbSeekportClick();
    EXPECT_EQ(device_->stops, stopsBefore + 1);
    EXPECT_EQ(finderLabel, c.finder ? "[ COM 포트 검색 ]을 눌러 주세요 \n... ..." : "");
    // Nothing found: the port choice stays.
    EXPECT_EQ(dialog.Port()->currentData().toString(), "COM1");
    dialog_.reset();
    server_.reset();
  }
}

TEST_F(SettingsDialogTest, LeavingANumberEditFormatsTheNumber) {
  TfrmCtiConfig_admin& dialog = Open({{"device_offset", "1"}, {"autorun", "1"}});
  QLineEdit* edit = dialog.LineNumber(3);
  edit->setText("07012345678");
  QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
  QCoreApplication::sendEvent(edit, &leave);
  // The display form keeps its prefix four characters wide, as the phone fields are laid out.
  EXPECT_EQ(edit->text(), " 070)1234-5678");
  dialog.bcmdSaveClick();
  // The saved text has no leading blank, while the edit showed " 070)1234-5678".
  EXPECT_EQ(Stored("lg_uplus_no3"), "070)1234-5678");  // the file's reader trims
}

TEST_F(SettingsDialogTest, PasswordsStayMaskedExceptWhileTheEyeIsHeldAndAreKept) {
  // Model 14 shows the KT group. The loaded KT and LG line-2 passwords are what the edits must
  // keep.
  TfrmCtiConfig_admin& dialog = Open({{"device_offset", "14"},
                                      {"autorun", "1"},
                                      {"kt_pwd", "kt-secret-9"},
                                      {"lg_uplus_pwd2", "lg-secret-2"}});
  // For both password edits: masked at first, revealed only while the eye button is pressed, and
  // masked again on release.
  for (PasswordEdit* edit : {dialog.Kt()->Password(), dialog.LinePassword(2)}) {
    EXPECT_EQ(edit->Edit()->echoMode(), QLineEdit::Password);
    QTest::mousePress(edit->EyeButton(), Qt::LeftButton);
    EXPECT_TRUE(edit->Revealed());
    QTest::mouseRelease(edit->EyeButton(), Qt::LeftButton);
    EXPECT_FALSE(edit->Revealed());
  }
  EXPECT_EQ(dialog.Kt()->Password()->text(), "kt-secret-9");
  EXPECT_TRUE(dialog.KtGroup()->isVisibleTo(&dialog));

  // Only the id is changed, so the save must write both passwords exactly as they were loaded.
  dialog.Kt()->Id()->setText("office-7");
  dialog.bcmdSaveClick();
  EXPECT_EQ(Stored("kt_id"), "office-7");
  EXPECT_EQ(Stored("kt_pwd"), "kt-secret-9");
  EXPECT_EQ(Stored("lg_uplus_pwd2"), "lg-secret-2");
  ExpectNoSecretInLog({"kt-secret-9", "lg-secret-2"});
}

}  // namespace

namespace {

// The list offers the serial devices this machine has, with the USB adapter's description; a
// port stored with its Windows name stays selected and is saved unchanged.
TEST_F(SettingsDialogTest, PortListShowsTheMachinesDevicesAndKeepsAWindowsName) {
  // COM200 is not among the machine's ports. It is appended after them with the note that
  // /dev/ttyS199 is missing, and the list begins with an empty entry.
  TfrmCtiConfig_admin& dialog =
      Open({{"device_offset", "3"}, {"autorun", "1"}, {"com_port", "COM200"}});
  QStringList texts;
  for (int i = 0; i < dialog.Port()->count(); ++i) texts << dialog.Port()->itemText(i);
  EXPECT_EQ(texts, (QStringList{"", "ttyS0", "ttyS1", "ttyUSB0 - USB-Serial Controller (Prolific)",
                                "COM200 (/dev/ttyS199 없음)"}))
      << texts.join("|").toStdString();
  EXPECT_EQ(dialog.Port()->currentData().toString(), "COM200");
  dialog.bcmdSaveClick();
  EXPECT_EQ(Stored("com_port"), "COM200");

  // Reopens over the same files. Picking the USB adapter by its data value then saves its Linux
  // name in place of COM200.
  dialog_.reset();
  server_.reset();
  TfrmCtiConfig_admin& again =
      Open({{"device_offset", "3"}, {"autorun", "1"}, {"com_port", "COM200"}});
  again.Port()->setCurrentIndex(again.Port()->findData("ttyUSB0"));
  again.bcmdSaveClick();
  EXPECT_EQ(Stored("com_port"), "ttyUSB0");
}

// "찾기" shows the moment a serial box model is chosen, and hides for any other device.
TEST_F(SettingsDialogTest, FinderButtonFollowsTheChosenModel) {
  // Starting from model 0 the seek button is hidden.
  TfrmCtiConfig_admin& dialog = Open({{"device_offset", "0"}});
  EXPECT_FALSE(dialog.SeekPort()->isVisibleTo(&dialog));
  const struct {
    int tag;
    bool visible;
  } clicks[] = {{3, true}, {14, false}, {4, true}, {1, false}, {0, false}};
  for (const auto& c : clicks) {
    dialog.ModelRadio(c.tag)->click();
    EXPECT_EQ(dialog.SeekPort()->isVisibleTo(&dialog), c.visible) << c.tag;
  }
}

}  // namespace
