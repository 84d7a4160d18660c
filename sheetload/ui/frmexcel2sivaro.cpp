#include "sheetload/ui/frmexcel2sivaro.h"

#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>

#include "common/db/databaselink.h"
#include "common/text.h"
#include "sheetload/core/fieldrules.h"
#include "sheetload/core/importmessages.h"
#include "sheetload/core/importundo.h"
#include "sheetload/core/previewrows.h"
#include "sheetload/ui/importprompts.h"
#include "sheetload/ui/sheetgridmodel.h"
#include "sheetload/ui/uifonts.h"

namespace {

constexpr int kMaxColumnWidth = 300;
// Progress is painted at most this often; between paints the rows still count one by one.
constexpr int kProgressPaintMs = 30;

}  // namespace

// Message boxes asked for by the session on the job thread open on the window's thread, and
// the job waits for them, so that it sees the answer and the messages keep their order. Once
// the window goes (Cancel), nothing more opens and a waiting job goes on at once with "no":
// the window's end waits for the job, and the job must not wait for the window.
class TfrmExcel2sivaro::WindowCalls final {
 public:
  explicit WindowCalls(QObject& window) : window_(window) {}

  // Runs `call` on the window's thread (at once when already there); false when cancelled.
  bool Run(const std::function<void()>& call) {
    if (QThread::currentThread() == window_.thread()) {
      call();
      return true;
    }
    auto done = std::make_shared<bool>(false);
    std::unique_lock lock(mutex_);
    if (cancelled_) return false;
    QMetaObject::invokeMethod(
        &window_,
        [this, call, done] {
          call();
          const std::lock_guard lock(mutex_);
          *done = true;
          wake_.notify_all();
        },
        Qt::QueuedConnection);
    wake_.wait(lock, [&] { return *done || cancelled_; });
    return *done;
  }

  void Cancel() {
    {
      const std::lock_guard lock(mutex_);
      cancelled_ = true;
    }
    wake_.notify_all();
  }

 private:
  QObject& window_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool cancelled_ = false;
};

// What the session shows while it works, in this window. During a preview its messages are
// held for the preview dialog, with the first rows as they would be stored. The conversion
// calls it on the job thread: progress goes to the window as queued calls, message boxes
// through WindowCalls.
class TfrmExcel2sivaro::WindowFront final : public ImportFront {
 public:
  explicit WindowFront(TfrmExcel2sivaro& window) : window_(window) {}

  // Before the conversion is posted: a close from then on stops it after its current row.
  void Start() {
    stop_ = false;
    painted_.invalidate();
  }
  void Stop() { stop_ = true; }

  void BeginPreview(const SheetGrid& grid) {
    preview_.emplace(grid);
    held_.clear();
  }
  // The held messages and rows; the front shows messages again afterwards.
  std::pair<QString, PreviewRows> EndPreview() {
    PreviewRows rows = preview_ ? preview_->Rows() : PreviewRows{};
    preview_.reset();
    return {held_.join("\n\n"), std::move(rows)};
  }

  void ShowMessage(const std::string& text) override {
    if (preview_) {
      held_ << QString::fromStdString(text);
      return;
    }
    OnWindow([&] { window_.prompts_.Inform(&window_, QString::fromStdString(text)); });
  }
  bool Progress(int row, int rows) override {
    if (row + 1 >= rows || !painted_.isValid() || painted_.elapsed() >= kProgressPaintMs) {
      painted_.start();
      // The conversion counts to the row count + 1; the window shows rows done of rows.
      QMetaObject::invokeMethod(
          &window_, [w = &window_, row, rows] { w->ShowProgress(row, rows - 1); },
          Qt::QueuedConnection);
    }
    return !stop_.load();
  }
  void RowConverted(int row, const std::vector<TableColumn>& columns,
                    const DbParams& values) override {
    if (preview_) preview_->Add(row, columns, values);
  }
  void ShowConnectFailure(const std::string& where, bool withDialog) override {
    OnWindow([&] {
      window_.prompts_.Warn(&window_, QString::fromStdString(where));
      if (withDialog) window_.prompts_.ShowConnectError(&window_);
    });
  }
  bool GoOnWithoutUndo(const std::string& why) override {
    bool goOn = false;
    OnWindow([&] {
      goOn = window_.prompts_.Ask(
          &window_, QString::fromStdString(FormatText(msg::kUndoRecordUnavailable, why.c_str())));
    });
    return goOn;
  }

