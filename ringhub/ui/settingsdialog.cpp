/*
 * Builds the settings dialog, loads the settings file into it each time it is shown, and writes
 * the edited copy back on "적용". The constructor builds the pages in tab order: base, LG U+,
 * database and board. FormShow fills the widgets from settings_ and routes the stored model
 * through rbNoneClick. rbNoneClick records selectedModel_ and decides which of the LG tab, serial
 * panel and KT panel show. bcmdSaveClick saves the database page, then takes the board page, then
 * copies every widget into settings_ and writes the file. The port search passes the listed port
 * names to a PortFinder run through runFinder_, and feeds the found port back through SelectPort.
 */
#include "ringhub/ui/settingsdialog.h"

#include <unistd.h>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "common/phone.h"
#include "ringhub/core/autostart.h"
#include "ringhub/core/ringhubserver.h"
#include "ringhub/sources/ktsource.h"
#include "ringhub/sources/portfinder.h"
#include "ringhub/sources/portnames.h"
#include "ringhub/ui/boardpage.h"
#include "ringhub/ui/databasepage.h"
#include "ringhub/ui/ktpanel.h"
#include "ringhub/ui/passwordedit.h"
#include "ringhub/ui/portfinderwindow.h"
#include "ringhub/ui/uitexts.h"

namespace {

// One row of the device table. tag is both the button-group id and the code stored as
// device_offset; name becomes the radio's object name; note and remark fill the second and third
// columns.
struct ModelRow {
  int tag;
  const char* name;
  const char* caption;
  const char* note;    // under "발신자표시"
  const char* remark;  // under "비고"
};

// Tags are model codes, not positions, so they skip numbers; rows appear in this order in the
// grid, one per row from grid row 1.
constexpr ModelRow kModels[] = {
    {0, "rbNone", uitext::kModelNone, "", ""},
    {1, "rbLg", uitext::kModelLg, "", ""},
    {3, "rbCtiwordl_readonly", uitext::kModelCtiWorldRead, uitext::kModelCtiWorldReadNote, ""},
    {4, "rbCtiwordl_readwrite", uitext::kModelCtiWorldReadWrite,
     uitext::kModelCtiWorldReadWriteNote, ""},
    {11, "rbSunpo_readwrite", uitext::kModelSunpoReadWrite, uitext::kModelSunpoReadWriteNote, ""},
    {12, "rbSunpo_read", uitext::kModelSunpoRead, "", ""},
    {14, "rbSpeed", uitext::kModelKt, "", uitext::kModelKtRemark},
};

// Runs after rbNoneClick in FormShow, so for the stored model this test, not rbNoneClick's switch,
// decides whether the seek button shows on opening.
bool IsSerialModel(int model) { return DeviceSourceOf(model) == DeviceSource::SerialBox; }

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Item texts are the decimal values, and SelectNumber later finds entries by that text, so the
// list's texts are the only values a stored number can match.
QComboBox* NumberList(std::initializer_list<int> values, QWidget* parent) {
  auto* list = new QComboBox(parent);
  for (int v : values) list->addItem(QString::number(v));
  list->setFixedWidth(60);
  return list;
}

// Column heading used by both the device grid and the LG line grid: centred, raised panel, 22
// pixels high.
QLabel* Header(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setAlignment(Qt::AlignCenter);
  label->setFrameStyle(QFrame::Panel | QFrame::Raised);
  label->setFixedHeight(22);
  return label;
}

}  // namespace

