/*
 * Shows the field list as a read-only table with one selectable row at a time and lets the caller
 * read back the chosen entry after exec(). Rows follow fields.Entries() one to one and in order,
 * which is what lets Picked() turn the current row back into an entry. Selecting, or
 * double-clicking any cell, accepts; cancelling rejects.
 */
#include "sheetload/ui/frmseekaddrfieldinfo.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "sheetload/ui/uifonts.h"

TfrmSeekAddrFieldinfo::TfrmSeekAddrFieldinfo(const FieldList& fields, QWidget* parent)
    : QDialog(parent), fields_(fields) {
  setWindowTitle("Sivaro의 저장 위치 선택");
  setFont(KoreanFont());

  // The row count is set up front so setItem below fills rows that already exist.
  rxdgFieldinfo = new QTableWidget(static_cast<int>(fields.Entries().size()), 3, this);
  rxdgFieldinfo->setObjectName("rxdgFieldinfo");
  rxdgFieldinfo->setHorizontalHeaderLabels({"내용", "필드명", "SIZE"});
  rxdgFieldinfo->setSelectionBehavior(QAbstractItemView::SelectRows);
  rxdgFieldinfo->setSelectionMode(QAbstractItemView::SingleSelection);
  rxdgFieldinfo->setEditTriggers(QAbstractItemView::NoEditTriggers);
  rxdgFieldinfo->verticalHeader()->setVisible(false);
  rxdgFieldinfo->verticalHeader()->setDefaultSectionSize(21);
  rxdgFieldinfo->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  rxdgFieldinfo->setColumnWidth(0, 263);
  rxdgFieldinfo->setColumnWidth(1, 103);
  rxdgFieldinfo->setColumnWidth(2, 49);
  // Field names use a Latin font list with fallbacks, unlike the description column, which keeps
  // the dialog's Korean font.
  QFont tahoma = KoreanFont();
  tahoma.setFamilies({"Tahoma", "DejaVu Sans", "NanumGothic"});
  const QColor nameBackground(249, 239, 239);  // the suite's colour value 15724281
  for (int r = 0; r < static_cast<int>(fields.Entries().size()); ++r) {
    const FieldEntry& e = fields.Entries()[r];
    rxdgFieldinfo->setItem(r, 0, new QTableWidgetItem(QString::fromStdString(e.rmFdoc)));
    auto* name = new QTableWidgetItem(QString::fromStdString(e.rmFname));
    name->setFont(tahoma);
    name->setBackground(nameBackground);
    rxdgFieldinfo->setItem(r, 1, name);
    auto* size = new QTableWidgetItem(QString::number(e.rmFsize));
    size->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    rxdgFieldinfo->setItem(r, 2, size);
  }
  // Preselecting row 0 means "선택" pressed at once picks the first entry; with an empty list
  // nothing is current and Picked() returns null.
  if (rxdgFieldinfo->rowCount() > 0) rxdgFieldinfo->selectRow(0);

  bcmdSelect = new QPushButton("선택", this);
  bcmdSelect->setObjectName("bcmdSelect");
  bcmdCancel = new QPushButton("취소", this);
  bcmdCancel->setObjectName("bcmdCancel");
  connect(bcmdSelect, &QPushButton::clicked, this, &QDialog::accept);
  connect(bcmdCancel, &QPushButton::clicked, this, &QDialog::reject);
  // A double-click accepts straight away; Picked() then reads whichever row is current.
  connect(rxdgFieldinfo, &QTableWidget::cellDoubleClicked, this, [this](int, int) { accept(); });

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(bcmdSelect);
  buttons->addWidget(bcmdCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(rxdgFieldinfo);
  layout->addLayout(buttons);
  resize(263 + 103 + 49 + 60, 560);
}

// Returns null when no row is current (currentRow() is -1) or the row is out of range; otherwise a
// pointer into fields_, valid only while that list lives.
const FieldEntry* TfrmSeekAddrFieldinfo::Picked() const {
  const int row = rxdgFieldinfo->currentRow();
  if (row < 0 || row >= static_cast<int>(fields_.Entries().size())) return nullptr;
  return &fields_.Entries()[row];
}
