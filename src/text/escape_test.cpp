#include "text/escape.h"

#include <gtest/gtest.h>

#include <string>

namespace tavrix {
namespace {

TEST(Escape, EscapesGameTextForEachForm) {
  std::string out;
  Escape("^[HP=5]:&<", TEscaping::Forum, out);
  EXPECT_EQ(out, "^&l;HP=5&r;:&<");
  // The same out again: what the last line left in it is gone.
  Escape("a&b<c>[d]", TEscaping::Html, out);
  EXPECT_EQ(out, "a&amp;b&lt;c&gt;[d]");
}

// Each special byte of a form at every place of lines of every length up to 70: the line is
// unsafe in that form only.
TEST(Escape, IsSafeSeesEverySpecialByteAnywhere) {
  struct Special {
    char byte;
    bool html, forum;  // whether a line holding it is still safe in each form
  } specials[] = {
      {'&', false, true}, {'<', false, true}, {'>', false, true},
      {'[', true, false}, {']', true, false},
  };
  for (std::size_t length = 0; length <= 70; ++length) {
    const std::string plain(length, 'a');
    EXPECT_TRUE(IsSafe(plain, TEscaping::Html)) << length;
    EXPECT_TRUE(IsSafe(plain, TEscaping::Forum)) << length;
    for (std::size_t at = 0; at < length; ++at) {
      for (const Special& s : specials) {
        std::string line = plain;
        line[at] = s.byte;
        ASSERT_EQ(IsSafe(line, TEscaping::Html), s.html) << line;
        ASSERT_EQ(IsSafe(line, TEscaping::Forum), s.forum) << line;
      }
    }
  }
}

}  // namespace
}  // namespace tavrix