 private:
  void OnWindow(const std::function<void()>& call) { window_.calls_->Run(call); }

  TfrmExcel2sivaro& window_;
  std::atomic<bool> stop_{false};
  QElapsedTimer painted_;  // on the job thread
  std::optional<PreviewCollector> preview_;
  QStringList held_;
};

struct TfrmExcel2sivaro::ReadJob {
  std::string path;
  SheetGrid grid;
  std::string error;
  bool ok = false;
  std::atomic<bool> stop{false};
};

struct TfrmExcel2sivaro::ConvertJob {
  ConversionOptions options;
  ConversionReport report;
  ConcernLists lists;
  // The buttons as they were before the conversion.
  bool read = false;
  bool write = false;
  bool close = false;
};

TfrmExcel2sivaro::TfrmExcel2sivaro(ImportSession& session, ImportPrompts& prompts,
                                   WorkbookReadFunction read, QWidget* parent)
    : QMainWindow(parent),
      session_(session),
      prompts_(prompts),
      read_(std::move(read)),
      front_(std::make_unique<WindowFront>(*this)),
      calls_(std::make_unique<WindowCalls>(*this)),
      jobs_(std::make_unique<JobThread>()) {
  setWindowTitle("Excel 자료를 현재 프로그램의 자료로 변환합니다.");
  setFont(KoreanFont());
  auto* central = new QWidget(this);
  setCentralWidget(central);
  BuildGrid(central);
  BuildStatusLine(central);
  BuildButtons(central);
  LayOut(central);
  SetButtons(true, false, true);
}

void TfrmExcel2sivaro::BuildGrid(QWidget* central) {
  Label3 = new QLabel("1) 엑셀 파일을 선택한 후 자료를 모두 읽어 옵니다.", central);
  Label1 = new QLabel(
      "2) 해당하는 부분(둘째줄)에서 더블클릭 한 후  해당셀의 내용이 프로그램의 어느 곳으로 저장될 "
      "것인지 "
      "선택해 주세요",
      central);
  Label1->setTextFormat(Qt::PlainText);
  model_ = new SheetGridModel(session_.Grid(), this);
  sgGrid = new QTableView(central);
  sgGrid->setObjectName("sgGrid");
  sgGrid->setModel(model_);
  sgGrid->setFont(KoreanFont(13));
  sgGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  sgGrid->verticalHeader()->setDefaultSectionSize(21);
  sgGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  sgGrid->horizontalHeader()->setDefaultSectionSize(80);
  sgGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  sgGrid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                          QAbstractItemView::AnyKeyPressed);
  connect(sgGrid, &QTableView::clicked, this, &TfrmExcel2sivaro::sgGridClick);
  connect(sgGrid, &QTableView::doubleClicked, this, &TfrmExcel2sivaro::sgGridDblClick);
}

void TfrmExcel2sivaro::BuildStatusLine(QWidget* central) {
  Label2 = new QLabel("MS-Excel 파일명:", central);
  labExcelname = new QLabel(central);
  labExcelname->setObjectName("labExcelname");
  labExcelname->setStyleSheet("color: blue;");
  labCount = new QLabel("0/0", central);
  labCount->setObjectName("labCount");
  labCount->setStyleSheet("color: red; font-weight: bold;");
  labCount->setMinimumWidth(140);
  labCount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  pbIng = new QProgressBar(central);
  pbIng->setObjectName("pbIng");
  pbIng->setRange(0, 1);
  pbIng->setValue(0);
  pbIng->setTextVisible(false);
  pbIng->setMinimumWidth(240);
}

