/*
 * Checks the byte-text helpers on literal inputs: 1-based search, upper-casing, clamped insertion
 * and the two escapes.
 */
#include "core/bytes.h"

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

TEST(Bytes, UpperAsciiChangesOnlyAtoZ) {
  EXPECT_EQ(UpperAscii("abz AZ \xe9\xff{}"), "ABZ AZ \xe9\xff{}");
}

// Indices of 1 and below all insert at offset 0, and 99 is cut to the line's length of 3, the same
// place as 4.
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

TEST(Bytes, EscapesGameTextForEachForm) {
  std::string out;
  EscapeForForum("^[HP=5]:&<", out);
  EXPECT_EQ(out, "^&l;HP=5&r;:&<");
  // The escape clears its output first, so nothing of the forum text remains.
  EscapeForHtml("a&b<c>[d]", out);
  EXPECT_EQ(out, "a&amp;b&lt;c&gt;[d]");
}

}  // namespace
}  // namespace tavrix
