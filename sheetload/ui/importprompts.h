#pragma once
// Every question and message the main window puts to the user, behind one interface so that
// window tests answer them without modal loops. DialogPrompts is the real one.

#include <QString>
#include <optional>
#include <string>

#include "sheetload/core/conversion.h"
#include "sheetload/core/fieldmapping.h"
#include "sheetload/core/previewrows.h"

class QWidget;

class ImportPrompts {
 public:
  virtual ~ImportPrompts() = default;
  // The workbook to read; empty when cancelled.
  virtual std::string ChooseWorkbook(QWidget* parent) = 0;
  // Yes/No with the caption "확인"; true for Yes.
  virtual bool Ask(QWidget* parent, const QString& text) = 0;
  virtual void Inform(QWidget* parent, const QString& text) = 0;
  virtual void Warn(QWidget* parent, const QString& text) = 0;
  // The picker; nullopt when nothing was picked.
  virtual std::optional<FieldEntry> PickField(QWidget* parent, const FieldList& fields) = 0;
  // The options dialog; `started` false when cancelled. `preview` for "미리 보기".
  virtual ConversionOptions AskOptions(QWidget* parent, bool preview) = 0;
  // A preview's result: its messages and the first rows as they would be stored.
  virtual void ShowPreview(QWidget* parent, const QString& summary, const PreviewRows& rows) = 0;
  virtual void ShowConnectError(QWidget* parent) = 0;
  // Where to save the reject report (a CSV); empty when cancelled.
  virtual std::string ChooseReportPath(QWidget* parent) = 0;
};

class RemovableDriveCheck;

class DialogPrompts final : public ImportPrompts {
 public:
  // `programFolder` and `removable` let the connection-error window set the database up;
  // without them it only advises.
  DialogPrompts() = default;
  DialogPrompts(std::string programFolder, const RemovableDriveCheck& removable)
      : programFolder_(std::move(programFolder)), removable_(&removable) {}

  // The open dialog's filters.
  static const QString kWorkbookFilter;

  std::string ChooseWorkbook(QWidget* parent) override;
  bool Ask(QWidget* parent, const QString& text) override;
  void Inform(QWidget* parent, const QString& text) override;
  void Warn(QWidget* parent, const QString& text) override;
  std::optional<FieldEntry> PickField(QWidget* parent, const FieldList& fields) override;
  ConversionOptions AskOptions(QWidget* parent, bool preview) override;
  void ShowPreview(QWidget* parent, const QString& summary, const PreviewRows& rows) override;
  void ShowConnectError(QWidget* parent) override;
  std::string ChooseReportPath(QWidget* parent) override;

 private:
  std::string programFolder_;
  const RemovableDriveCheck* removable_ = nullptr;
};
