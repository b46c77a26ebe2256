// What the suggester's parts share: the templates that shapes taken together make, from what two
// shapes share to the rule line of a template's pattern, and the letters of a shape's words.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tavrix::shapes {

inline bool Letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The letters of a word of a shape outside its placeholders.
inline std::size_t LettersOf(std::string_view word) {
  std::size_t letters = 0;
  bool inside = false;
  for (const char c : word) {
    if (c == '{') inside = true;
    if (!inside && Letter(c)) ++letters;
    if (c == '}') inside = false;
  }
  return letters;
}

// A shape with spans of words that vary: its words in order, each fixed or a span.
struct TItem {
  std::string_view Word;
  bool Span = false;
};
using TTemplate = std::vector<TItem>;

// Whether the words of a shape follow the template from item i and word j on: a span takes up to
// kSpanWords words and the placeholders beside them, none where words stand on both sides of it.
bool Follows(const TTemplate& t, std::size_t i, const std::vector<std::string_view>& words,
             std::size_t j);

// Whether the fixed words of a template are enough to tell its lines by: two words of two
// letters or more, eight letters in all.
bool Telling(const TTemplate& t);

// What two shapes share: their common words in order (the longest such sequence), the words
// between as spans; a span touching a placeholder takes it in. Empty when they share too little,
// differ in more than two spans or in one longer than kSpanWords words.
TTemplate Shared(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b);

// The key a template is known by among the candidates.
std::string KeyOf(const TTemplate& t);

// The pattern of a template: its words, a span a placeholder ({source} at the start, {target}
// after "at", "on" or "upon" when no other word is the target, {text} elsewhere), and of
// placeholders that stand next to each other the first only, named after a party when any of
// them is one.
std::string PatternOf(const TTemplate& t);

// Whether a pattern tells its lines: the literal pieces every line it matches holds have six
// letters at least, two of them in the first.
bool Telling(std::string_view pattern);

// The rule line of a pattern, when the rule files would read it as one.
std::string RuleOf(std::string_view full, std::string_view example);

}  // namespace tavrix::shapes
