#include "sheetload/ui/frmexcel2sivaro.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "common/db/database.h"
#include "common/removabledrive.h"
#include "sheetload/core/importmessages.h"
#include "sheetload/core/importundo.h"
#include "sheetload/ui/importprompts.h"
#include "sheetload/ui/sheetgridmodel.h"
#include "tests/sheetload/core/sheetloadtesting.h"
#include "tests/support/eventloop.h"
#include "tests/support/fakeremovable.h"

namespace {

// Answers as a test says and records what was shown.
class ScriptedPrompts final : public ImportPrompts {
 public:
  std::string ChooseWorkbook(QWidget*) override { return workbook; }
  bool Ask(QWidget*, const QString& text) override {
    shown.push_back(text.toStdString());
    if (onAsk) onAsk();
    return answer;
  }
  void Inform(QWidget*, const QString& text) override { shown.push_back(text.toStdString()); }
  void Warn(QWidget*, const QString& text) override { shown.push_back(text.toStdString()); }
  std::optional<FieldEntry> PickField(QWidget*, const FieldList& fields) override {
    ++picks;
    const FieldEntry* e = fields.Find(pick);
    return e ? std::optional<FieldEntry>(*e) : std::nullopt;
  }
  ConversionOptions AskOptions(QWidget*, bool preview) override {
    ++optionsAsked;
    askedForPreview = preview;
    return options;
  }
  void ShowPreview(QWidget*, const QString& summary, const PreviewRows& rows) override {
    shown.push_back(summary.toStdString());
    preview = rows;
  }
  void ShowConnectError(QWidget*) override { shown.push_back("connect error dialog"); }
  std::string ChooseReportPath(QWidget*) override { return reportPath; }

  std::string workbook = "list.xlsx";
  bool answer = true;
  std::string pick = "HPHONE";
  int picks = 0;
  int optionsAsked = 0;
  bool askedForPreview = false;
  PreviewRows preview;
  ConversionOptions options;  // not started unless a test says so
  std::string reportPath;
  std::vector<std::string> shown;
  std::function<void()> onAsk;  // runs inside Ask, before the answer
};

// A reader that holds inside the read until the test lets it go, so the test can look at the
// window while the read runs.
class GatedReader {
 public:
  explicit GatedReader(SheetGrid sheet, bool ok = true) : sheet_(std::move(sheet)), ok_(ok) {}
  WorkbookReadFunction Function() {
    return [this](const std::string&, SheetGrid& grid,
                  const std::function<bool(int, int)>& progress, std::string* error) {
      if (progress) progress(1, sheet_.RowCount());
      std::unique_lock lock(mutex_);
      // Bounded, so that a failed assertion before Open() cannot hang the window's destructor.
      gate_.wait_for(lock, std::chrono::seconds(30), [this] { return open_; });
      if (!ok_) {
        if (error) *error = "읽을 수 없는 파일입니다.";
        return false;
      }
      grid = sheet_;
      if (progress) progress(sheet_.RowCount(), sheet_.RowCount());
      return true;
    };
  }
  void Open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    gate_.notify_all();
  }
  ~GatedReader() { Open(); }

 private:
  SheetGrid sheet_;
  bool ok_;
  std::mutex mutex_;
  std::condition_variable gate_;
  bool open_ = false;
};

// Clicks "자료변환" or "미리 보기" and runs the window's loop until the conversion it started
// and its messages are done; returns at once when the window refused to start one.
void ConvertAndWait(TfrmExcel2sivaro& window, void (TfrmExcel2sivaro::*click)()) {
  bool finished = false;
  const QMetaObject::Connection done = QObject::connect(
      &window, &TfrmExcel2sivaro::conversionFinished, [&finished] { finished = true; });
  (window.*click)();
  if (window.IsConverting()) {
    EXPECT_TRUE(WaitUntil([&] { return finished; }, 120000));
  }
  QObject::disconnect(done);
}

bool EditorOpen(QTableView* grid) {
  for (const QLineEdit* editor : grid->viewport()->findChildren<QLineEdit*>())
    if (editor->isVisible()) return true;
  return false;
}

struct Buttons {
  bool read, write, close;
  bool operator==(const Buttons&) const = default;
};
Buttons StateOf(const TfrmExcel2sivaro& w) {
  return {w.bcmdRead->isEnabled(), w.bcmdWrite->isEnabled(), w.bcmdClose->isEnabled()};
}
void PrintTo(const Buttons& b, std::ostream* os) {
  *os << "read " << b.read << " write " << b.write << " close " << b.close;
}

class WindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { folder_ = new std::string(NewProgramFolder("window")); }
  static void TearDownTestSuite() { delete folder_; }

  static std::string* folder_;
  SystemClock clock_;
  FakeRemovableDrive removable_;
  ImportSession session_{*folder_, clock_, removable_};
  ScriptedPrompts prompts_;
};
std::string* WindowTest::folder_ = nullptr;

TEST_F(WindowTest, ButtonStatesThroughAReadAndAFailedOne) {
  GatedReader reader(MakeGrid({"...", "..."}, {{"성명", "휴대폰"}, {"홍길동", "1012345678"}}));
  TfrmExcel2sivaro window(session_, prompts_, reader.Function());
  window.show();
  ASSERT_TRUE(WaitUntil([&] { return session_.Fields().IsOpen(); }));  // first show loads the list
  EXPECT_EQ(StateOf(window), (Buttons{true, false, true}));

  window.bcmdReadClick();
  EXPECT_EQ(StateOf(window), (Buttons{false, false, false}));
  // The window keeps handling events while the worker reads: its progress arrives.
  ASSERT_TRUE(WaitUntil([&] { return window.labCount->text() == "1 / 2"; }));
  EXPECT_TRUE(window.IsReading());
  reader.Open();
  ASSERT_TRUE(WaitUntil([&] { return !window.IsReading(); }));
  EXPECT_EQ(StateOf(window), (Buttons{false, true, true}));
  EXPECT_EQ(window.Model()->rowCount(), 2);
  EXPECT_EQ(prompts_.shown.back(), msg::kReadDone);

  // A file that cannot be read leaves the window usable and the grid as it was.
  GatedReader broken(SheetGrid{}, false);
  TfrmExcel2sivaro second(session_, prompts_, broken.Function());
  second.show();
  second.bcmdReadClick();
  broken.Open();
  ASSERT_TRUE(WaitUntil([&] { return !second.IsReading(); }));
  EXPECT_EQ(StateOf(second), (Buttons{true, true, true}));
  EXPECT_EQ(prompts_.shown.back(), "읽을 수 없는 파일입니다.");
  EXPECT_EQ(session_.Grid().Cell(2, 1), "홍길동");
}

TEST_F(WindowTest, RowOnePicksFieldsTheOtherRowsEdit) {
  const std::string wide(120, 'W');  // far wider than 300 pixels
  GatedReader reader(
      MakeGrid({"...", "..."}, {{"성명", "휴대폰"}, {"홍길동", "1012345678"}, {"이순신", wide}}));
  reader.Open();
  TfrmExcel2sivaro window(session_, prompts_, reader.Function());
  window.resize(800, 600);
  window.show();
  ASSERT_TRUE(WaitUntil([&] { return session_.Fields().IsOpen(); }));
  window.bcmdReadClick();
  ASSERT_TRUE(WaitUntil([&] { return !window.IsReading(); }));

  QTableView* grid = window.sgGrid;
  EXPECT_EQ(grid->columnWidth(1), 300);  // column widths stop at 300 pixels
  EXPECT_LT(grid->columnWidth(0), 300);
  const auto doubleClick = [&](int row, int column) {
    const QModelIndex index = window.Model()->index(row, column);
    const QPoint at = grid->visualRect(index).center();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
  };

  // A double-click in yellow row 1 reaches the picker and maps that column.
  doubleClick(0, 1);
  EXPECT_EQ(prompts_.picks, 1);
  EXPECT_EQ(session_.Grid().Mapping(2), "HPHONE");
  EXPECT_EQ(session_.Mapping().Size(2), 11);
  EXPECT_EQ(window.Model()->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "HPHONE");
  EXPECT_FALSE(EditorOpen(grid));

  // In any other row it opens the editor instead.
  doubleClick(2, 0);
  EXPECT_EQ(prompts_.picks, 1);
  EXPECT_TRUE(EditorOpen(grid));
  EXPECT_EQ(window.Model()->data(window.Model()->index(0, 0), Qt::BackgroundRole).value<QColor>(),
            QColor(Qt::yellow));

  // Without NAME or INAME the conversion is refused before the options are asked for.
  ConvertAndWait(window, &TfrmExcel2sivaro::bcmdWriteClick);
  EXPECT_EQ(prompts_.optionsAsked, 0);
  EXPECT_EQ(prompts_.shown.back(), msg::kNoNameColumn);
}

