#pragma once
// What every ringhub window shares: the program's display name, the fonts, the server's
// colours as Qt colours, and the message boxes (replaceable, so tests can answer them).

#include <QColor>
#include <QFont>
#include <QString>
#include <functional>

#include "ringhub/core/servercontext.h"
#include "ringhub/ui/uitexts.h"

class QWidget;

namespace ui {

// The program's name as people see it: application title, tray hint, and the main window's
// caption "<" name ">".
inline const QString kDisplayName = QString::fromUtf8(uitext::kDisplayName);

// The windows' font: Gulim where the system has it, else a Korean font from Debian's packages
// (fonts-nanum), so Hangul never falls back to boxes. 12 pixels high, as the forms were drawn.
[[nodiscard]] QFont WindowFont();
// The memos' fixed-width font (GulimChe, else NanumGothicCoding).
[[nodiscard]] QFont MemoFont();

[[nodiscard]] QColor ToQColor(Rgb colour);
// Black or white, whichever reads better on `background`.
[[nodiscard]] QColor TextColourOn(Rgb background);

// Message boxes of user actions. The defaults show modal boxes; a test replaces them.
struct Prompts {
  // OK/Cancel question; true for OK.
  std::function<bool(QWidget* parent, const QString& caption, const QString& text)> confirm;
  // A message with an OK button.
  std::function<void(QWidget* parent, const QString& text)> inform;

  [[nodiscard]] static Prompts Standard();
};

}  // namespace ui

class KtSource;

namespace ui {

// The KT page's and the dialog's login state line.
[[nodiscard]] QString KtStateText(const KtSource* kt);

}  // namespace ui
