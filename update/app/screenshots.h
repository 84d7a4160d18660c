#pragma once
// update --screenshots DIR: every panel of the window with realistic content, one PNG each.

#include <QString>
#include <string>

[[nodiscard]] int RenderScreenshots(const QString& folder, const std::string& programFolder);