// The default finder runner calls exec(), so sbSeekportClick blocks until the finder window
// closes; SetFinderRunner can replace it.
TfrmCtiConfig_admin::TfrmCtiConfig_admin(RinghubServer& server, AutoStart& autoStart,
                                         ui::Prompts prompts, KtSource* kt, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      server_(server),
      autoStart_(autoStart),
      prompts_(std::move(prompts)),
      runFinder_([](TfrmGetPort_cti_cs& finder) { finder.exec(); }) {
  setObjectName("frmCtiConfig_admin");
  setWindowTitle(uitext::kSettingsTitle);
  setFont(ui::WindowFont());
  setModal(true);

  pcConfig_ = new QTabWidget(this);
  pcConfig_->setObjectName("pcConfig");
  pcConfig_->addTab(BuildBasePage(), uitext::kBaseTab);
  // ktPanel_ is created inside BuildBasePage (through BuildKtPanel), so the source can only be
  // handed over after that page is built.
  ktPanel_->SetSource(kt);
  // Tabs must be added in the order of the Page enum: rbNoneClick hides the LG tab by index
  // kLgPage, and bcmdSaveClick jumps to kDatabasePage by index.
  pcConfig_->addTab(BuildLgPage(), "LG U+");
  tsDatabase_ = new DatabasePage(server_.ProgramFolder(), server_.Removable());
  pcConfig_->addTab(tsDatabase_, uitext::kDatabaseTab);
  board_ = new BoardPage(server_, prompts_, pcConfig_);
  pcConfig_->addTab(board_, uitext::kBoardTab);

  // The local address is read once here; showing the dialog again does not refresh it.
  labLocalip_ = new QLabel(Q(server_.LocalAddress()), this);
  labLocalip_->setObjectName("labLocalip");
  labLocalip_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  labLocalip_->setMinimumWidth(130);
  labLocalip_->setContentsMargins(4, 0, 4, 0);
  auto* save = new QPushButton(uitext::kApply, this);
  save->setObjectName("bcmdSave");
  auto* cancel = new QPushButton(uitext::kCancel, this);
  cancel->setObjectName("bcmdCancel");
  for (QPushButton* b : {save, cancel}) b->setFixedSize(84, 28);
  // With auto-default off, Return in a field does not click 적용 or 취소; eventFilter turns Return in
  // the LG fields into a focus move instead.
  save->setAutoDefault(false);
  cancel->setAutoDefault(false);
  connect(save, &QPushButton::clicked, this, &TfrmCtiConfig_admin::bcmdSaveClick);
  connect(cancel, &QPushButton::clicked, this, &TfrmCtiConfig_admin::bcmdCancelClick);

  auto* bottom = new QHBoxLayout;
  bottom->addWidget(new QLabel(uitext::kOwnIp, this));
  bottom->addWidget(labLocalip_);
  bottom->addStretch();
  bottom->addWidget(save);
  bottom->addWidget(cancel);

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(8, 8, 8, 8);
  root->addWidget(pcConfig_);
  root->addLayout(bottom);
  // Fixed at the size that holds either page, whichever of them shows.
  setFixedSize(sizeHint());
  // As the form was drawn, before any button applies its row.
  pnKt_->hide();
}

TfrmCtiConfig_admin::~TfrmCtiConfig_admin() = default;

QWidget* TfrmCtiConfig_admin::BuildBasePage() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(10, 10, 10, 10);
  layout->setSpacing(6);

  cbAutorun_ = new QCheckBox(uitext::kUseDevice, page);
  cbAutorun_->setObjectName("cbAutorun");
  layout->addWidget(cbAutorun_);

  auto* devices = new QGroupBox(uitext::kDevicesGroup, page);
  auto* grid = new QGridLayout(devices);
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(2);
  grid->addWidget(Header(uitext::kColumnModel, devices), 0, 0);
  grid->addWidget(Header(uitext::kColumnCallerId, devices), 0, 1);
  grid->addWidget(Header(uitext::kColumnRemark, devices), 0, 2);
  // Parented to the dialog and exclusive by default; ids are the model tags, and FormShow reaches
  // it again through any radio's group().
  auto* group = new QButtonGroup(this);
  int row = 1;
  for (const ModelRow& model : kModels) {
    auto* radio = new QRadioButton(model.caption, devices);
    radio->setObjectName(model.name);
    radio->setMinimumHeight(20);
    group->addButton(radio, model.tag);
    // Keyed by tag, so FormShow and ModelRadio can look up the button for a stored device_offset.
    modelRadios_[model.tag] = radio;
    grid->addWidget(radio, row, 0);
    grid->addWidget(new QLabel(model.note, devices), row, 1);
    grid->addWidget(new QLabel(model.remark, devices), row, 2);
    const int tag = model.tag;
    // The tag is copied into the lambda so each radio reports its own model code to rbNoneClick.
    connect(radio, &QRadioButton::clicked, this, [this, tag] { rbNoneClick(tag); });
    ++row;
  }
  grid->setColumnMinimumWidth(0, 190);
  grid->setColumnMinimumWidth(1, 130);
  grid->setColumnStretch(2, 1);
  layout->addWidget(devices);

  auto* startRow = new QHBoxLayout;
  // Seconds to wait after boot before connecting to the device; a stored value not in this list
  // leaves the list blank on FormShow.
  cbStarttime_ = NumberList({5, 10, 12, 15, 20, 25, 30}, page);
  cbStarttime_->setObjectName("cbStarttime");
  startRow->addWidget(new QLabel(uitext::kStartAfter, page));
  startRow->addWidget(cbStarttime_);
  startRow->addWidget(new QLabel(uitext::kStartAfterSeconds, page));
  startRow->addStretch();
  layout->addLayout(startRow);

  auto* boxes = new QHBoxLayout;
  cbAutostart_ = new QCheckBox(uitext::kAutostart, page);
  cbAutostart_->setObjectName("cbAutostart");
  cbSaveinfo_ = new QCheckBox(uitext::kSaveCallers, page);
  cbSaveinfo_->setObjectName("cbSaveinfo");
  labMemory_ = new QLabel(page);
  labMemory_->setObjectName("labMemory");
  labMemory_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  labMemory_->setContentsMargins(4, 0, 4, 0);
  boxes->addWidget(cbAutostart_);
  boxes->addSpacing(12);
  boxes->addWidget(cbSaveinfo_);
  boxes->addStretch();
  boxes->addWidget(labMemory_);
  layout->addLayout(boxes);

  // The serial box's panel and the KT panel share one place; at most one shows.
  auto* devicePlace = new QWidget(page);
  // Both panels go into cell 0,0 of one grid so they overlap; the minimum height is the taller of
  // the two, so switching models does not resize the page.
  auto* place = new QGridLayout(devicePlace);
  place->setContentsMargins(0, 0, 0, 0);
  pnSerial_ = BuildSerialPanel(devicePlace);
  pnKt_ = BuildKtPanel(devicePlace);
  place->addWidget(pnSerial_, 0, 0);
  place->addWidget(pnKt_, 0, 0);
  devicePlace->setMinimumHeight(
      std::max(pnSerial_->sizeHint().height(), pnKt_->sizeHint().height()));
  layout->addWidget(devicePlace);
  layout->addStretch();
  return page;
}

