#pragma once
// Which code page a CSV file is written in, decided line by line with the whole file as
// evidence. Lists come as UTF-8 (newer programs, a byte order mark or not) or as CP949 (the
// Korean Windows code page, what older spreadsheets save), and now and then as a UTF-8 list
// with lines added by a program that writes CP949, or the other way round.
//
// Most lines can only be one of the two. Some can be both: about one in eleven of the common
// Hangul syllables has CP949 bytes that are also well-formed UTF-8 (황 is C8 B2, which UTF-8
// reads as a Latin letter), so a line holding only such syllables proves nothing by being
// valid UTF-8. Such a line is read the way that gives the more plausible text (Hangul
// syllables standing alone or Latin letters inside Latin words, not Latin letters with no
// Latin word around them or rare syllables between Latin letters), and where both readings
// are equally plausible, the way most lines of the file that are not in doubt are written.

#include <string>
#include <string_view>

// `bytes` (a whole file, byte order mark and all) as UTF-8 text without the mark. Bytes that
// fit neither code page become U+FFFD.
[[nodiscard]] std::string DecodeCsvText(std::string_view bytes);
