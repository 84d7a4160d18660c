/*
 * Renders the importer's windows and message boxes into PNG files in the given folder, each filled
 * with sample data rather than a real workbook or database. RenderSheetloadPictures builds one
 * ImportSession over an empty temporary program folder, a SystemClock and NoRemovableDrives. It
 * fills that session with SampleFields and SampleGrid, then builds each window or box in its own
 * block and passes it to Save, which shows it, lets its events run and grabs it. SilentPrompts
 * declines whatever a window asks, so no modal box interrupts a grab. A failed picture is recorded
 * and the remaining pictures are still attempted.
 */
#include "tools/screenshots/sheetloadpictures.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <cstdio>

#include "common/clock.h"
#include "common/removabledrive.h"
#include "sheetload/core/importmessages.h"
#include "sheetload/core/importsession.h"
#include "sheetload/core/importundo.h"
#include "sheetload/ui/frmdatabaseconnecterror.h"
#include "sheetload/ui/frmdatabasesetup.h"
#include "sheetload/ui/frmexcel2addrstart.h"
#include "sheetload/ui/frmexcel2sivaro.h"
#include "sheetload/ui/frmpreview.h"
#include "sheetload/ui/frmseekaddrfieldinfo.h"
#include "sheetload/ui/importprompts.h"
#include "sheetload/ui/sheetgridmodel.h"
#include "tools/screenshots/fixeddrives.h"

