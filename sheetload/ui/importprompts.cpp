/*
 * Implements each prompt with a standard Qt dialog or one of the importer's own windows, each run
 * modally, so every call returns only after the user answered. A cancel becomes an empty string,
 * nullopt or false, as the interface promises.
 */
#include "sheetload/ui/importprompts.h"

#include <QFileDialog>
#include <QMessageBox>

#include "sheetload/core/importmessages.h"
#include "sheetload/ui/frmdatabaseconnecterror.h"
#include "sheetload/ui/frmexcel2addrstart.h"
#include "sheetload/ui/frmpreview.h"
#include "sheetload/ui/frmseekaddrfieldinfo.h"

const QString DialogPrompts::kWorkbookFilter =
    QStringLiteral("스프레드시트 (*.xlsx *.xls *.ods *.csv);;모든 파일 (*)");

std::string DialogPrompts::ChooseWorkbook(QWidget* parent) {
  // Spreadsheets first; "모든 파일" still offers any file, since the reader decides by content.
  return QFileDialog::getOpenFileName(parent, QString(), QString(), kWorkbookFilter, nullptr,
                                      QFileDialog::ReadOnly)
      .toStdString();
}

bool DialogPrompts::Ask(QWidget* parent, const QString& text) {
  return QMessageBox::question(parent, msg::kConfirmCaption, text,
                               QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void DialogPrompts::Inform(QWidget* parent, const QString& text) {
  QMessageBox::information(parent, msg::kAppTitle, text);
}

void DialogPrompts::Warn(QWidget* parent, const QString& text) {
  QMessageBox::warning(parent, msg::kAppTitle, text);
}

// The entry is copied into the optional because the dialog, and its pointer, end when this
// function returns; a rejected dialog or no current row gives nullopt.
std::optional<FieldEntry> DialogPrompts::PickField(QWidget* parent, const FieldList& fields) {
  TfrmSeekAddrFieldinfo dialog(fields, parent);
  if (dialog.exec() != QDialog::Accepted || !dialog.Picked()) return std::nullopt;
  return *dialog.Picked();
}

// exec()'s result is not used; the returned options themselves say whether the user started.
ConversionOptions DialogPrompts::AskOptions(QWidget* parent, bool preview) {
  TfrmExcel2addr_start dialog(parent, preview);
  dialog.exec();
  return dialog.Options();
}

void DialogPrompts::ShowPreview(QWidget* parent, const QString& summary, const PreviewRows& rows) {
  TfrmPreview dialog(summary, rows, parent);
  dialog.exec();
}

void DialogPrompts::ShowConnectError(QWidget* parent) {
  // A default-constructed DialogPrompts passes an empty folder and a null check.
  TfrmDatabase_connect_error dialog(parent, programFolder_, removable_);
  dialog.exec();
}

// Suggests "제외목록.csv" as the file name; a cancelled dialog gives an empty path.
std::string DialogPrompts::ChooseReportPath(QWidget* parent) {
  return QFileDialog::getSaveFileName(parent, QString(), QStringLiteral("제외목록.csv"),
                                      QStringLiteral("CSV (*.csv)"))
      .toStdString();
}
