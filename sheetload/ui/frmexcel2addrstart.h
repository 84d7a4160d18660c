#pragma once
// The conversion's options, asked for before each conversion. Closing it by its close box
// counts as not started.

#include <QDialog>

#include "sheetload/core/conversion.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

class TfrmExcel2addr_start final : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmExcel2addr_start(QWidget* parent = nullptr);

  // The options as the controls stand; `started` is true only after "시작".
  [[nodiscard]] ConversionOptions Options() const;

  QCheckBox* cbAlldelete = nullptr;
  QCheckBox* cbConcern = nullptr;
  QRadioButton* rbNo = nullptr;
  QRadioButton* rbHome = nullptr;
  QComboBox* cbDdd = nullptr;
  QLineEdit* edConcern = nullptr;
  QLineEdit* edLinefeed = nullptr;
  QRadioButton* rbFromStart = nullptr;
  QRadioButton* rbFromCurrent = nullptr;
  QPushButton* bcmdStart = nullptr;
  QPushButton* bcmdCancel = nullptr;
};
