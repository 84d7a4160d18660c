#pragma once
// The display form of Korean telephone numbers: prefix, ")", exchange, "-", line number, as in
// 02)1234-5678 or 010)1234-5678. The customer table stores its phone columns in this form and
// the caller lookup searches with it, so every number from a device, a telecom control, a
// dialog or a spreadsheet is brought into it here.
//
// Texts are UTF-8. Positions and lengths ("the first n characters") count the bytes of the
// text's CP949 form, as the numbers arrive at the outside boundaries.

#include <string>
#include <string_view>

// How FormatPhoneParts splits the digits before the line number when they start with neither
// "01" nor "02" and are neither 4 or fewer nor exactly 8: into a three-digit prefix and the
// exchange after it, or into a four-digit exchange and the prefix before it.
enum class AreaCodeSplit {
  ByLength,       // a three-digit prefix when those digits are 6 or 7
  ByLeadingZero,  // a three-digit prefix when those digits start with "0" (an area code)
};

// The display form of `text`, or `text` unchanged when it does not look like a phone number.
// `style` 3 is for mobile numbers (starting "01"), any other value formats as style 4. Fields
// are right-aligned to minimum widths (prefix 3 or 4, exchange 4), so the result may start
// with blanks. `defaultPrefix` replaces a missing prefix.
[[nodiscard]] std::string FormatPhoneParts(std::string_view text, int style,
                                           std::string_view defaultPrefix, AreaCodeSplit split);

// Trims `text`, completes a missing leading zero when `flag` is 0, picks the style and
// formats (AreaCodeSplit::ByLength); the result is trimmed. An empty text gives
// "000)0000-0000".
[[nodiscard]] std::string FormatPhoneNumber(std::string_view text, int flag);

// The first phone number of a free text that may hold several numbers and remarks, formatted
// (AreaCodeSplit::ByLength, not trimmed).
[[nodiscard]] std::string ExtractPhoneNumber(std::string_view text);

// The decimal digits among the first `length` characters of `text` (all of it when `length`
// is 0 or less), at most 126 characters examined.
[[nodiscard]] std::string DigitsOnly(std::string_view text, int length);
