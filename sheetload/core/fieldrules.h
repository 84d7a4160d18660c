#pragma once
// The per-field rules of the conversion into the customer table. Texts are UTF-8 here; every
// length and limit counts the bytes of the text's CP949 form, as the suite's database holds it
// (a Korean character takes two bytes, an ASCII character one).

#include <QDate>
#include <optional>
#include <string>
#include <string_view>

// Bytes of the CP949 form of `utf8`. Every non-ASCII character the grid holds is one CP949 can
// carry, and all of those take two bytes.
[[nodiscard]] std::size_t Cp949Size(std::string_view utf8);

// A date text as "yyyy-mm-dd", or "" when it is no date. Every character that is not a digit
// separates numbers: three numbers are year, month and day (a two-digit year falls within the
// 50 years before `today`'s year and the 49 after); two numbers are month and day of `today`'s
// year; eight digits in one piece are yyyymmdd; a date followed by a time (the first number
// has four digits) keeps the date. At most the first 127 characters are looked at.
[[nodiscard]] std::string NormalizeDate(std::string_view text, const QDate& today);

// The number `text` holds when it holds a number and nothing else: blanks at either end, an
// optional sign, digits (in groups of three between commas, "1,500", or not grouped), an
// optional decimal point with digits, an optional exponent ("1.5E+08", as spreadsheets write
// large numbers). Returned as plain decimal text: no grouping, no leading zeros, no trailing
// zeros after the point, no point when nothing follows it ("3.0" gives "3"). Empty gives "0",
// as an empty cell counts. nullopt when anything else is in the text ("35,000만원", "약 2억",
// "3억 5천", "12층"), the grouping is not in threes ("1,50": a decimal comma or a slip) or the
// number is past what a double holds.
[[nodiscard]] std::optional<std::string> NumberFromText(std::string_view text);

// A number text of NumberFromText that has a fractional part.
[[nodiscard]] bool HasFraction(std::string_view number);

// `text` cut to at most `n` bytes without splitting a character, then trimmed at both ends.
[[nodiscard]] std::string CutToBytes(std::string_view text, std::size_t n);

// ADDR1 longer than `limit` bytes: the part after its last blank within the first `limit`
// bytes moves in front of ADDR2 ("%s %s", or alone when ADDR2 is empty). Without such a blank
// ADDR1 is cut at `limit` bytes (never inside a character) and the rest moves the same way.
void SplitAddress(std::string& addr1, std::string& addr2, std::size_t limit);

// ADDR2 ends before its last blank within the first `limit` bytes; unchanged without one.
void CutAtWord(std::string& addr2, std::size_t limit);

// A postal code of exactly six bytes as "abc-def"; anything else unchanged.
[[nodiscard]] std::string FormatZip(std::string_view value);
// A resident number of exactly thirteen bytes as six, "-", seven; anything else unchanged.
[[nodiscard]] std::string FormatJumin(std::string_view value);

// A phone cell that a spreadsheet held as a number has lost its leading zero (010-1234-5678
// became 1012345678). Nine or ten digits that do not start with "0" can be neither a local
// number (at most eight digits) nor a whole one, so they get the zero back; anything else is
// returned as it is.
[[nodiscard]] std::string RestoreLeadingZero(std::string_view value);

// The importer's phone rule: RestoreLeadingZero, then the display form in `style` (3 mobile,
// 4 others) with `defaultAreaCode` for a number without prefix.
[[nodiscard]] std::string FormatSheetPhone(std::string_view value, int style,
                                           std::string_view defaultAreaCode);