namespace {

// Answers nothing and shows nothing: the pictures are taken without modal boxes.
class SilentPrompts final : public ImportPrompts {
 public:
  // Each override returns an empty path, false, nullopt or default options, or does nothing, so
  // any prompt a window raises during a picture ends at once.
  std::string ChooseWorkbook(QWidget*) override { return {}; }
  bool Ask(QWidget*, const QString&) override { return false; }
  void Inform(QWidget*, const QString&) override {}
  void Warn(QWidget*, const QString&) override {}
  std::optional<FieldEntry> PickField(QWidget*, const FieldList&) override { return std::nullopt; }
  ConversionOptions AskOptions(QWidget*, bool) override { return {}; }
  void ShowPreview(QWidget*, const QString&, const PreviewRows&) override {}
  void ShowConnectError(QWidget*) override {}
  std::string ChooseReportPath(QWidget*) override { return {}; }
};

// Twenty-two fields in a fixed order. The main window's column mapping and the field picker both
// list them. Reset empties the list first, so the result never carries earlier entries.
FieldList SampleFields() {
  FieldList list;
  list.Reset();
  const FieldEntry entries[] = {
      {"MONEYGL", "관리비", 15, "F"},         {"DONG", "물건 읍/면/동", 16, "C"},
      {"MADDR1", "물건 소재지", 128, "C"},    {"MEMO", "메모", 200, "C"},
      {"ADDR1", "매도인 주소", 128, "C"},     {"ADDR2", "매도인 상세주소", 128, "C"},
      {"NAME", "매도인 성명", 21, "C"},       {"EMAIL", "매도인 이메일", 31, "C"},
      {"TEL1", "매도인 전화1", 11, "C"},      {"TEL2", "매도인 전화2", 11, "C"},
      {"JUMINNO", "매도인 주민번호", 8, "C"}, {"HPHONE", "매도인 휴대폰", 11, "C"},
      {"INAME", "매수인 성명", 21, "C"},      {"IHPHONE", "매수인 휴대폰", 11, "C"},
      {"MONEYMM", "매매가", 15, "F"},         {"PYUNG", "면적(평)", 15, "F"},
      {"MONEYBJ", "보증금", 15, "F"},         {"WDATE", "등록일", 6, "C"},
      {"MONEYWS", "월세", 15, "F"},           {"FLOOR", "해당층", 10, "N"},
      {"GUBUN2", "거래 구분", 21, "C"},       {"MULGUN", "물건 종류", 11, "C"},
  };
  for (const FieldEntry& e : entries) list.Append(e);
  return list;
}

// Fills the grid with deterministic rows: each value is picked by index arithmetic on i = r * 7,
// so every run gives the same picture.
SheetGrid SampleGrid() {
  const char* family[] = {"김", "이", "박", "최", "정", "강", "조", "윤", "장", "임"};
  const char* given[] = {"민준", "서연", "도윤", "지우", "하준", "서윤",
                         "예준", "지민", "시우", "수아", "주원"};
  const char* streets[] = {"서울특별시 강남구 테헤란로 152", "경기도 성남시 분당구 정자일로 95",
                           "서울특별시 마포구 월드컵북로 396", "부산광역시 해운대구 센텀중앙로 79",
                           "인천광역시 연수구 컨벤시아대로 165"};
  const char* kinds[] = {"아파트", "오피스텔", "빌라", "상가", "토지"};
  const char* deals[] = {"매매", "전세", "월세"};
  SheetGrid grid;
  // The grid is 120 rows by 9 columns, indexed from 1. Row 1 holds the headers and rows 2 to 120
  // hold 119 customers.
  grid.Reset(120, 9);
  const char* header[] = {"성명", "휴대폰", "전화",         "주소", "상세주소",
                          "물건", "거래",   "매매가(만원)", "메모"};
  for (int c = 0; c < 9; ++c) grid.SetCell(1, c + 1, header[c]);
  for (int r = 2; r <= 120; ++r) {
    // Worked for r = 2: i = 14, so the family name is index 14 % 10 = 4, the given name index (14
    // / 3) % 11 = 4, the street index 14 % 5 = 4 and the deal index 14 % 3 = 2.
    const int i = r * 7;
    grid.SetCell(r, 1, std::string(family[i % 10]) + given[(i / 3) % 11]);
    // For i = 14: 14 * 7919 = 110866, so the mobile number becomes "10" + 20110866, giving
    // "1020110866".
    grid.SetCell(r, 2, "10" + std::to_string(20000000 + (i * 7919) % 79999999));
    grid.SetCell(
        r, 3, "02-" + std::to_string(300 + i % 600) + "-" + std::to_string(1000 + (i * 37) % 9000));
    grid.SetCell(r, 4, streets[i % 5]);
    grid.SetCell(r, 5,
                 std::to_string(100 + i % 20) + "동 " + std::to_string(101 + i % 1500) + "호");
    grid.SetCell(r, 6, kinds[i % 5]);
    grid.SetCell(r, 7, deals[i % 3]);
    // For i = 14: 15000 + (14 * 131) % 90000 = 16834.
    grid.SetCell(r, 8, std::to_string(15000 + (i * 131) % 90000));
    // Only every fourth row gets a memo; the others stay empty, so the grid shows both cases.
    grid.SetCell(r, 9, r % 4 == 0 ? "주말 통화 선호 / 중개 수수료 협의" : "");
  }
  const char* mapping[] = {"NAME",   "HPHONE", "TEL1",    "ADDR1", "ADDR2",
                           "MULGUN", "GUBUN2", "MONEYMM", "..."};
  // Each of the nine columns is mapped to a field name from SampleFields. The ninth column's "..."
  // matches none of those names.
  for (int c = 0; c < 9; ++c) grid.SetMapping(c + 1, mapping[c]);
  return grid;
}

// Shared by every picture. A failure is reported on stderr and returned as false; the caller
// decides whether to go on.
bool Save(QWidget& widget, const QString& path) {
  widget.show();
  // Five fixed passes of the event loop let the show's layout and paint events run before the
  // grab. The loop does not wait for any particular condition.
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  if (widget.grab().save(path)) return true;
  std::fprintf(stderr, "sheetload: cannot write %s\n", qPrintable(path));
  return false;
}

}  // namespace