QWidget* TfrmCtiConfig_admin::BuildSerialPanel(QWidget* parent) {
  auto* panel = new QGroupBox("CTI WORLD", parent);
  panel->setObjectName("pnSerial");
  auto* layout = new QHBoxLayout(panel);
  combPort_ = new QComboBox(panel);
  combPort_->setObjectName("combPort");
  combPort_->setMinimumWidth(120);
  // A 28-character minimum keeps long entries such as a port name plus " - " and its description
  // readable.
  combPort_->setMinimumContentsLength(28);
  combPort_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  sbSeekport_ = new QPushButton(uitext::kSeekPort, panel);
  sbSeekport_->setObjectName("sbSeekport");
  sbSeekport_->setAutoDefault(false);
  connect(sbSeekport_, &QPushButton::clicked, this, &TfrmCtiConfig_admin::sbSeekportClick);
  layout->addWidget(new QLabel(uitext::kPort, panel));
  layout->addWidget(combPort_);
  layout->addWidget(sbSeekport_);
  layout->addSpacing(10);

  auto* gain = new QGroupBox("DTMF Gain", panel);
  auto* gainLayout = new QHBoxLayout(gain);
  cbGain_ = NumberList({5, 10, 20, 25, 30, 35, 40, 50, 60, 70, 80, 90}, gain);
  cbGain_->setObjectName("cbGain");
  gainLayout->addWidget(cbGain_);
  gainLayout->addWidget(new QLabel("80", gain));
  auto* flash = new QGroupBox("Flash Time", panel);
  auto* flashLayout = new QHBoxLayout(flash);
  cbFlashtime_ = NumberList({1, 2, 3, 4, 5, 6, 7, 8, 9}, flash);
  cbFlashtime_->setObjectName("cbFlashtime");
  flashLayout->addWidget(cbFlashtime_);
  flashLayout->addWidget(new QLabel("5", flash));
  layout->addWidget(gain);
  layout->addWidget(flash);
  layout->addStretch();
  // Keeping the size when hidden means the hidden panel still holds its space, so the other panel
  // in the shared cell does not shift when visibility changes.
  QSizePolicy keep = panel->sizePolicy();
  keep.setRetainSizeWhenHidden(true);
  panel->setSizePolicy(keep);
  return panel;
}