TEST_F(WindowTest, AnExportedSheetMapsItselfWhenConfirmed) {
  GatedReader reader(MakeGrid({"...", "..."}, {{"SELEC", "NAME"}, {"", "홍길동"}}));
  reader.Open();
  TfrmExcel2sivaro window(session_, prompts_, reader.Function());
  window.show();
  window.bcmdReadClick();
  ASSERT_TRUE(WaitUntil([&] { return !window.IsReading(); }));
  EXPECT_EQ(prompts_.shown.back(), msg::kReadExportedQuestion);
  EXPECT_EQ(session_.Grid().Mapping(2), "NAME");
  EXPECT_EQ(session_.Grid().Cell(1, 2), "");
  EXPECT_EQ(session_.Grid().Cell(2, 2), "홍길동");
}

TEST_F(WindowTest, PreviewShowsTheSummaryAndWritesNothingThenTheConversionAgrees) {
  Database db;
  db.Attach(TestServer().Params(FolderDatabaseFile(*folder_)));
  db.ExecuteAndCommit("DELETE FROM ADDR");
  TfrmExcel2sivaro window(session_, prompts_);
  window.show();
  ASSERT_TRUE(WaitUntil([&] { return session_.Fields().IsOpen(); }));
  session_.Grid() =
      MakeGrid({"NAME", "FLOOR"}, {{"홍길동", "99999999999"}, {"", "1"}, {"이순신", "2"}});
  window.Model()->Reload();
  EXPECT_EQ(window.bcmdPreview->text(), "미리 보기");
  QTemporaryDir dir;
  prompts_.options.started = true;
  prompts_.reportPath = dir.filePath("rejected.csv").toStdString();

  ConvertAndWait(window, &TfrmExcel2sivaro::bcmdPreviewClick);
  db.Commit();
  EXPECT_TRUE(prompts_.askedForPreview);
  EXPECT_EQ(db.QueryFirst("SELECT COUNT(*) AS N FROM ADDR")->Text("N"), "0");
  ASSERT_GE(prompts_.shown.size(), 2u);
  const std::string preview = prompts_.shown[prompts_.shown.size() - 2];
  EXPECT_NE(preview.find(msg::kDryRunTitle), std::string::npos) << preview;
  EXPECT_NE(preview.find("저장될 행: 2"), std::string::npos) << preview;
  // Beside the counts, the rows as they would be stored: sheet row and the mapped fields.
  EXPECT_EQ(prompts_.preview.fields, (std::vector<std::string>{"NAME", "FLOOR"}));
  ASSERT_EQ(prompts_.preview.rows.size(), 2u);
  EXPECT_EQ(prompts_.preview.rows[0].sheetRow, 1);
  EXPECT_EQ(prompts_.preview.rows[0].values,
            (std::vector<std::string>{"홍길동", "0"}));  // too large: left out, as an empty cell
  EXPECT_EQ(prompts_.preview.rows[1].sheetRow, 3);
  EXPECT_EQ(prompts_.preview.rows[1].values, (std::vector<std::string>{"이순신", "2"}));
  // A row without a name and a number too large were left out: the list is offered.
  EXPECT_EQ(prompts_.shown.back(), msg::kOfferRejectReport);
  EXPECT_TRUE(QFile::exists(dir.filePath("rejected.csv")));

  ConvertAndWait(window, &TfrmExcel2sivaro::bcmdWriteClick);
  db.Commit();
  EXPECT_FALSE(prompts_.askedForPreview);
  EXPECT_EQ(db.QueryFirst("SELECT COUNT(*) AS N FROM ADDR")->Text("N"), "2");
  EXPECT_EQ(window.labCount->text(), "3 / 3");  // rows done of the sheet's rows
  const std::string done = prompts_.shown[prompts_.shown.size() - 2];
  EXPECT_EQ(done.rfind(msg::kConversionDone, 0), 0u) << done;  // in Korean, with the counts
  EXPECT_NE(done.find("읽은 행: 3\n저장된 행: 2\n제외된 행 (이름 없음): 1"), std::string::npos)
      << done;
}

