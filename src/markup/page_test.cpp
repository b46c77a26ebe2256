#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "markup/pagetext.h"
#include "text/decode.h"
#include "text/escape.h"

namespace tavrix {
namespace {

// A capture line cut where the colourizer might cut its working line, and the page's text of
// each piece.
TEST(PageText, PiecesOfTheWorkingLineMapBackToTheLine) {
  struct TCase {
    std::string raw;
    std::vector<std::size_t> cuts;  // offsets in the working line
    std::vector<std::string> pieces;
  };
  const TCase cases[] = {
      // Nothing escaped: the offsets are the line's own.
      {"Korrin (Warrior) - Frontrank", {7, 17}, {"Korrin ", "(Warrior) ", "- Frontrank"}},
      // Offsets past escaped bytes move back by what the entities added.
      {"a&b<c>d", {5, 10}, {"a&amp;", "b&lt;", "c&gt;d"}},
      // A cut inside an entity ("&am|p;"): the byte goes whole to the piece where it starts.
      {"Bob &(Gypsy)", {7, 9}, {"Bob &amp;", "", "(Gypsy)"}},
      // A cut inside a UTF-8 character: the character stays whole, in the first piece.
      {"Hp \xc3\xa9 - Backrank", {4, 5}, {"Hp \xc3\xa9", "", " - Backrank"}},
      // The same in an escaped line: the pieces after it still start where they do.
      {"\xc3\xa9<x", {1, 6}, {"\xc3\xa9", "&lt;", "x"}},
      // Not UTF-8: every byte a CP437 character, cut anywhere.
      {"\xc9\xcd\xbb box", {1, 2}, {"\xe2\x95\x94", "\xe2\x95\x90", "\xe2\x95\x97 box"}},
      // Quotes escaped, controls left out, TAB kept.
      {"say \"hi\"\x07\tnow\x1b[0m", {}, {"say &quot;hi&quot;\tnow[0m"}},
  };
  for (const TCase& c : cases) {
    std::string work;
    Escape(c.raw, TEscaping::Html, work);
    const bool utf8 = IsUtf8(c.raw);
    TRawCursor cursor(c.raw, work, utf8);
    std::vector<std::string> pieces;
    std::size_t from = cursor.RawAt(0);
    std::vector<std::size_t> ends = c.cuts;
    ends.push_back(work.size());
    for (std::size_t end : ends) {
      const std::size_t to = cursor.RawAt(end);
      std::string text;
      AppendPageText(std::string_view(c.raw).substr(from, to - from), utf8, text);
      pieces.push_back(text);
      from = to;
    }
    EXPECT_EQ(pieces, c.pieces) << c.raw;
  }
}

}  // namespace
}  // namespace tavrix
