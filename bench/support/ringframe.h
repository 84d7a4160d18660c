#pragma once
// The box's frame for the i-th incoming call of a benchmark: STX, line 1, 'I', an 18-byte
// number field (a Seoul number that differs from call to call), ETX.

#include <cstdio>
#include <string>

[[nodiscard]] inline std::string RingFrame(int i) {
  char number[19];
  std::snprintf(number, sizeof number, "%-18s",
                ("0210" + std::to_string(100000 + i % 900000)).c_str());
  return std::string(
             "\x02"
             "1I") +
         number + "\x03";
}
