/*
 * Pulls tokens from a byte source through one buffer: Fill appends reads after dropping consumed
 * bytes, Ensure fills until a delimiter appears, and Next classifies the markup at pos_ and moves
 * past it. Name, Text and Attribute are views into that buffer, valid only until the next Next or
 * SkipElement, which may compact or reallocate it, so callers copy what they keep. Once failed_ is
 * set, Next returns Error on every call.
 */
#include "sheetload/core/xmlpull.h"

#include <charconv>
#include <cstring>

#include "common/text.h"

namespace {
constexpr std::size_t kChunk = 1 << 18;
// No single token of a workbook part comes near this; a longer one is a damaged or hostile file.
constexpr std::size_t kMaxToken = 64u << 20;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view LocalName(std::string_view name) {
  const std::size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}
}  // namespace

std::string DecodeXmlText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      // A line end written as it is reads as LF, whatever the writer's system (the XML rule);
      // only a CR written as a reference (&#13;) or as xlsx's _x000D_ stays a CR.
      if (i + 1 >= text.size() || text[i + 1] != '\n') out += '\n';
      continue;
    }
    if (text[i] != '&') {
      out += text[i];
      continue;
    }
    // An '&' with no later ';' is copied with the rest of the text as written; otherwise the
    // reference runs to the next ';', and an unknown name is kept as written, ';' included.
    const std::size_t semi = text.find(';', i);
    if (semi == std::string_view::npos) {
      out += text.substr(i);
      break;
    }
    const std::string_view ref = text.substr(i + 1, semi - i - 1);
    if (ref == "amp")
      out += '&';
    else if (ref == "lt")
      out += '<';
    else if (ref == "gt")
      out += '>';
    else if (ref == "quot")
      out += '"';
    else if (ref == "apos")
      out += '\'';
    else if (ref.size() > 1 && ref[0] == '#') {
      unsigned cp = 0;
      const bool hex = ref[1] == 'x' || ref[1] == 'X';
      const char* first = ref.data() + (hex ? 2 : 1);
      const auto result = std::from_chars(first, ref.data() + ref.size(), cp, hex ? 16 : 10);
      // A numeric reference that does not parse, is zero or lies past U+10FFFF becomes U+FFFD:
      // "&#x41;" gives 'A', while "&#x;" gives U+FFFD.
      if (result.ec != std::errc() || cp == 0 || cp > 0x10FFFF) cp = 0xFFFD;
      AppendUtf8(out, cp);
    } else {
      out += text.substr(i, semi - i + 1);
    }
    i = semi;
  }
  return out;
}

// eof_ is set, so Fill returns false at once and the source, left empty, is never called; the
// buffer is the whole document.
XmlPull::XmlPull(std::string_view text) : buffer_(text), eof_(true) {}

// True only when bytes were appended. Consumed bytes are erased first and pos_ becomes 0, which is
// why callers keep offsets from pos_. The size check then bounds only the unfinished token: one
// still open past 64 MiB fails the parse instead of growing the buffer.
bool XmlPull::Fill() {
  if (eof_ || failed_) return false;
  if (pos_ > 0) {
    buffer_.erase(0, pos_);
    pos_ = 0;
  }
  if (buffer_.size() > kMaxToken) {
    failed_ = true;
    return false;
  }
  const std::size_t old = buffer_.size();
  buffer_.resize(old + kChunk);
  const long long got = source_(buffer_.data() + old, kChunk);
  if (got < 0) {
    failed_ = true;
    buffer_.resize(old);
    return false;
  }
  buffer_.resize(old + static_cast<std::size_t>(got));
  if (got == 0) eof_ = true;
  return got > 0;
}

// Makes sure `until` occurs at or after pos_ + from; `found` is its offset from pos_.
bool XmlPull::Ensure(std::size_t from, std::string_view until, std::size_t* found) {
  for (;;) {
    const std::size_t at = buffer_.find(until, pos_ + from);
    if (at != std::string::npos) {
      *found = at - pos_;
      return true;
    }
    // The next search resumes until.size() - 1 bytes before the end, so a delimiter split across
    // two reads is still found without rescanning: for "-->" with 10 unconsumed bytes it resumes
    // at offset 8.
    from = buffer_.size() - pos_ >= until.size() ? buffer_.size() - pos_ - until.size() + 1 : 0;
    if (!Fill()) return false;
  }
}

