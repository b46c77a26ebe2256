// Rule lines and their patterns. A rule line is a class, "=", and a pattern; a pattern is literal
// text with placeholders in braces, and is reduced to at most three literal fragments. A line
// matches a pattern when it holds each required fragment, in any order and at any distance.
#pragma once

#include <string_view>

namespace tavrix {

// The up to three literal fragments a pattern is reduced to, each a part of the pattern's text. An
// empty first fragment never matches; an empty second or third one asks for nothing, and the third
// counts only when the second is not empty.
struct TFragments {
  std::string_view First, Second, Third;
};

// The fragments point into the pattern's text, which must outlive them.
TFragments CutPattern(std::string_view pattern);

// A rule line split at its first "=": the class before it (empty when the line has none, or
// starts with it), the pattern after it (the whole line when it has none).
struct TRuleText {
  std::string_view Class, Pattern;
};

TRuleText SplitRule(std::string_view entry);

}  // namespace tavrix
