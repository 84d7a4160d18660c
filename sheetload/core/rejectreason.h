#pragma once
// Why a value or a row did not go in as the sheet had it, in two languages: English for the
// command line's summary lines (which scripts read), Korean for the reject report an office
// opens in its spreadsheet.

#include <string>

struct RejectReason {
  std::string english;
  std::string korean;

  [[nodiscard]] bool empty() const { return english.empty(); }
};

namespace reject {

[[nodiscard]] RejectReason NoName();
[[nodiscard]] RejectReason NotAColumn();
[[nodiscard]] RejectReason NotANumber();
[[nodiscard]] RejectReason NotAWholeNumber();
[[nodiscard]] RejectReason OutOfRange();
[[nodiscard]] RejectReason NotADate();
// A text of `size` bytes for a column of `length`.
[[nodiscard]] RejectReason TooLong(std::size_t size, int length);
// A text cut from `size` to `length` bytes (written cut).
[[nodiscard]] RejectReason Cut(std::size_t size, int length);
// Characters the database's code page cannot hold, written as '?'.
[[nodiscard]] RejectReason Changed();
// The row the import stopped at, with the database's words.
[[nodiscard]] RejectReason RowNotWritten(const std::string& error);

}  // namespace reject