int RenderSheetloadPictures(const std::string& folder) {
  const QString dir = QString::fromStdString(folder);
  // mkpath also succeeds when the folder already exists, so rerunning into the same folder
  // overwrites the pictures.
  if (!QDir().mkpath(dir)) {
    std::fprintf(stderr, "sheetload: cannot create %s\n", folder.c_str());
    return 1;
  }
  QTemporaryDir programFolder;  // no address.ini: nothing reaches a database
  SystemClock clock;
  NoRemovableDrives removable;
  // These objects are declared before the blocks so they outlive every window built from them
  // below.
  ImportSession session(programFolder.path().toStdString(), clock, removable);
  SilentPrompts prompts;
  // Every Save result is folded in with &=, so one failed picture still lets the rest be written
  // and turns the return value into 1.
  bool ok = true;

  {
    TfrmExcel2sivaro window(session, prompts);
    window.resize(1280, 800);
    window.show();
    // The session's fields and grid are replaced only after the first show's events have run, so
    // the sample data is what the window holds when grabbed.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();  // the first-show work
    session.Fields() = SampleFields();
    session.Grid() = SampleGrid();
    // Reload makes the view's model re-read the session grid that was just assigned;
    // FitColumnWidths then sizes the columns to that content.
    window.Model()->Reload();
    window.FitColumnWidths();
    window.labExcelname->setText("/home/office/고객목록_2026.xlsx");
    // The progress shows 120 of 120, matching the grid's row count.
    window.ShowProgress(120, 120);
    // The buttons are set as they stand after a completed read: read disabled, write and preview
    // enabled.
    window.bcmdRead->setEnabled(false);
    window.bcmdWrite->setEnabled(true);
    window.bcmdPreview->setEnabled(true);
    // Model indexes are zero-based, so this selects the fifth model row in its second column.
    window.sgGrid->setCurrentIndex(window.Model()->index(4, 1));
    ok &= Save(window, dir + "/sheetload-main.png");
  }
  {
    const FieldList fields = SampleFields();
    TfrmSeekAddrFieldinfo picker(fields);
    // selectRow is zero-based, so the eighth row of the picker is highlighted.
    picker.rxdgFieldinfo->selectRow(7);
    ok &= Save(picker, dir + "/sheetload-picker.png");
  }
  {
    TfrmExcel2addr_start options;
    options.cbDdd->setCurrentText("02");
    options.edConcern->setText("2026 신규고객");
    options.edLinefeed->setText("//");
    options.rbHome->setChecked(true);
    options.cbConcern->setChecked(true);
    ok &= Save(options, dir + "/sheetload-options.png");
    // A second options form, built with its flag set to true, for the preview variant's picture.
    TfrmExcel2addr_start previewOptions(nullptr, true);
    ok &= Save(previewOptions, dir + "/sheetload-preview-options.png");
  }
  {
    // "미리 보기" from the first row: the title row would become a customer, and it shows.
    const SheetGrid grid = SampleGrid();
    PreviewRows rows;
    // Only columns 1 to 8 are taken; the memo column 9, mapped to "...", is left out of the
    // preview.
    for (int c = 1; c <= 8; ++c) rows.fields.push_back(grid.Mapping(c));
    // Rows are taken from 1 to PreviewCollector::kRows, so row 1, the header row, is included.
    for (int r = 1; r <= PreviewCollector::kRows; ++r) {
      PreviewRows::Row row{r, {}};
      for (int c = 1; c <= 8; ++c) row.values.push_back(grid.Cell(r, c));
      rows.rows.push_back(std::move(row));
    }
    ConversionReport report;
    // A dry-run report that claims all 120 rows read and written, with one failure entry.
    // KoreanReportText turns it into the dialog's summary text.
    report.dryRun = true;
    report.rowsRead = 120;
    report.rowsWritten = 120;
    report.failures = {{8, "MONEYMM", "not a number", {1}, false}};
    TfrmPreview dialog(QString::fromStdString(KoreanReportText(report)), rows);
    dialog.resize(1100, 560);
    ok &= Save(dialog, dir + "/sheetload-preview-rows.png");
  }
  {
    // The summaries the conversion shows: a dry run's ("미리 보기") and one after a stop.
    ConversionReport preview;
    preview.dryRun = true;
    preview.rowsRead = 120;
    // 117 written plus 2 skipped gives 119, the number of data rows below the header.
    preview.rowsWritten = 117;
    preview.rowsSkipped = 2;
    preview.failures = {{8, "MONEYMM", "out of the column's range", {17}, false},
                        {0, "ADDR2", "cut to fit the column", {33, 54}, true}};
    ConversionReport stopped;
    // This report has a Failed outcome, with an error row and message, so the box shows the
    // stopped-conversion text.
    stopped.outcome = ConversionReport::Outcome::Failed;
    stopped.rowsRead = 25000;
    stopped.rowsWritten = 20000;
    stopped.errorRow = "20001";
    stopped.error = "Error reading data from the connection.";
    const std::pair<ConversionReport, const char*> boxes[] = {{preview, "/sheetload-preview.png"},
                                                              {stopped, "/sheetload-stopped.png"}};
    // Each pair yields one information box with the report's text, saved under the paired file
    // name.
    for (const auto& [report, name] : boxes) {
      QMessageBox box(QMessageBox::Information, msg::kAppTitle,
                      QString::fromStdString(KoreanReportText(report)));
      ok &= Save(box, dir + name);
    }
    // Save shows the box without exec, so the grab captures it without any button being pressed.
    QMessageBox offer(QMessageBox::Question, msg::kConfirmCaption, msg::kOfferRejectReport,
                      QMessageBox::Yes | QMessageBox::No);
    ok &= Save(offer, dir + "/sheetload-reject-offer.png");
    // "마지막 변환 되돌리기": the question with the counts, then the result.
    UndoPlan plan;
    plan.found = true;
    plan.inserted = 119;
    plan.deleted = 3482;
    plan.deleteAll = true;
    plan.started = "2026-12-13 10:15:00";
    QMessageBox question(QMessageBox::Question, msg::kConfirmCaption,
                         QString::fromStdString(UndoQuestion(plan)),
                         QMessageBox::Yes | QMessageBox::No);
    ok &= Save(question, dir + "/sheetload-undo-question.png");
    UndoResult result;
    result.removed = 117;
    result.restored = 3482;
    result.kept = {"261213:101500:000007", "261213:101500:000052"};
    QMessageBox done(QMessageBox::Information, msg::kAppTitle,
                     QString::fromStdString(UndoResultMessage(result)));
    ok &= Save(done, dir + "/sheetload-undo-result.png");
  }
  {
    // This form gets the empty temporary program folder and the same drive object as the session.
    TfrmDatabase_connect_error error(nullptr, programFolder.path().toStdString(), &removable);
    ok &= Save(error, dir + "/sheetload-connect-error.png");
    // Its "데이터베이스 설정": a program folder whose address.ini names no server yet.
    TfrmDatabaseSetup setup(programFolder.path().toStdString(), removable);
    // The server and file fields are filled by hand, because the folder has no address.ini to read
    // them from.
    setup.Server()->setText("192.168.0.10");
    setup.File()->setText("D:\\Sivaro\\Database\\sivarodb.fdb");
    ok &= Save(setup, dir + "/sheetload-database-setup.png");
  }
  {
    // Qt's own dialogs as the window opens them: the read question's buttons and the open
    // dialog with its spreadsheet filter (Qt's dialog, as on a desktop without a native one).
    QMessageBox question(QMessageBox::Question, msg::kConfirmCaption, msg::kReadQuestion,
                         QMessageBox::Yes | QMessageBox::No);
    ok &= Save(question, dir + "/sheetload-question.png");
    QFileDialog open(nullptr, QString(), QDir::homePath(), DialogPrompts::kWorkbookFilter);
    // The dialog is kept non-native, so the picture shows Qt's own widget rather than a platform
    // window that grab cannot capture.
    open.setOption(QFileDialog::DontUseNativeDialog);
    open.setFileMode(QFileDialog::ExistingFile);
    open.resize(760, 460);
    ok &= Save(open, dir + "/sheetload-open.png");
  }
  // The return is 0 only when every Save above succeeded.
  return ok ? 0 : 1;
}
