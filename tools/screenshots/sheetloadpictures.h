#pragma once
// Renders the importer's windows with realistic content into PNG files of `folder`
// (sheetload-main.png, -picker.png, -options.png, -connect-error.png), for the README and for
// looking at them. Needs a QApplication; works on any platform plugin (offscreen, xcb). Returns
// 0, or 1 with the reason on stderr.

#include <string>

int RenderSheetloadPictures(const std::string& folder);