XmlPull::Token XmlPull::Next() {
  for (;;) {
    if (failed_) return Token::Error;
    if (pos_ >= buffer_.size() && !Fill()) return failed_ ? Token::Error : Token::Done;
    if (buffer_[pos_] != '<') {
      std::size_t end = 0;
      if (!Ensure(0, "<", &end)) {
        if (failed_) return Token::Error;
        end = buffer_.size() - pos_;  // text at the very end of the document
      }
      text_ = std::string_view(buffer_).substr(pos_, end);
      pos_ += end;
      return Token::Text;
    }
    // Enough bytes to tell what kind of markup this is.
    while (buffer_.size() - pos_ < 9 && Fill()) {
    }
    const std::string_view head = std::string_view(buffer_).substr(pos_, 9);
    std::size_t end = 0;
    if (head.substr(0, 4) == "<!--") {
      if (!Ensure(4, "-->", &end)) return Token::Error;
      pos_ += end + 3;
      continue;
    }
    if (head.substr(0, 9) == "<![CDATA[") {
      if (!Ensure(9, "]]>", &end)) return Token::Error;
      // Ensure searched from after the 9-byte marker, so end - 9 is the length of the content
      // between the markers.
      text_ = std::string_view(buffer_).substr(pos_ + 9, end - 9);
      pos_ += end + 3;
      return Token::Text;  // raw: a CDATA text holds no references, and few writers use it
    }
    if (head.substr(0, 2) == "<!") return Token::Error;  // a document type: refused
    if (head.substr(0, 2) == "<?") {
      if (!Ensure(2, "?>", &end)) return Token::Error;
      pos_ += end + 2;
      continue;
    }
    // A tag ends at the first '>' outside quotes.
    std::size_t i = 1;
    char quote = 0;
    for (;;) {
      // i counts from pos_, so it survives the compaction in Fill; input that ends inside a tag is
      // an Error.
      if (pos_ + i >= buffer_.size()) {
        if (!Fill()) return Token::Error;
        continue;
      }
      const char c = buffer_[pos_ + i];
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '>') {
        break;
      }
      if (++i > kMaxToken) return Token::Error;
    }
    tag_ = std::string_view(buffer_).substr(pos_ + 1, i - 1);
    pos_ += i + 1;
    // From "<x:c r="A1"/>", tag_ is `x:c r="A1"`, SelfClosing is true and the name is "c". No End
    // token follows a self-closing element, so callers check SelfClosing before waiting for one.
    const bool closing = !tag_.empty() && tag_[0] == '/';
    if (closing) tag_.remove_prefix(1);
    selfClosing_ = !closing && !tag_.empty() && tag_.back() == '/';
    if (selfClosing_) tag_.remove_suffix(1);
    std::size_t nameEnd = 0;
    while (nameEnd < tag_.size() && !IsSpace(tag_[nameEnd])) ++nameEnd;
    name_ = LocalName(tag_.substr(0, nameEnd));
    return closing ? Token::End : Token::Start;
  }
}

// Returns the first attribute whose local name matches, so "id" finds r:id, giving the raw text
// between its quotes. An unquoted value ends the scan with false.
bool XmlPull::Attribute(std::string_view localName, std::string_view* rawValue) const {
  std::size_t i = 0;
  while (i < tag_.size() && !IsSpace(tag_[i])) ++i;  // the element's name
  while (i < tag_.size()) {
    while (i < tag_.size() && IsSpace(tag_[i])) ++i;
    const std::size_t nameStart = i;
    while (i < tag_.size() && tag_[i] != '=' && !IsSpace(tag_[i])) ++i;
    const std::string_view name = tag_.substr(nameStart, i - nameStart);
    while (i < tag_.size() && (IsSpace(tag_[i]) || tag_[i] == '=')) ++i;
    if (i >= tag_.size() || (tag_[i] != '"' && tag_[i] != '\'')) return false;
    const char quote = tag_[i];
    const std::size_t valueEnd = tag_.find(quote, i + 1);
    if (valueEnd == std::string_view::npos) return false;
    if (LocalName(name) == localName) {
      *rawValue = tag_.substr(i + 1, valueEnd - i - 1);
      return true;
    }
    i = valueEnd + 1;
  }
  return false;
}

// Call only right after a Start, since selfClosing_ describes the last tag read. Self-closing
// children leave the depth alone; Done or Error before the matching End gives false.
bool XmlPull::SkipElement() {
  if (selfClosing_) return true;
  int depth = 1;
  for (;;) {
    switch (Next()) {
      case Token::Start:
        if (!selfClosing_) ++depth;
        break;
      case Token::End:
        if (--depth == 0) return true;
        break;
      case Token::Text:
        break;
      default:
        return false;
    }
  }
}
