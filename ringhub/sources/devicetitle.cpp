/*
 * Forwards top-bar texts and records the colour last shown for the tray animation.
 */
#include "ringhub/sources/devicetitle.h"

void DeviceTitle::Show(std::string_view text, Rgb colour) {
  colour_ = colour;
  context_.ShowTitle(text, colour);
}

void DeviceTitle::ClearStatus() { context_.ShowStatusLine("", colours::kBlack); }