QWidget* TfrmCtiConfig_admin::BuildKtPanel(QWidget* parent) {
  auto* panel = new QGroupBox("KT", parent);
  panel->setObjectName("pnKt");
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(4, 4, 4, 4);
  ktPanel_ = new KtPanel(KtPanel::Form::Dialog, prompts_, panel);
  // The KT panel's login button is routed here so the typed account is stored with the server
  // before logging in.
  connect(ktPanel_, &KtPanel::loginRequested, this, &TfrmCtiConfig_admin::rsbLoginClick);
  layout->addWidget(ktPanel_);
  QSizePolicy keep = panel->sizePolicy();
  keep.setRetainSizeWhenHidden(true);
  panel->setSizePolicy(keep);
  return panel;
}

QWidget* TfrmCtiConfig_admin::BuildLgPage() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(10, 10, 10, 10);

  auto* ipRow = new QHBoxLayout;
  edLgip_ = new QLineEdit(page);
  edLgip_->setObjectName("edLgip");
  edLgip_->setMaxLength(40);
  edLgip_->setToolTip(uitext::kLgSwitchOnly);
  edLgip_->setPlaceholderText(uitext::kLgSwitchOnly);
  // Filtered so Return in this field moves to the next field instead of reaching the dialog.
  edLgip_->installEventFilter(this);
  ipRow->addWidget(new QLabel("DCS IP", page));
  ipRow->addWidget(edLgip_, 1);
  layout->addLayout(ipRow);

  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(6);
  grid->setVerticalSpacing(3);
  const char* headers[] = {uitext::kColumnUse, uitext::kColumnNumber, uitext::kColumnExtension,
                           uitext::kPassword, uitext::kColumnRemark};
  for (int c = 0; c < 5; ++c) grid->addWidget(Header(headers[c], page), 0, c);
  // Lines are numbered from 1, and grid row n holds line n under the header row 0; slot 0 of each
  // per-line array is never filled.
  for (int n = 1; n <= kLgLineCount; ++n) {
    cbTel_use_[n] = new QCheckBox(QString::number(n), page);
    cbTel_use_[n]->setObjectName(QString("cbTel_use%1").arg(n));
    edTel_no_[n] = new QLineEdit(page);
    edTel_no_[n]->setObjectName(QString("edTel_no%1").arg(n));
    edTel_no_[n]->setMaxLength(14);
    edTel_keyno_[n] = new QLineEdit(page);
    edTel_keyno_[n]->setObjectName(QString("edTel_keyno%1").arg(n));
    edTel_keyno_[n]->setMaxLength(14);
    edTel_pwd_[n] = new PasswordEdit(page);
    edTel_pwd_[n]->setObjectName(QString("edTel_pwd%1").arg(n));
    edTel_pwd_[n]->Edit()->setMaxLength(20);
    edTel_doc_[n] = new QLineEdit(page);
    edTel_doc_[n]->setObjectName(QString("edTel_doc%1").arg(n));
    edTel_doc_[n]->setMaxLength(20);
    // The password field is filtered through its inner edit, since that is the widget that
    // receives the keys and focus changes.
    for (QObject* edit : std::initializer_list<QObject*>{
             cbTel_use_[n], edTel_no_[n], edTel_keyno_[n], edTel_pwd_[n]->Edit(), edTel_doc_[n]})
      edit->installEventFilter(this);
    grid->addWidget(cbTel_use_[n], n, 0);
    grid->addWidget(edTel_no_[n], n, 1);
    grid->addWidget(edTel_keyno_[n], n, 2);
    grid->addWidget(edTel_pwd_[n], n, 3);
    grid->addWidget(edTel_doc_[n], n, 4);
  }
  grid->setColumnMinimumWidth(0, 44);
  grid->setColumnMinimumWidth(1, 120);
  grid->setColumnMinimumWidth(2, 70);
  grid->setColumnMinimumWidth(3, 140);
  grid->setColumnMinimumWidth(4, 150);
  layout->addLayout(grid);

  auto* regist = new QPushButton(uitext::kLgRegister, page);
  regist->setObjectName("sbLgRegist");
  regist->setAutoDefault(false);
  connect(regist, &QPushButton::clicked, this, &TfrmCtiConfig_admin::sbLgRegistClick);
  layout->addWidget(regist, 0, Qt::AlignRight);
  layout->addStretch();
  return page;
}