TEST_F(WindowTest, UndoNamesTheCountsAndUndoesOnlyWhenConfirmed) {
  class SilentFront final : public ImportFront {
   public:
    void ShowMessage(const std::string&) override {}
    bool Progress(int, int) override { return true; }
    void ShowConnectFailure(const std::string&, bool) override {}
  } front;
  // The suite's folder is shared: earlier tests' conversions left undo records there.
  std::filesystem::remove_all(UndoFolder(*folder_));
  Database db;
  db.Attach(TestServer().Params(FolderDatabaseFile(*folder_)));
  auto count = [&] {
    const int n = std::stoi(db.QueryFirst("SELECT COUNT(*) AS N FROM ADDR")->Text("N"));
    db.Commit();
    return n;
  };
  const int before = count();

  TfrmExcel2sivaro window(session_, prompts_);
  window.show();
  ASSERT_TRUE(WaitUntil([&] { return session_.Fields().IsOpen(); }));
  EXPECT_EQ(window.bcmdUndo->text(), QString("마지막 변환 되돌리기"));
  EXPECT_TRUE(window.bcmdUndo->isEnabled());
  window.bcmdUndoClick();
  EXPECT_EQ(prompts_.shown.back(), msg::kUndoNothing);

  session_.Grid() = MakeGrid({"NAME"}, {{"가"}, {"나"}});
  ASSERT_EQ(session_.Convert(ConversionOptions{}, front).rowsWritten, 2);
  ASSERT_EQ(count(), before + 2);

  // "No" changes nothing.
  prompts_.answer = false;
  window.bcmdUndoClick();
  EXPECT_NE(prompts_.shown.back().find("추가된 자료 2건"), std::string::npos)
      << prompts_.shown.back();
  EXPECT_EQ(count(), before + 2);

  prompts_.answer = true;
  bool finished = false;
  QObject::connect(&window, &TfrmExcel2sivaro::undoFinished, [&] { finished = true; });
  window.bcmdUndoClick();
  EXPECT_FALSE(window.bcmdUndo->isEnabled());  // while the undo runs on the job thread
  ASSERT_TRUE(WaitUntil([&] { return finished; }));
  EXPECT_NE(prompts_.shown.back().find("지운 자료: 2건"), std::string::npos)
      << prompts_.shown.back();
  EXPECT_EQ(count(), before);
  EXPECT_TRUE(window.bcmdUndo->isEnabled());
}

// The question to save the left-out rows comes only when something the office gave was left
// out: an exported sheet's empty first row is not.
TEST_F(WindowTest, TheLeftOutListIsOfferedOnlyForWhatTheOfficeGave) {
  struct Case {
    const char* name;
    std::vector<std::vector<std::string>> rows;  // NAME, HPHONE
    bool offered;
  };
  const Case cases[] = {
      {"an empty first row", {{"", ""}, {"홍길동", "0101234567"}}, false},
      {"blanks only", {{" ", "\t"}, {"홍길동", ""}}, false},
      {"a phone without a name", {{"", "0101234567"}, {"홍길동", ""}}, true},
  };
  TfrmExcel2sivaro window(session_, prompts_);
  window.show();
  ASSERT_TRUE(WaitUntil([&] { return session_.Fields().IsOpen(); }));
  prompts_.options.started = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    session_.Grid() = MakeGrid({"NAME", "HPHONE"}, c.rows);
    window.Model()->Reload();
    prompts_.shown.clear();
    ConvertAndWait(window, &TfrmExcel2sivaro::bcmdPreviewClick);
    const bool offered = std::find(prompts_.shown.begin(), prompts_.shown.end(),
                                   msg::kOfferRejectReport) != prompts_.shown.end();
    EXPECT_EQ(offered, c.offered);
  }
}

// An import that cannot keep its undo record asks before it starts; "No" writes nothing.
TEST_F(WindowTest, WithoutAnUndoRecordTheWindowAsksFirst) {
  const std::string folder = NewProgramFolder("window-no-undo");
  ImportSession session(folder, clock_, removable_);
  QDir().mkpath(QString::fromStdString(folder + "/Database"));
  QFile blocker(QString::fromStdString(UndoFolder(folder)));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  Database db;
  db.Attach(TestServer().Params(FolderDatabaseFile(folder)));
  auto count = [&] {
    const std::string n = db.QueryFirst("SELECT COUNT(*) AS N FROM ADDR")->Text("N");
    db.Commit();
    return n;
  };
  TfrmExcel2sivaro window(session, prompts_);
  window.show();
  ASSERT_TRUE(WaitUntil([&] { return session.Fields().IsOpen(); }));
  session.Grid() = MakeGrid({"NAME"}, {{"홍길동"}});
  prompts_.options.started = true;
  for (const bool goOn : {false, true}) {
    SCOPED_TRACE(goOn);
    prompts_.answer = goOn;
    prompts_.shown.clear();
    ConvertAndWait(window, &TfrmExcel2sivaro::bcmdWriteClick);
    ASSERT_FALSE(prompts_.shown.empty());
    EXPECT_NE(prompts_.shown.front().find("되돌리기 기록을 남길 수 없습니다"), std::string::npos)
        << prompts_.shown.front();
    EXPECT_EQ(count(), goOn ? "1" : "0");
  }
}

