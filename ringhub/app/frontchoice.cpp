/*
 * Picks the front end: headless or messages to a running ringhub mean no window and no display
 * check.
 */
#include "ringhub/app/frontchoice.h"

#include "common/display.h"
#include "ringhub/app/cmdoptions.h"

FrontChoice ChooseFront(const CommandLine& commandLine) {
  FrontChoice choice;
  if (commandLine.headless || commandLine.close || commandLine.ring) return choice;
  const DisplayCheck display = CheckDisplay();
  choice.window = display.available;
  choice.noDisplay = !display.available;
  choice.whyNoDisplay = display.reason;
  return choice;
}