// Returns nullptr for a code without a row in kModels, which FormShow uses to leave every radio
// unchecked.
QRadioButton* TfrmCtiConfig_admin::ModelRadio(int tag) const {
  const auto it = modelRadios_.find(tag);
  return it == modelRadios_.end() ? nullptr : it->second;
}

// Only shows the program asks for, such as show() or exec(), reload the file; a show from the
// window system, such as restoring a minimised window, keeps what was typed.
void TfrmCtiConfig_admin::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!event->spontaneous()) FormShow();
}

// Every call rereads the file into settings_, so edits left in an earlier, cancelled session are
// discarded.
void TfrmCtiConfig_admin::FormShow() {
  LoadCtiSettings(settings_, server_.ProgramFolder());
  ktPanel_->SetAccount(Q(settings_.kt_id), Q(settings_.kt_pwd));
  edLgip_->setText(Q(settings_.lg_uplus_dcs_ip));
  for (int n = 1; n <= kLgLineCount; ++n) {
    const LgLineSettings& line = settings_.lines[n];
    cbTel_use_[n]->setChecked(line.lg_uplus_use != 0);
    edTel_no_[n]->setText(Q(line.lg_uplus_no));
    edTel_keyno_[n]->setText(Q(line.lg_uplus_keyno));
    edTel_pwd_[n]->setText(Q(line.lg_uplus_pwd));
    edTel_doc_[n]->setText(Q(line.lg_uplus_doc));
  }
  // The list must be filled before SelectPort, which searches the entries' data and appends an
  // entry when none matches.
  FillPortList();
  SelectPort(settings_.com_port);
  SelectNumber(cbStarttime_, settings_.start_time_sec);
  SelectNumber(cbGain_, settings_.dtmf_gain);
  SelectNumber(cbFlashtime_, settings_.reflash_time);

  selectedModel_ = settings_.device_offset;
  // An exclusive group keeps one button checked; a code without a button checks none.
  QButtonGroup* group = modelRadios_.begin()->second->group();
  group->setExclusive(false);
  for (auto& [tag, radio] : modelRadios_) radio->setChecked(false);
  group->setExclusive(true);
  if (QRadioButton* radio = ModelRadio(selectedModel_)) {
    radio->setChecked(true);
    // Applies the panel and tab visibility for the stored model; when the code has no radio,
    // selectedModel_ still holds it and the panels keep whatever state they had.
    rbNoneClick(selectedModel_);
  }
  sbSeekport_->setVisible(IsSerialModel(selectedModel_));
  labMemory_->setText(settings_.cti_is_memory == 1 ? "Memory" : "None Memory");
  tsDatabase_->Load();
  board_->Show(settings_);

  // Only the in-memory copy is changed; rbNoneClick(0) has already unticked the box, and this
  // keeps settings_ in step with it.
  if (settings_.device_offset == 0) settings_.autorun = 0;
  cbAutorun_->setChecked(settings_.autorun != 0);
  cbAutostart_->setChecked(settings_.is_autostart != 0);
  // Outside client-server mode the box is hidden and forced off, so 적용 writes csadmin2save as 0.
  if (server_.Address().clientserver_mode != 0) {
    cbSaveinfo_->show();
    cbSaveinfo_->setChecked(settings_.csadmin2save != 0);
  } else {
    settings_.csadmin2save = 0;
    cbSaveinfo_->setChecked(false);
    cbSaveinfo_->hide();
  }
}

// The system list is built on the first call and kept; a list set through SetSerialPorts takes
// precedence and must outlive the dialog.
const SerialPortList& TfrmCtiConfig_admin::SerialPorts() const {
  static const SystemSerialPorts system;
  return serialPorts_ ? *serialPorts_ : system;
}

void TfrmCtiConfig_admin::FillPortList() {
  // The entries' data is what com_port stores; the text adds what the device is.
  combPort_->clear();
  // A leading entry with empty text and data, so an empty com_port is matched by findData and
  // shown as no port.
  combPort_->addItem(QString(), QString());
  for (const SerialPortEntry& port : ListSerialPorts(SerialPorts(), ExtraPortsFromEnvironment())) {
    QString text = Q(port.name);
    if (!port.description.empty()) text += " - " + Q(port.description);
    combPort_->addItem(text, Q(port.name));
  }
}

