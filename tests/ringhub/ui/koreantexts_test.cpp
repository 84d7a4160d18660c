// Qt's own texts in the windows of all three programs: message-box buttons and the file
// dialog read Korean once the programs load Qt's Korean catalogue.

#include <gtest/gtest.h>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>

#include "common/qttranslations.h"

namespace {

// The visible text of a button: its mnemonic marker taken out ("예(&Y)" reads "예(Y)").
QString Shown(const QAbstractButton* button) {
  return button ? button->text().remove(u'&') : QString("(none)");
}

TEST(KoreanQtTexts, MessageBoxButtonsAndFileDialogReadKorean) {
  QTranslator* translator = InstallKoreanQtTranslations(*qApp);
  ASSERT_NE(translator, nullptr) << "qtbase_ko.qm missing (qt6-translations-l10n)";

  QMessageBox box(QMessageBox::Question, "확인", "text",
                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Ok | QMessageBox::Cancel);
  const struct {
    QMessageBox::StandardButton button;
    const char* korean;
  } cases[] = {{QMessageBox::Yes, "예"},
               {QMessageBox::No, "아니요"},
               {QMessageBox::Ok, "확인"},
               {QMessageBox::Cancel, "취소"}};
  for (const auto& c : cases) {
    EXPECT_TRUE(Shown(box.button(c.button)).startsWith(QString::fromUtf8(c.korean)))
        << Shown(box.button(c.button)).toStdString();
  }

  QFileDialog dialog(nullptr);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  const auto buttons = dialog.findChildren<QPushButton*>();
  QStringList texts;
  for (const QPushButton* b : buttons) texts << Shown(b);
  EXPECT_TRUE(texts.contains("취소")) << texts.join(", ").toStdString();

  QCoreApplication::removeTranslator(translator);
  delete translator;
}

}  // namespace
