/*
 * Builds the options dialog asked for before each conversion, as one vertical layout filled by
 * helper steps in a fixed top-to-bottom order: introduction, two check boxes, label-printing
 * choice, text fields, start position, buttons. Preview mode changes only the title, the
 * introduction and the start button's caption. The start button accepts and Cancel rejects.
 * Options() then reads every control into a ConversionOptions, and started is true only when the
 * dialog's result is Accepted.
 */
#include "sheetload/ui/frmexcel2addrstart.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "sheetload/core/importcommand.h"
#include "sheetload/ui/uifonts.h"

TfrmExcel2addr_start::TfrmExcel2addr_start(QWidget* parent, bool preview) : QDialog(parent) {
  setWindowTitle(preview ? "Ms-Excel 자료 변환 - 미리 보기" : "Ms-Excel 자료 변환");
  setFont(KoreanFont());
  // With the fixed-size layout below, the user cannot resize the dialog.
  setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
  auto* layout = new QVBoxLayout(this);
  AddIntroduction(layout, preview);
  AddCheckBoxes(layout);
  AddLabelChoice(layout);
  AddTextOptions(layout);
  AddStartPosition(layout);
  AddButtons(layout, preview);
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TfrmExcel2addr_start::AddIntroduction(QVBoxLayout* layout, bool preview) {
  // A preview gets one blue label saying that nothing is stored. A conversion gets three plain
  // lines, each as its own label.
  if (preview) {
    auto* plain = new QLabel(
        "미리 보기는 아무 자료도 저장하거나 삭제하지 않습니다.\n아래 옵션으로 변환하면 어떤 자료가 "
        "어떻게 "
        "저장될지 처음 몇 행과 건수로 보여 줍니다.",
        this);
    plain->setObjectName("labPreview");
    plain->setStyleSheet("color: blue;");
    layout->addWidget(plain);
  } else {
    for (const char* text :
         {"시작을 선택하시면 지금 열려 있는 ", "Excel파일의 내용을  데이타 파일에 추가합니다.",
          "Excel 자료를  추가하시겠습니까 ?."})
      layout->addWidget(new QLabel(text, this));
  }
  layout->addSpacing(6);
}

void TfrmExcel2addr_start::AddCheckBoxes(QVBoxLayout* layout) {
  cbAlldelete =
      new QCheckBox("기존에 입력되어 있던 모든 자료를 삭제한후 자료변환을 시작합니다.", this);
  cbAlldelete->setObjectName("cbAlldelete");
  cbAlldelete->setStyleSheet("color: red;");
  layout->addWidget(cbAlldelete);
  cbConcern = new QCheckBox("자료 변환 후 ( 관계1, 관계2 )를 자동으로 만듭니다.", this);
  cbConcern->setObjectName("cbConcern");
  layout->addWidget(cbConcern);
}

void TfrmExcel2addr_start::AddLabelChoice(QVBoxLayout* layout) {
  auto* labels = new QGroupBox("우편라벨 출력 옵션", this);
  auto* labelsLayout = new QVBoxLayout(labels);
  labelsLayout->addWidget(
      new QLabel("프린트->라벨출력 을 선택했을때 어떤 내용을 프린트 하나요 ?", labels));
  rbNo = new QRadioButton("출력하지 않음", labels);
  rbNo->setObjectName("rbNo");
  rbHome = new QRadioButton("주소란에 내용이 있을 경우 우편라벨 출력 함으로 설정", labels);
  rbHome->setObjectName("rbHome");
  // Neither is preset; once one is chosen they exclude each other.
  auto* labelGroup = new QButtonGroup(labels);
  labelGroup->addButton(rbNo);
  labelGroup->addButton(rbHome);
  labelsLayout->addWidget(rbNo);
  labelsLayout->addWidget(rbHome);
  layout->addWidget(labels);
}

void TfrmExcel2addr_start::AddTextOptions(QVBoxLayout* layout) {
  cbDdd = new QComboBox(this);
  cbDdd->setObjectName("cbDdd");
  // The list follows the order AreaCodes returns. Index 0 is chosen, so the first code is the
  // default, and an empty list leaves currentText empty, making defaultAreaCode empty.
  for (const std::string& code : AreaCodes()) cbDdd->addItem(QString::fromStdString(code));
  // Not editable, so only a listed code can reach defaultAreaCode.
  cbDdd->setEditable(false);
  cbDdd->setCurrentIndex(0);
  cbDdd->setMinimumWidth(70);
  AddFieldLine(layout, "전화번호에 지역번호가 들어 있지 않다면", cbDdd, "을 지역번호로 합니다.");

  edConcern = new QLineEdit(this);
  edConcern->setObjectName("edConcern");
  // Caps the group name at 40 characters.
  edConcern->setMaxLength(40);
  edConcern->setMinimumWidth(200);
  AddFieldLine(layout, "그룹명 :", edConcern, "(특정 그룹으로 넣을 경우)");

  edLinefeed = new QLineEdit(this);
  edLinefeed->setObjectName("edLinefeed");
  // The line-feed marker may be at most 4 characters.
  edLinefeed->setMaxLength(4);
  edLinefeed->setFixedWidth(60);
  AddFieldLine(layout, "메모란에 다음 문자가 있을 경우 줄 바꿈으로 처리합니다.", edLinefeed,
               nullptr);
}

// A line of the dialog that reads as a sentence: the words before the field, the field, the
// words after it (none when `after` is null), and the rest of the line left empty.
void TfrmExcel2addr_start::AddFieldLine(QVBoxLayout* layout, const char* before, QWidget* field,
                                        const char* after) {
  auto* line = new QHBoxLayout;
  line->addWidget(new QLabel(before, this));
  line->addWidget(field);
  // A null `after` leaves out the trailing label, as the line-feed line does.
  if (after) line->addWidget(new QLabel(after, this));
  line->addStretch();
  layout->addLayout(line);
}

void TfrmExcel2addr_start::AddStartPosition(QVBoxLayout* layout) {
  auto* position = new QGroupBox("시작 위치", this);
  auto* positionLayout = new QGridLayout(position);
  rbFromStart = new QRadioButton("처음 부터", position);
  rbFromStart->setObjectName("rbFromStart");
  rbFromCurrent = new QRadioButton("현재 위치 부터", position);
  rbFromCurrent->setObjectName("rbFromCurrent");
  // Both radio buttons share the group box as parent, so they exclude each other. With "처음 부터"
  // preset, startPosition defaults to 0.
  rbFromStart->setChecked(true);
  positionLayout->addWidget(rbFromStart, 0, 0);
  positionLayout->addWidget(rbFromCurrent, 0, 1);
  layout->addWidget(position);
}

void TfrmExcel2addr_start::AddButtons(QVBoxLayout* layout, bool preview) {
  bcmdStart = new QPushButton(preview ? "미리 보기" : "시작", this);
  bcmdStart->setObjectName("bcmdStart");
  bcmdCancel = new QPushButton("취소", this);
  bcmdCancel->setObjectName("bcmdCancel");
  // accept and reject both close the dialog. Only accept sets the Accepted result that Options
  // reads as started.
  connect(bcmdStart, &QPushButton::clicked, this, &QDialog::accept);
  connect(bcmdCancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(bcmdStart);
  buttons->addWidget(bcmdCancel);
  layout->addLayout(buttons);
}

ConversionOptions TfrmExcel2addr_start::Options() const {
  ConversionOptions o;
  // The close box ends the dialog as Rejected, so it counts as not started, the same as Cancel.
  o.started = result() == QDialog::Accepted;
  o.deleteAll = cbAlldelete->isChecked();
  o.buildConcern = cbConcern->isChecked();
  // 1 means from the grid's current row, 0 means from the beginning.
  o.startPosition = rbFromCurrent->isChecked() ? 1 : 0;
  o.defaultAreaCode = cbDdd->currentText().toStdString();
  o.groupName = edConcern->text().toStdString();
  o.lineFeedMarker = edLinefeed->text().toStdString();
  // True only for rbHome: no choice at all and rbNo both give false.
  o.labelFlag = rbHome->isChecked();
  return o;
}
