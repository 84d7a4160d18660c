#pragma once
// The conversion's options, asked for before each conversion. Closing it by its close box
// counts as not started. For "미리 보기" it says that nothing will be written.

#include <QDialog>

#include "sheetload/core/conversion.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QVBoxLayout;

class TfrmExcel2addr_start final : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmExcel2addr_start(QWidget* parent = nullptr, bool preview = false);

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

 private:
  void AddIntroduction(QVBoxLayout* layout, bool preview);
  void AddCheckBoxes(QVBoxLayout* layout);
  void AddLabelChoice(QVBoxLayout* layout);
  void AddTextOptions(QVBoxLayout* layout);
  void AddFieldLine(QVBoxLayout* layout, const char* before, QWidget* field, const char* after);
  void AddStartPosition(QVBoxLayout* layout);
  void AddButtons(QVBoxLayout* layout, bool preview);
};
