/*
 * Builds the dialog shown after a dry run: a fixed notice that nothing was saved or deleted, the
 * summary text, and a read-only table of the preview rows beside it. The constructor creates the
 * widgets, fills the table through FillRows before any layout exists, then lays them out; the
 * close button only accepts, so exec() in the caller returns.
 */
#include "sheetload/ui/frmpreview.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "sheetload/ui/uifonts.h"

TfrmPreview::TfrmPreview(const QString& summary, const PreviewRows& rows, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle("미리 보기");
  setFont(KoreanFont());
  labNothingWritten =
      new QLabel("미리 보기입니다. 아무 자료도 저장하거나 삭제하지 않았습니다.", this);
  labNothingWritten->setObjectName("labNothingWritten");
  labNothingWritten->setStyleSheet("color: blue; font-weight: bold;");
  labSummary = new QLabel(summary, this);
  labSummary->setObjectName("labSummary");
  // Plain text keeps a summary that contains markup-like characters from being rendered as rich
  // text.
  labSummary->setTextFormat(Qt::PlainText);
  labSummary->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  sgRows = new QTableWidget(this);
  sgRows->setObjectName("sgRows");
  FillRows(rows);
  bcmdClose = new QPushButton("닫기", this);
  bcmdClose->setObjectName("bcmdClose");
  connect(bcmdClose, &QPushButton::clicked, this, &QDialog::accept);

  auto* side = new QHBoxLayout;
  side->addWidget(labSummary);
  // Stretch 1 gives the table all spare width while the summary keeps its natural width.
  side->addWidget(sgRows, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(bcmdClose);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(labNothingWritten);
  layout->addLayout(side, 1);
  layout->addLayout(buttons);
  resize(900, 480);
}

// Column 0 holds the sheet row number, then one column per field in order; fields {"a","b"} give
// headers "행", "a", "b" and three columns.
void TfrmPreview::FillRows(const PreviewRows& rows) {
  QStringList headers{"행"};
  for (const std::string& field : rows.fields) headers << QString::fromStdString(field);
  sgRows->setColumnCount(static_cast<int>(headers.size()));
  sgRows->setHorizontalHeaderLabels(headers);
  sgRows->setRowCount(static_cast<int>(rows.rows.size()));
  sgRows->verticalHeader()->hide();
  sgRows->setEditTriggers(QAbstractItemView::NoEditTriggers);
  for (int r = 0; r < static_cast<int>(rows.rows.size()); ++r) {
    const PreviewRows::Row& row = rows.rows[static_cast<std::size_t>(r)];
    auto* number = new QTableWidgetItem(QString::number(row.sheetRow));
    number->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    sgRows->setItem(r, 0, number);
    // Values fill columns 1 onward in the order of rows.fields; a row with fewer values leaves its
    // last cells empty.
    for (int c = 0; c < static_cast<int>(row.values.size()); ++c)
      sgRows->setItem(
          r, c + 1,
          new QTableWidgetItem(QString::fromStdString(row.values[static_cast<std::size_t>(c)])));
  }
  // Sized after filling so the widths reflect the texts just set.
  sgRows->resizeColumnsToContents();
}
