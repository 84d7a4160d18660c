#pragma once
// The updater's pictures (tools/screenshots): every panel of the window with realistic content, one
// PNG each.

#include <QString>
#include <string>

[[nodiscard]] int RenderUpdatePictures(const QString& folder, const std::string& programFolder);
