#pragma once
// A small pull parser for the XML parts of a workbook, fed in pieces (a sheet can inflate to
// hundreds of megabytes; it is never held whole). It knows only what those parts use: start
// and end tags with attributes, text, CDATA, comments and processing instructions. A document
// type declaration is refused, so no entity expansion can blow a small part up. Names are
// given without their namespace prefix; texts and attribute values raw, to be decoded with
// DecodeXmlText where they are kept.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

class XmlPull final {
 public:
  // `read(buffer, size)` fills up to `size` bytes and returns how many; 0 at the end, -1 on error.
  using Source = std::function<long long(char*, std::size_t)>;
  enum class Token { Start, End, Text, Done, Error };

  explicit XmlPull(Source source) : source_(std::move(source)) {}
  // Over text already in memory.
  explicit XmlPull(std::string_view text);

  Token Next();

  // For Start and End: the local name. For Start: whether it closes itself ("<c/>"), and its
  // attributes. For Text: the raw text.
  [[nodiscard]] std::string_view Name() const { return name_; }
  [[nodiscard]] bool SelfClosing() const { return selfClosing_; }
  bool Attribute(std::string_view localName, std::string_view* rawValue) const;
  [[nodiscard]] std::string_view Text() const { return text_; }

  // Skips to the end of the element just started (nothing to do when it closed itself).
  [[nodiscard]] bool SkipElement();

 private:
  bool Fill();
  bool Ensure(std::size_t from, std::string_view until, std::size_t* found);

  Source source_;
  std::string buffer_;
  std::size_t pos_ = 0;
  bool eof_ = false;
  bool failed_ = false;
  std::string_view name_;
  std::string_view tag_;
  std::string_view text_;
  bool selfClosing_ = false;
};

// XML text with its entity and character references resolved and its line ends made LF.
[[nodiscard]] std::string DecodeXmlText(std::string_view text);
