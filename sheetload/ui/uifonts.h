#pragma once
// The fonts of the importer's windows: "맑은 고딕" where Windows has it, a Korean font of the
// system otherwise (Nanum on Debian), so Hangul never falls back to boxes.

#include <QFont>

[[nodiscard]] QFont KoreanFont(int pixelSize = 13);
