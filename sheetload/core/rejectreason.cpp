/*
 * Builds each reject reason as a pair of texts: a fixed English phrase and the matching Korean
 * message. Where a reason carries numbers or a database error, FormatText fills them into the
 * Korean message.
 */
#include "sheetload/core/rejectreason.h"

#include "common/text.h"
#include "sheetload/core/importmessages.h"

namespace reject {

RejectReason NoName() { return {"no NAME and no INAME", msg::kReasonNoName}; }
RejectReason NotAColumn() { return {"not a column of ADDR", msg::kReasonNotAColumn}; }
RejectReason NotANumber() { return {"not a number", msg::kReasonNotANumber}; }
RejectReason NotAWholeNumber() { return {"not a whole number", msg::kReasonNotAWholeNumber}; }
RejectReason OutOfRange() { return {"out of the column's range", msg::kReasonOutOfRange}; }
RejectReason NotADate() { return {"not a date", msg::kReasonNotADate}; }

// The size is narrowed to int for the Korean text only. TooLong(12, 10) gives "12 bytes, the
// column holds 10".
RejectReason TooLong(std::size_t size, int length) {
  return {std::to_string(size) + " bytes, the column holds " + std::to_string(length),
          FormatText(msg::kReasonTooLong, static_cast<int>(size), length)};
}

RejectReason Cut(std::size_t size, int length) {
  return {"cut from " + std::to_string(size) + " to " + std::to_string(length) + " bytes",
          FormatText(msg::kReasonCut, static_cast<int>(size), length)};
}

RejectReason Changed() {
  return {"characters the database cannot hold stored as '?'", msg::kReasonChanged};
}

// The database's text becomes the English reason unchanged. An empty error would make empty()
// report true.
RejectReason RowNotWritten(const std::string& error) {
  return {error, FormatText(msg::kReasonRowNotWritten, error.c_str())};
}

}  // namespace reject
