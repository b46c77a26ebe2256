#include "text/decode.h"

#include <gtest/gtest.h>

namespace tavrix {
namespace {

std::string Decoded(std::string_view line) {
  std::string out;
  AppendDecoded(line, out);
  return out;
}

TEST(Decode, Utf8KeptElseCp437AndControlsLeftOut) {
  struct Case {
    std::string bytes;
    std::string text;
  } cases[] = {
      {"plain text", "plain text"},
      {"caf\xc3\xa9 \xe2\x94\x80", "caf\xc3\xa9 \xe2\x94\x80"},  // valid UTF-8 stays
      {"\xc9\xcd\xbb", "\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97"},  // CP437 box drawing
      {"caf\x82", "caf\xc3\xa9"},                                // CP437 e acute
      {"\xc3\xa9\x82", "\xe2\x94\x9c\xe2\x8c\x90\xc3\xa9"},      // a stray byte: all CP437
      {"a\tb", "a\tb"},
      {std::string("a\0b\x07\x1b[1m\x7f", 9), "ab[1m"},              // controls left out
      {"\xc2\x85x", "x"},                                            // a C1 control in UTF-8
      {"\xef\xbf\xbe!", "!"},                                        // a noncharacter
      {"\xc0\xaf", "\xe2\x94\x94\xc2\xbb"},                          // overlong: CP437
      {"\xed\xa0\x80", "\xcf\x86\xc3\xa1\xc3\x87"},                  // a surrogate: CP437
      {"\xf4\x90\x80\x80", "\xe2\x8c\xa0\xc3\x89\xc3\x87\xc3\x87"},  // past U+10FFFF
      {"\xff", "\xc2\xa0"},
  };
  for (const Case& c : cases) EXPECT_EQ(Decoded(c.bytes), c.text) << c.bytes;
}

TEST(Decode, IsUtf8OnLongLinesAndCodePoints) {
  const std::string ascii(100, 'a');
  EXPECT_TRUE(IsUtf8(ascii));
  EXPECT_TRUE(IsUtf8(ascii + "\xe2\x94\x80" + ascii));
  EXPECT_FALSE(IsUtf8(ascii + "\xe2\x94" + ascii));
  EXPECT_FALSE(IsUtf8(ascii + "\xe2"));
  EXPECT_EQ(CodePoints("a\xc3\xa9\xe2\x94\x80\xf0\x9f\x98\x80"), 4u);
}

// Texts read in blocks, their last bytes as the block that ends them: an odd byte at every place
// of texts of every length around the blocks' sizes, against reading byte by byte.
TEST(Decode, ThePlainPrefixAndUtf8AtEveryPlace) {
  const auto plain = [](char c) {
    return c >= 0x20 && c < 0x7F && c != '&' && c != '<' && c != '>' && c != '"';
  };
  for (std::size_t size = 0; size <= 40; ++size) {
    EXPECT_EQ(PlainPrefix(std::string(size, 'a')), size);
    for (std::size_t at = 0; at < size; ++at) {
      for (const char odd : {'&', '<', '>', '"', '\t', '\x7f', '\x80', '\xff', ' '}) {
        std::string text(size, 'x');
        text[at] = odd;
        EXPECT_EQ(PlainPrefix(text), plain(odd) ? size : at) << size << " " << at << " " << +odd;
      }
      // A UTF-8 character, whole or cut short, ending at every place.
      std::string text(size, 'x');
      text.replace(at, 1, "\xc3\xa9");
      EXPECT_TRUE(IsUtf8(text)) << size << " " << at;
      text.erase(at + 1, 1);
      EXPECT_FALSE(IsUtf8(text)) << size << " " << at;
    }
  }
}

}  // namespace
}  // namespace tavrix
