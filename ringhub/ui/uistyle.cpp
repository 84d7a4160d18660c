/*
 * Builds the shared fonts, Qt colours and message-box hooks, plus the KT login-state text. Both
 * fonts try their families in the listed order at a fixed 12-pixel size.
 */
#include "ringhub/ui/uistyle.h"

#include <QMessageBox>
#include <QStringList>

#include "ringhub/sources/ktsource.h"

namespace ui {

namespace {

constexpr int kFontPixels = 12;

QFont FontOf(const QStringList& families) {
  QFont font;
  font.setFamilies(families);
  font.setPixelSize(kFontPixels);
  return font;
}

}  // namespace

QFont WindowFont() { return FontOf({"굴림", "Gulim", "NanumGothic", "NanumBarunGothic"}); }

QFont MemoFont() {
  QFont font = FontOf({"굴림체", "GulimChe", "NanumGothicCoding", "NanumGothic"});
  font.setStyleHint(QFont::TypeWriter);
  return font;
}

QColor ToQColor(Rgb colour) { return QColor(colour.r, colour.g, colour.b); }

QColor TextColourOn(Rgb background) {
  // Weights are in thousandths. For example, mid grey 128,128,128 gives 128, which is not above
  // 150, so white is used; yellow 255,255,0 gives 225, so black.
  const int luminance = (299 * background.r + 587 * background.g + 114 * background.b) / 1000;
  return luminance > 150 ? QColor(Qt::black) : QColor(Qt::white);
}

Prompts Prompts::Standard() {
  Prompts prompts;
  prompts.confirm = [](QWidget* parent, const QString& caption, const QString& text) {
    // Cancel is the default button, so only an explicit OK returns true.
    return QMessageBox::warning(parent, caption, text, QMessageBox::Ok | QMessageBox::Cancel,
                                QMessageBox::Cancel) == QMessageBox::Ok;
  };
  prompts.inform = [](QWidget* parent, const QString& text) {
    QMessageBox::information(parent, kDisplayName, text);
  };
  return prompts;
}

}  // namespace ui

namespace ui {

// The checks run in order: no source, then logged in here, then logged in elsewhere, else logged
// out.
QString KtStateText(const KtSource* kt) {
  if (!kt) return uitext::kKtUnavailable;
  if (kt->LoggedIn()) return uitext::kKtLoggedIn;
  if (kt->LoggedInElsewhere()) return uitext::kKtLoggedInElsewhere;
  return uitext::kKtLoggedOut;
}

}  // namespace ui
