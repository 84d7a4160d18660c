#pragma once
// Reading call packets as a client PC sees them: framing check and a one-line summary.

#include <string>
#include <string_view>

// STX at 0, ETX at 542, NUL at 543 in a 544-byte record.
[[nodiscard]] bool IsFramed(std::string_view record);

// One line for a 544-byte record: letter, line character, time, number, display number,
// callee, trunk and, when present, the caller-side id. Texts are converted to UTF-8.
[[nodiscard]] std::string DescribePacket(std::string_view record);

// What is wrong with a misframed record, for the report.
[[nodiscard]] std::string DescribeFraming(std::string_view record);
