// The modern page: an HTML5 document with one class per kind of game message, an embedded
// stylesheet of the classes it uses, decoded text, every line a block with an anchor, the party
// display and the statistics screen as tables and the damage summary as a table with headers.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "markup/writer.h"

namespace tavrix {

std::unique_ptr<TMarkupWriter> MakePageWriter(const TWriterOptions& options, TTextOutput& out);

// Where the pieces of a working line come from in the capture line. The working line is the line
// HTML-escaped when it held "&", "<" or ">", else the line itself; the page decodes and escapes
// the line's own bytes, so each piece is mapped back. A raw byte belongs to the piece in which its
// escaped text starts, so an entity cut in two goes whole to the first part; in a UTF-8 line a
// piece never starts inside a character. Offsets asked for must not decrease.
class TRawCursor {
 public:
  TRawCursor(std::string_view raw, std::string_view work, bool utf8)
      : raw_(raw), escaped_(work.size() != raw.size()), utf8_(utf8) {}

  std::size_t RawAt(std::size_t work);

 private:
  std::string_view raw_;
  bool escaped_, utf8_;
  std::size_t r_ = 0, w_ = 0;
};

// Appends the decoded text of raw bytes (see AppendDecoded), escaped for HTML: "&", "<", ">"
// and '"'.
void AppendPageText(std::string_view raw, bool utf8, std::string& out);

}  // namespace tavrix