// Example: a stored name the list does not offer is appended with the text PortChoice builds from
// the name, its resolved path and whether that path exists, and with the name itself as data, so
// 적용 writes the same name back.
void TfrmCtiConfig_admin::SelectPort(const std::string& name) {
  int index = combPort_->findData(Q(name));
  if (index < 0) {
    // A port this machine does not list (a box unplugged, a name from Windows) stays what it
    // is rather than being lost on "적용"; the text says which device it stands for.
    const std::string path = ResolvePortPath(name);
    // access with F_OK only tests that the path exists, not that it can be opened.
    const bool there = ::access(path.c_str(), F_OK) == 0;
    combPort_->addItem(uitext::PortChoice(Q(name), Q(path), there), Q(name));
    index = combPort_->count() - 1;
  }
  combPort_->setCurrentIndex(index);
}

// When findText finds nothing it returns -1, and index -1 leaves the list blank; 적용 then reads
// empty text, which toInt turns into 0.
void TfrmCtiConfig_admin::SelectText(QComboBox* list, const QString& text) {
  list->setCurrentIndex(list->findText(text));
}

void TfrmCtiConfig_admin::SelectNumber(QComboBox* list, int value) {
  SelectText(list, QString::number(value));
}

// The switch sets four flags. For example, tag 14 ticks autorun, hides the LG tab and the serial
// panel, and shows the KT panel. Tags 11 and 12 tick autorun and show none of the panels. Any code
// not listed returns after storing selectedModel_, with nothing changed on screen.
void TfrmCtiConfig_admin::rbNoneClick(int tag) {
  selectedModel_ = tag;
  bool autorun = true, lg = false, kt = false, serial = false;
  switch (tag) {
    case 0:
      autorun = false;
      break;
    case 1:
      lg = true;
      break;
    case 3:
    case 4:
    case 7:
      serial = true;
      break;
    case 11:
    case 12:
      break;
    case 14:
      kt = true;
      break;
    default:
      return;
  }
  cbAutorun_->setChecked(autorun);
  // Hidden by index, which relies on the LG page being the second tab added in the constructor.
  pcConfig_->setTabVisible(kLgPage, lg);
  pnKt_->setVisible(kt);
  pnSerial_->setVisible(serial);
  sbSeekport_->setVisible(serial);
}

// Every refusal returns before settings_ is written to the file, leaving the dialog open with what
// was typed.
void TfrmCtiConfig_admin::bcmdSaveClick() {
  if (cbAutorun_->isChecked() && selectedModel_ == 0) {
    prompts_.inform(this, uitext::kNoDeviceToSave);
    cbAutorun_->setChecked(false);
    return;
  }
  // The database page first: when its file cannot be written nothing is saved and the
  // dialog stays open with everything as typed.
  if (std::string error; !tsDatabase_->SaveIfChanged(&error)) {
    pcConfig_->setCurrentIndex(kDatabasePage);
    prompts_.inform(this, uitext::DatabaseNotSaved(Q(error)));
    return;
  }
  // settings_ is modified in place from here on; if the file write fails it keeps the typed
  // values, but the next FormShow rereads the file anyway.
  CtiSettings& s = settings_;
  if (std::string why; !board_->Take(s, &why)) {
    pcConfig_->setCurrentWidget(board_);
    prompts_.inform(this, Q(why));
    return;
  }
  // The item's data, not its text, is stored, so the description appended in FillPortList never
  // reaches com_port.
  s.com_port = combPort_->currentData().toString().toStdString();
  // A blank list gives empty text, which toInt turns into 0.
  s.dtmf_gain = cbGain_->currentText().toInt();
  s.reflash_time = cbFlashtime_->currentText().toInt();
  s.start_time_sec = cbStarttime_->currentText().toInt();
  s.autorun = cbAutorun_->isChecked() ? 1 : 0;
  s.csadmin2save = cbSaveinfo_->isChecked() ? 1 : 0;
  s.device_offset = selectedModel_;
  s.is_autostart = cbAutostart_->isChecked() ? 1 : 0;
  s.kt_id = ktPanel_->Id()->text().toStdString();
  s.kt_pwd = ktPanel_->Password()->text().toStdString();
  s.lg_uplus_dcs_ip = edLgip_->text().toStdString();
  for (int n = 1; n <= kLgLineCount; ++n) {
    LgLineSettings& line = s.lines[n];
    line.lg_uplus_use = cbTel_use_[n]->isChecked() ? 1 : 0;
    line.lg_uplus_no = edTel_no_[n]->text().toStdString();
    line.lg_uplus_keyno = edTel_keyno_[n]->text().toStdString();
    line.lg_uplus_pwd = edTel_pwd_[n]->text().toStdString();
    line.lg_uplus_doc = edTel_doc_[n]->text().toStdString();
  }
  std::string error;
  if (!SaveCtiSettings(s, server_.ProgramFolder(), &error)) {
    // The dialog stays open with everything as typed.
    prompts_.inform(this, uitext::SettingsFileNotSaved(Q(error)));
    return;
  }
  // The autostart entry is changed only after the settings file was written.
  autoStart_.SetAutoStart(cbAutostart_->isChecked());
  prompts_.inform(this, uitext::kApplied);
  accept();
}

