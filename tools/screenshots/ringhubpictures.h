#pragma once
// The ringhub windows' pictures (tools/screenshots): renders every window to PNG files in DIR with
// realistic content (clients connected over real sockets, calls received, log lines, LG U+ lines
// set up), in a temporary program folder, without touching a running ringhub. For the README's
// picture command, which runs it under a virtual display.

#include <QString>

// Returns the exit code: 0 when every picture was written.
[[nodiscard]] int RenderRinghubPictures(const QString& dir);
