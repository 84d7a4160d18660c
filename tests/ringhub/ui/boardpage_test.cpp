// The settings dialog's board page against real settings files: it shows section BOARD and the
// client port's list, "적용" refuses a list it cannot read (naming the entry, the file left as
// it was) and stores good values, and "새 접속 키" stores only the new key's hash.

#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>

#include "ringhub/board/boardkey.h"
#include "ringhub/ui/boardpage.h"
#include "ringhub/ui/settingsdialog.h"
#include "tests/ringhub/ui/uifixture.h"

namespace {

using namespace uitest;

class BoardPageTest : public UiFixture {
 protected:
  TfrmCtiConfig_admin& Open() {
    WriteSettings({{"device_offset", "3"}, {"allow", "10.1.2.3"}});
    IniFile ini(Folder() + "/system/cti_cs.ini");
    ini.WriteInteger("BOARD", "port", 8090);
    ini.WriteString("BOARD", "allow", "192.168.0.0/24");
    EXPECT_TRUE(ini.Save());
    StartServer();
    dialog_ = std::make_unique<TfrmCtiConfig_admin>(*server_, autoStart_, Prompts());
    dialog_->show();
    return *dialog_;
  }

  [[nodiscard]] std::string Board(const std::string& key) const {
    return IniFile(Folder() + "/system/cti_cs.ini").ReadString("BOARD", key, "<missing>");
  }

  std::unique_ptr<TfrmCtiConfig_admin> dialog_;
};

TEST_F(BoardPageTest, ShowsTheListsRefusesABadOneAndStoresGoodOnes) {
  TfrmCtiConfig_admin& dialog = Open();
  BoardPage& page = *dialog.Board();
  EXPECT_EQ(page.BoardPort()->value(), 8090);
  EXPECT_EQ(page.MaxBrowsers()->value(), 50);
  EXPECT_EQ(page.BoardAllow()->text(), "192.168.0.0/24");
  EXPECT_EQ(page.ClientAllow()->text(), "10.1.2.3");
  EXPECT_TRUE(page.AddressLabel()->text().endsWith(":8090/"))
      << page.AddressLabel()->text().toStdString();

  page.ClientAllow()->setText("10.1.2.3, 10.1.2");
  dialog.bcmdSaveClick();
  ASSERT_FALSE(prompts_->messages.empty());
  EXPECT_EQ(prompts_->messages.back(), "클라이언트 허용 주소: 주소나 네트워크가 아닙니다: 10.1.2");
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(dialog.Pages()->currentWidget(), &page);
  EXPECT_EQ(Stored("allow"), "10.1.2.3");

  page.ClientAllow()->setText("10.1.2.0/24, ::1");
  page.BoardAllow()->setText("");
  page.BoardPort()->setValue(0);
  page.MaxBrowsers()->setValue(5);
  dialog.bcmdSaveClick();
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(Stored("allow"), "10.1.2.0/24, ::1");
  EXPECT_EQ(Board("allow"), "");
  EXPECT_EQ(Board("port"), "0");
  EXPECT_EQ(Board("max_browsers"), "5");
}

TEST_F(BoardPageTest, NewKeyAsksFirstAndStoresOnlyTheHash) {
  ASSERT_TRUE(boardkey::Init());
  TfrmCtiConfig_admin& dialog = Open();
  BoardPage& page = *dialog.Board();
  prompts_->answer = false;
  page.NewKeyClick();
  EXPECT_EQ(prompts_->confirmations.size(), 1u);
  EXPECT_EQ(Board("key_hash"), "<missing>");
  EXPECT_TRUE(page.NewKey()->text().isEmpty());

  prompts_->answer = true;
  page.NewKeyClick();
  const std::string key = page.NewKey()->text().toStdString();
  ASSERT_EQ(key.size(), 19u);
  EXPECT_TRUE(boardkey::Verify(key, Board("key_hash")));
  ASSERT_FALSE(prompts_->messages.empty());
  EXPECT_TRUE(prompts_->messages.back().contains(":8090/?key=" + QString::fromStdString(key)))
      << prompts_->messages.back().toStdString();
  // Closing with "취소" keeps the key: it was stored when it was made.
  dialog.bcmdCancelClick();
  EXPECT_TRUE(boardkey::Verify(key, Board("key_hash")));
}

}  // namespace