void TfrmExcel2sivaro::BuildButtons(QWidget* central) {
  bcmdRead = new QPushButton("엑셀읽기", central);
  bcmdRead->setObjectName("bcmdRead");
  bcmdPreview = new QPushButton(msg::kPreviewButton, central);
  bcmdPreview->setObjectName("bcmdPreview");
  bcmdWrite = new QPushButton("자료변환", central);
  bcmdWrite->setObjectName("bcmdWrite");
  bcmdUndo = new QPushButton(msg::kUndoButton, central);
  bcmdUndo->setObjectName("bcmdUndo");
  bcmdClose = new QPushButton("닫기", central);
  bcmdClose->setObjectName("bcmdClose");
  // Never narrower than the caption: the row of buttons gives way to the note beside it.
  for (QPushButton* b : {bcmdRead, bcmdPreview, bcmdWrite, bcmdUndo, bcmdClose})
    b->setMinimumSize(std::max(96, b->sizeHint().width()), 30);
  connect(bcmdPreview, &QPushButton::clicked, this, &TfrmExcel2sivaro::bcmdPreviewClick);
  connect(bcmdRead, &QPushButton::clicked, this, &TfrmExcel2sivaro::bcmdReadClick);
  connect(bcmdWrite, &QPushButton::clicked, this, &TfrmExcel2sivaro::bcmdWriteClick);
  connect(bcmdUndo, &QPushButton::clicked, this, &TfrmExcel2sivaro::bcmdUndoClick);
  connect(bcmdClose, &QPushButton::clicked, this, &QWidget::close);
  Label4 = new QLabel(
      "▶ <매도/임대자> 이름과 <매수/임차인>이 모두 들어 있지 않는 자료는 자료등록에서 제외됩니다.",
      central);
  Label4->setTextFormat(Qt::PlainText);
  Label4->setWordWrap(true);
}

void TfrmExcel2sivaro::LayOut(QWidget* central) {
  auto* file = new QHBoxLayout;
  file->addWidget(Label2);
  file->addWidget(labExcelname, 1);
  file->addWidget(labCount);
  file->addWidget(pbIng);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(Label4, 1);
  for (QPushButton* b : {bcmdRead, bcmdPreview, bcmdWrite, bcmdUndo, bcmdClose})
    buttons->addWidget(b);
  auto* layout = new QVBoxLayout(central);
  layout->addWidget(Label3);
  layout->addWidget(Label1);
  layout->addWidget(sgGrid, 1);
  layout->addLayout(file);
  layout->addLayout(buttons);
}

TfrmExcel2sivaro::~TfrmExcel2sivaro() {
  calls_->Cancel();
  if (job_) job_->stop = true;
  front_->Stop();
  // Waits for a read or a conversion (stopped after its row) or an undo (one transaction).
  jobs_.reset();
}

void TfrmExcel2sivaro::SetButtons(bool read, bool write, bool close) {
  bcmdRead->setEnabled(read);
  bcmdPreview->setEnabled(write);
  bcmdWrite->setEnabled(write);
  bcmdClose->setEnabled(close);
  // Undo rests only while the window is busy (reading or converting: all three off).
  bcmdUndo->setEnabled(read || write || close);
}

void TfrmExcel2sivaro::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (shown_) return;
  shown_ = true;
  // After the window is on screen, so that a failure message has a window to sit on.
  QTimer::singleShot(0, this, &TfrmExcel2sivaro::FormShow);
}

void TfrmExcel2sivaro::FormShow() {
  session_.Mapping().ClearSizes();
  session_.LoadFields(*front_);
}

void TfrmExcel2sivaro::closeEvent(QCloseEvent* event) {
  closing_ = true;
  if (job_) job_->stop = true;  // a read in progress ends after its current row
  front_->Stop();               // and so does a conversion, keeping what it stored
  event->accept();
}

void TfrmExcel2sivaro::bcmdReadClick() {
  if (reading_ || converting_) return;
  const std::string path = prompts_.ChooseWorkbook(this);
  if (path.empty()) return;
  labExcelname->setText(QString::fromStdString(path));
  if (!prompts_.Ask(this, msg::kReadQuestion)) return;

  session_.Mapping().ClearSizes();
  SetButtons(false, false, false);
  reading_ = true;
  labCount->setText("0/0");
  pbIng->setRange(0, 1);
  pbIng->setValue(0);
  job_ = std::make_unique<ReadJob>();
  job_->path = path;
  // The job fills a grid of its own; the window's grid is replaced only by a whole read, so
  // a file that cannot be read loses nothing already shown.
  jobs_->Post([this, job = job_.get(), read = read_] {
    QElapsedTimer painted;
    job->ok = read(
        job->path, job->grid,
        [&](int row, int rows) {
          if (row >= rows || !painted.isValid() || painted.elapsed() >= kProgressPaintMs) {
            painted.start();
            QMetaObject::invokeMethod(
                this, [this, row, rows] { ShowProgress(row, rows); }, Qt::QueuedConnection);
          }
          return !job->stop.load();
        },
        &job->error);
    QMetaObject::invokeMethod(
        this, [this] { FinishRead(); }, Qt::QueuedConnection);
  });
}