// The button starts the conversion on the job thread and returns: the window handles its
// events while the conversion runs, its progress arrives, and a close stops it after the
// current row with what was stored kept.
TEST_F(WindowTest, TheConversionRunsBesideTheWindowAndACloseStopsIt) {
  const std::string folder = NewProgramFolder("window-stop");
  ImportSession session(folder, clock_, removable_);
  // No undo record can be kept, so the conversion asks on its way: the window closes while
  // the job waits for the answer.
  QDir().mkpath(QString::fromStdString(folder + "/Database"));
  QFile blocker(QString::fromStdString(UndoFolder(folder)));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  Database db;
  db.Attach(TestServer().Params(FolderDatabaseFile(folder)));
  std::vector<std::vector<std::string>> rows;
  for (int i = 1; i <= 500; ++i) rows.push_back({"홍길동" + std::to_string(i)});
  GatedReader reader(MakeGrid({"NAME"}, rows));
  reader.Open();
  TfrmExcel2sivaro window(session, prompts_, reader.Function());
  window.show();
  ASSERT_TRUE(WaitUntil([&] { return session.Fields().IsOpen(); }));
  window.bcmdReadClick();
  ASSERT_TRUE(WaitUntil([&] { return !window.IsReading(); }));
  prompts_.shown.clear();
  prompts_.options.started = true;
  bool finished = false;
  QObject::connect(&window, &TfrmExcel2sivaro::conversionFinished, [&] { finished = true; });
  bool askedOnWindowThread = false;
  prompts_.onAsk = [&] {
    askedOnWindowThread = QThread::currentThread() == window.thread();
    EXPECT_TRUE(window.IsConverting());
    window.close();
  };

  QTest::mouseClick(window.bcmdWrite, Qt::LeftButton);
  EXPECT_TRUE(window.IsConverting());
  EXPECT_EQ(StateOf(window), (Buttons{false, false, false}));
  EXPECT_TRUE(prompts_.shown.empty());  // nothing asked yet: the window has not run its loop
  ASSERT_TRUE(WaitUntil([&] { return finished; }));
  EXPECT_TRUE(askedOnWindowThread);
  EXPECT_FALSE(window.IsConverting());
  EXPECT_EQ(window.labCount->text(), "1 / 500");
  ASSERT_EQ(prompts_.shown.size(), 2u);
  EXPECT_EQ(prompts_.shown[1].rfind(msg::kConversionStoppedTitle, 0), 0u) << prompts_.shown[1];
  EXPECT_EQ(db.QueryFirst("SELECT COUNT(*) AS N FROM ADDR")->Text("N"), "1");
  db.Commit();
  // The grid shows the session's grid again and takes edits.
  EXPECT_TRUE(window.sgGrid->isEnabled());
  EXPECT_TRUE(window.Model()->setData(window.Model()->index(1, 0), "이순신", Qt::EditRole));
  EXPECT_EQ(session.Grid().Cell(2, 1), "이순신");
}

// The buttons keep their whole captions in a window of the size it opens with.
TEST_F(WindowTest, ButtonCaptionsAreNotCut) {
  TfrmExcel2sivaro window(session_, prompts_);
  window.resize(800, 600);
  window.show();
  ASSERT_TRUE(WaitUntil([&] { return session_.Fields().IsOpen(); }));
  for (const QPushButton* button :
       {window.bcmdRead, window.bcmdPreview, window.bcmdWrite, window.bcmdUndo, window.bcmdClose}) {
    SCOPED_TRACE(button->text().toStdString());
    EXPECT_GE(button->width(), button->fontMetrics().horizontalAdvance(button->text()) + 8);
  }
}

}  // namespace
