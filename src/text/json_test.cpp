#include "text/json.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace tavrix {
namespace {

TEST(Json, EscapesWhatAStringMayNotHold) {
  using namespace std::string_literals;
  const struct {
    std::string text, json;
  } cases[] = {
      {"", R"("")"},
      {"Korrin", R"("Korrin")"},
      {R"(say "hi" \o/)", R"("say \"hi\" \\o/")"},
      {"a\tb", R"("a\tb")"},
      // Line ends and the other control bytes by their numbers, NUL and ESC among them.
      {"1\r\n2", R"("1\u000d\u000a2")"},
      {"\0\x1b\x1f"s, R"("\u0000\u001b\u001f")"},
      // DEL and UTF-8 as they are.
      {"\x7f", "\"\x7f\""},
      {"gr\xc3\xbc\xc3\x9f", "\"gr\xc3\xbc\xc3\x9f\""},
  };
  for (const auto& c : cases) {
    std::string out = "[";
    AppendJsonString(out, c.text);
    EXPECT_EQ(out, "[" + c.json) << c.text;
  }
}

}  // namespace
}  // namespace tavrix
