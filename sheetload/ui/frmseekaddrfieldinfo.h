#pragma once
// The field picker: the list of ADDR fields (description, field name, size), the no-target
// entry first. "선택" or a double-click on a row picks; "취소" or the window's close box does
// not.

#include <QDialog>

#include "sheetload/core/fieldmapping.h"

class QPushButton;
class QTableWidget;

class TfrmSeekAddrFieldinfo final : public QDialog {
  Q_OBJECT

 public:
  TfrmSeekAddrFieldinfo(const FieldList& fields, QWidget* parent = nullptr);

  // The entry of the current row after the dialog was accepted.
  [[nodiscard]] const FieldEntry* Picked() const;

  QTableWidget* rxdgFieldinfo = nullptr;
  QPushButton* bcmdSelect = nullptr;
  QPushButton* bcmdCancel = nullptr;

 private:
  const FieldList& fields_;
};
