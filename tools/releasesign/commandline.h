#pragma once
// releasesign's commands under the suite's command-line rules (common/commandline.h). Options
// may stand anywhere after the command; "--" ends them, so a key file named "-h" is given as
// "-- -h" (or "./-h").

#include "common/commandline.h"

[[nodiscard]] const cli::Parser& SignParser();
