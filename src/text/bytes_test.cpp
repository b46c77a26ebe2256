#include "text/bytes.h"

#include <gtest/gtest.h>

namespace tavrix {
namespace {

TEST(Bytes, PosIsOneBasedAndNeverFindsEmpty) {
  EXPECT_EQ(Pos("b", "abc"), 2u);
  EXPECT_EQ(Pos("x", "abc"), 0u);
  EXPECT_EQ(Pos("", "abc"), 0u);
  EXPECT_EQ(Pos("abc", "ab"), 0u);
  EXPECT_FALSE(Contains("abc", ""));
}

// The searches work 16 places at a time with a last block that overlaps the one before it, so
// every needle is put at every place of hays of every length around those blocks.
TEST(Bytes, SearchesFindWhatAPlainSearchFinds) {
  const std::string needles[] = {
      "d", "da", " damage!", "  x ", "aaa", "You are carrying", std::string("\0z", 2)};
  for (const std::string& needle : needles) {
    for (std::size_t length = 0; length <= 70; ++length) {
      for (std::size_t at = 0; at + needle.size() <= length; ++at) {
        std::string hay(length, 'a');
        hay.replace(at, needle.size(), needle);
        ASSERT_EQ(FindText(hay, needle), std::string_view(hay).find(needle))
            << "[" << needle << "] in [" << hay << "]";
      }
      const std::string none(length, 'b');
      ASSERT_EQ(FindText(none, needle), std::string_view::npos);
    }
  }
}

TEST(Bytes, UpperAsciiChangesOnlyAtoZ) {
  EXPECT_EQ(UpperAscii("abz AZ \xe9\xff{}"), "ABZ AZ \xe9\xff{}");
}

TEST(Bytes, InsertAtClampsTheIndex) {
  struct Case {
    long long index;
    const char* expected;
  } cases[] = {{-5, "Xabc"}, {0, "Xabc"}, {1, "Xabc"}, {2, "aXbc"}, {4, "abcX"}, {99, "abcX"}};
  for (const Case& c : cases) {
    std::string line = "abc";
    InsertAt(line, "X", c.index);
    EXPECT_EQ(line, c.expected) << c.index;
  }
}

TEST(Bytes, AppendVisibleEscapesWhatWouldBreakALineOrAColumn) {
  std::string out = "x";
  AppendVisible(out, std::string("a\tb\\c\r\nd\x1b[1m\x7f\0\xe9", 15));
  EXPECT_EQ(out, "xa\\tb\\\\c\\r\\nd\\033[1m\\177\\000\xe9");
}

}  // namespace
}  // namespace tavrix