void TfrmCtiConfig_admin::bcmdCancelClick() { reject(); }

void TfrmCtiConfig_admin::sbSeekportClick() {
  if (selectedModel_ == 0) {
    prompts_.inform(this, uitext::kNoDeviceToSeek);
    return;
  }
  // The server's port is released for every chosen model, including models that do not run the
  // finder below.
  server_.CloseDevicePort();
  // Only models 3 and 4 search for a port; other models stop after the port is released.
  if (selectedModel_ != 3 && selectedModel_ != 4) return;
  std::vector<std::string> names;
  for (const SerialPortEntry& port : ListSerialPorts(SerialPorts(), ExtraPortsFromEnvironment()))
    names.push_back(port.name);
  // The finder gets the same names FillPortList lists, plus a callback that releases the server's
  // port again.
  PortFinder finder(std::move(names), [this] { server_.CloseDevicePort(); });
  TfrmGetPort_cti_cs window(finder, this);
  finder.SetKnownModels(PortFinder::kBoxModels);
  runFinder_(window);
  // The found port is selected, or appended when the list does not offer it; nothing is saved
  // until 적용.
  if (finder.PortFound()) SelectPort(finder.FoundPort());
}

// The typed account is also copied into settings_, so a later 적용 writes the same values.
void TfrmCtiConfig_admin::rsbLoginClick() {
  settings_.kt_id = ktPanel_->Id()->text().toStdString();
  settings_.kt_pwd = ktPanel_->Password()->text().toStdString();
  // The server's settings take the typed account (KT logs in with them) and are saved.
  std::string error;
  // If saving fails, nothing logs in.
  if (!server_.SaveKtAccount(settings_.kt_id, settings_.kt_pwd, &error)) {
    prompts_.inform(this, uitext::SettingsFileNotSaved(Q(error)));
    return;
  }
  // With no KT source nothing logs in; the result of LoginKt is not checked here.
  if (KtSource* kt = ktPanel_->Source()) (void)kt->LoginKt();
}

void TfrmCtiConfig_admin::sbLgRegistClick() {
  // The address comes from the settings file; only a web address is handed to the desktop,
  // never a local file or program.
  const QUrl url(Q(settings_.lg_uplus_admin_url));
  // The address comes from settings_ as FormShow last loaded it, not from any field on the dialog.
  if (!url.isValid() || (url.scheme() != "https" && url.scheme() != "http")) {
    prompts_.inform(this, uitext::kBadLgSite);
    return;
  }
  QDesktopServices::openUrl(url);
}

// The edit's text is replaced with what ExtractPhoneNumber returns for it, so once the field loses
// focus it holds that function's output; at() rejects a line outside the array.
void TfrmCtiConfig_admin::edTel_no1Exit(int line) {
  QLineEdit* edit = edTel_no_.at(line);
  edit->setText(Q(ExtractPhoneNumber(edit->text().toStdString())));
}

// Return or Enter in any filtered widget moves focus to the next child and is consumed, so it
// never reaches the dialog. Losing focus on a line's number edit rewrites that number, and the
// event is still passed on to QDialog.
bool TfrmCtiConfig_admin::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      focusNextChild();
      return true;
    }
  } else if (event->type() == QEvent::FocusOut) {
    for (int n = 1; n <= kLgLineCount; ++n)
      if (watched == edTel_no_[n]) edTel_no1Exit(n);
  }
  return QDialog::eventFilter(watched, event);
}