void TfrmExcel2sivaro::ShowProgress(int row, int rows) {
  labCount->setText(QString("%1 / %2").arg(row).arg(rows));
  if (pbIng->maximum() != rows) pbIng->setRange(0, std::max(rows, 1));
  pbIng->setValue(row);
}

void TfrmExcel2sivaro::FinishRead() {
  reading_ = false;
  std::unique_ptr<ReadJob> job = std::move(job_);
  if (closing_ || !job) return;
  if (!job->ok) {
    // The window stays usable: another file can be chosen, the grid read before is kept.
    SetButtons(true, session_.Grid().RowCount() > 0, true);
    prompts_.Warn(this, QString::fromStdString(job->error));
    emit readFinished();
    return;
  }
  session_.Grid() = std::move(job->grid);
  model_->Reload();
  const int rows = session_.Grid().RowCount();
  ShowProgress(rows, rows);
  // One workbook per program run.
  SetButtons(false, true, true);
  FitColumnWidths();

  if (LooksExported(session_.Grid())) {
    if (prompts_.Ask(this, msg::kReadExportedQuestion)) {
      ApplyExportedHeader(session_.Grid());
      model_->Refresh();
    }
  } else {
    prompts_.Inform(this, msg::kReadDone);
  }
  emit readFinished();
}

void TfrmExcel2sivaro::FitColumnWidths() {
  const SheetGrid& grid = session_.Grid();
  const QFontMetrics cells(sgGrid->font());
  const QFontMetrics header(sgGrid->horizontalHeader()->font());
  for (int c = 1; c <= grid.ColumnCount(); ++c) {
    // Measuring every cell of 100,000 rows would take seconds: the widest texts are among
    // the longest in bytes, so only the few longest are measured.
    std::array<int, 3> longest{0, 0, 0};
    std::array<std::size_t, 3> sizes{0, 0, 0};
    for (int r = 1; r <= grid.RowCount(); ++r) {
      const std::size_t size = grid.Cell(r, c).size();
      if (size <= sizes[2]) continue;
      int at = 2;
      while (at > 0 && size > sizes[at - 1]) {
        sizes[at] = sizes[at - 1];
        longest[at] = longest[at - 1];
        --at;
      }
      sizes[at] = size;
      longest[at] = r;
    }
    int width = header.horizontalAdvance(QString::fromStdString(grid.Mapping(c))) + 6 + 12;
    for (const int r : longest)
      if (r > 0)
        width = std::max(width,
                         cells.horizontalAdvance(QString::fromStdString(grid.Cell(r, c))) + 6 + 8);
    sgGrid->setColumnWidth(c - 1, std::min(width, kMaxColumnWidth));
  }
}

void TfrmExcel2sivaro::sgGridClick(const QModelIndex& index) {
  // Row 1 never opens an editor, so that a double-click there reaches the picker; the other
  // rows may be corrected in place before the conversion.
  if (index.isValid() && index.row() == 0)
    sgGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  else
    sgGrid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::AnyKeyPressed);
}

void TfrmExcel2sivaro::sgGridDblClick(const QModelIndex& index) {
  if (!index.isValid() || index.row() != 0 || converting_) return;  // the editor opened instead
  const auto entry = prompts_.PickField(this, session_.Fields());
  if (!entry) return;
  PickField(session_.Grid(), session_.Mapping(), index.column() + 1, *entry);
  model_->Refresh();
}

void TfrmExcel2sivaro::bcmdWriteClick() { (void)StartConversion(false); }

void TfrmExcel2sivaro::bcmdPreviewClick() { (void)StartConversion(true); }

bool TfrmExcel2sivaro::StartConversion(bool dryRun) {
  if (converting_ || reading_) return false;
  if (!HasNameColumn(session_.Grid())) {
    prompts_.Warn(this, msg::kNoNameColumn);
    return false;
  }
  auto job = std::make_shared<ConvertJob>();
  job->options = prompts_.AskOptions(this, dryRun);
  if (!job->options.started) return false;
  job->options.dryRun = dryRun;
  const QModelIndex current = sgGrid->currentIndex();
  job->options.currentRow = current.isValid() ? current.row() + 1 : 1;

  // The buttons rest while the conversion runs: the window handles events meanwhile, and a
  // second click must not start a conversion inside the first.
  job->read = bcmdRead->isEnabled();
  job->write = bcmdWrite->isEnabled();
  job->close = bcmdClose->isEnabled();
  SetButtons(false, false, false);
  sgGrid->setEnabled(false);  // the mapping and the cells hold still while they are converted
  // The job writes ZIP cells into the grid; the view paints a copy until it ends.
  model_->Freeze();
  converting_ = true;
  if (dryRun) front_->BeginPreview(session_.Grid());
  front_->Start();
  jobs_->Post([this, job] {
    // The session shows the summary in Korean (counts, and after a stop the row to go on from).
    job->report = session_.Convert(job->options, *front_, &job->lists);
    QMetaObject::invokeMethod(
        this, [this, job] { FinishConversion(*job); }, Qt::QueuedConnection);
  });
  return true;
}

