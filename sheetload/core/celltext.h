#pragma once
// How a cell's value becomes the text the importer holds. Cells are read from their value, never
// from their displayed format: a phone typed as a number gives "1012345678" whatever format
// shows it as "010-1234-5678", and 50% gives "0.5". Only dates look at the format, because a
// date is stored as a plain day number that only its format marks as a date.
//
// Choices where the value alone does not say what to write (documented for the users):
//   date format            "yyyy-mm-dd"             (the time of day, if any, is not written)
//   date-and-time format   "yyyy-mm-dd hh:nn:ss"    (the database's own time form, 24 hours)
//   time-only format       "hh:nn:ss"
//   boolean                "TRUE" / "FALSE"
//   error                  the error as the spreadsheet shows it ("#DIV/0!", "#N/A", ...)

#include <cstddef>
#include <string>
#include <string_view>

enum class DateKind : unsigned char { None, Date, DateTime, Time };

// Which kind of date a built-in number format id is (the ids every spreadsheet file shares,
// East Asian ones included); None for a number format or an id that is not built in.
[[nodiscard]] DateKind BuiltinFormatDateKind(std::size_t id);

// Which kind of date a number format code is: date letters (y, d, m) and time letters (h, s)
// outside quoted text, escapes and colour or locale brackets. A lone "m" is a month.
[[nodiscard]] DateKind FormatCodeDateKind(std::string_view code);

// An integral value without decimals ("1012345678"), anything else in its shortest form that
// reads back as the same number ("0.5", "3.14", "1e+20").
[[nodiscard]] std::string NumberText(double value);

// A day number of the 1900 date system (or the 1904 one) as text of the given kind; a day
// number no calendar holds (negative, past 9999) comes out as NumberText instead.
[[nodiscard]] std::string DateSerialText(double serial, DateKind kind, bool date1904);

// xlsx keeps characters XML cannot carry as "_xHHHH_" (a CR as "_x000D_"); "_x005F_" is the
// escaped underscore itself.
[[nodiscard]] std::string DecodeXlsxEscapes(std::string_view text);

// The text as the importer holds it: well-formed UTF-8 (a byte that starts no character becomes
// '?'; characters CP949 cannot carry stay, so that the grid shows the sheet as it is and the
// conversion can tell which values it changes), and, when its CP949 form is shorter than 2040
// bytes, every CR made a blank and trailing blanks and control characters removed, then every
// LF made a blank and trailing ones removed again. Longer texts keep their line breaks.
[[nodiscard]] std::string FinishCellText(std::string text);

// Makes '?' of every character of `text` that CP949 cannot carry (as the database would
// store it); false when there is none and `text` is unchanged.
bool MakeCp949Only(std::string& text);

// Bytes of the CP949 form of `utf8`, counting two for every character that is not ASCII.
[[nodiscard]] std::size_t Cp949Length(std::string_view utf8);
