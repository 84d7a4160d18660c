/*
 * Returns a font listing Korean families in order of preference, at the given pixel size.
 */
#include "sheetload/ui/uifonts.h"

#include <QStringList>

QFont KoreanFont(int pixelSize) {
  QFont font;
  font.setFamilies(
      {"맑은 고딕", "Malgun Gothic", "NanumGothic", "NanumBarunGothic", "Noto Sans CJK KR"});
  font.setPixelSize(pixelSize);
  return font;
}