void TfrmExcel2sivaro::FinishConversion(const ConvertJob& job) {
  const ConversionReport& report = job.report;
  if (job.options.dryRun) ShowPreview(report);
  converting_ = false;
  sgGrid->setEnabled(true);
  model_->Thaw();  // ZIP cells are written back into the grid
  if (!closing_) {
    SetButtons(job.read, job.write, job.close);
    if (!job.options.dryRun && job.options.buildConcern &&
        (report.outcome == ConversionReport::Outcome::Completed ||
         report.outcome == ConversionReport::Outcome::Stopped))
      prompts_.Inform(this, QString::fromStdString(ConcernListsText(job.lists)));
    OfferRejectReport(report);
  }
  emit conversionFinished();
}

void TfrmExcel2sivaro::ShowPreview(const ConversionReport& report) {
  auto [summary, rows] = front_->EndPreview();
  if (closing_) return;
  const bool ran = report.outcome == ConversionReport::Outcome::Completed ||
                   report.outcome == ConversionReport::Outcome::Stopped;
  if (ran)
    prompts_.ShowPreview(this, summary, rows);
  else if (!summary.isEmpty())
    prompts_.Warn(this, summary);
}

void TfrmExcel2sivaro::OfferRejectReport(const ConversionReport& report) {
  // Only a row or value the office gave: an exported sheet's empty first row is no loss.
  if (!LeftOutWhatWasGiven(report, session_.Grid()) || !prompts_.Ask(this, msg::kOfferRejectReport))
    return;
  const std::string path = prompts_.ChooseReportPath(this);
  if (path.empty()) return;
  std::string error;
  if (!WriteRejectReport(report, path, &error)) {
    prompts_.Warn(this,
                  QString::fromStdString(FormatText(msg::kRejectReportFailed, error.c_str())));
  }
}

void TfrmExcel2sivaro::bcmdUndoClick() {
  if (converting_ || reading_) return;
  const std::optional<UndoPlan> plan = session_.FindUndo(*front_);
  if (!plan) return;
  if (!prompts_.Ask(this, QString::fromStdString(UndoQuestion(*plan)))) {
    session_.Disconnect();
    return;
  }
  undoButtons_ = {bcmdRead->isEnabled(), bcmdWrite->isEnabled(), bcmdClose->isEnabled()};
  SetButtons(false, false, false);
  converting_ = true;
  // One transaction on the job thread: the window keeps painting, a close waits for it.
  jobs_->Post([this, asked = *plan] {
    const UndoOutcome outcome = session_.Undo(
        [this](int done, int total) {
          QMetaObject::invokeMethod(
              this, [this, done, total] { ShowProgress(done, total); }, Qt::QueuedConnection);
        },
        &asked);
    QMetaObject::invokeMethod(
        this, [this, outcome] { FinishUndo(outcome); }, Qt::QueuedConnection);
  });
}

void TfrmExcel2sivaro::FinishUndo(const UndoOutcome& outcome) {
  converting_ = false;
  if (closing_) return;
  SetButtons(undoButtons_[0], undoButtons_[1], undoButtons_[2]);
  switch (outcome.kind) {
    case UndoOutcome::Kind::Undone:
      prompts_.Inform(this, QString::fromStdString(UndoResultMessage(outcome.result)));
      break;
    case UndoOutcome::Kind::Nothing:
      prompts_.Inform(this, msg::kUndoNothing);
      break;
    case UndoOutcome::Kind::Failed:
      prompts_.Warn(this,
                    QString(outcome.importRunning ? msg::kUndoWhileImporting : msg::kUndoFailed) +
                        "\n" + QString::fromStdString(outcome.error));
      break;
  }
  emit undoFinished();
}
