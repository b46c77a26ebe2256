// The templates of shapes taken together: what two shapes share, whether a template or a pattern
// tells its lines, and the pattern and the rule line a template makes.
#include "suggest/templates.h"

#include <algorithm>
#include <initializer_list>

#include "rules/pattern.h"
#include "rules/ruleset.h"
#include "suggest/shapes.h"
#include "text/bytes.h"

namespace tavrix::shapes {

namespace {

// A placeholder that takes the words two shapes differ in takes up to this many of each.
constexpr std::size_t kSpanWords = 6;
// Shapes of more words than this are not taken together with others.
constexpr std::size_t kMaxWords = 48;

bool IsPlaceholder(std::string_view word) {
  return word.size() > 2 && word.front() == '{' && word.back() == '}' &&
         word.find_first_of("{}", 1) == word.size() - 1;
}

// The pattern up to the end of the last piece it is matched by, and the placeholder right after
// it: a short rest that matching never looks for ("!" of "{source} spits at {target}!") would
// only be warned of by the rule check.
std::string_view LookedFor(std::string_view pattern) {
  const TFragments f = CutPattern(pattern);
  std::size_t end = 0;
  for (const std::string_view piece : {f.First, f.Second, f.Third}) {
    if (!piece.empty())
      end = std::max(end, static_cast<std::size_t>(piece.data() - pattern.data()) + piece.size());
  }
  if (end < pattern.size() && pattern[end] == '{') {
    const std::size_t close = pattern.find('}', end);
    if (close != std::string_view::npos) end = close + 1;
  }
  return end == 0 ? pattern : pattern.substr(0, end);
}

}  // namespace

bool Follows(const TTemplate& t, std::size_t i, const std::vector<std::string_view>& words,
             std::size_t j) {
  if (i == t.size()) return j == words.size();
  if (!t[i].Span)
    return j < words.size() && words[j] == t[i].Word && Follows(t, i + 1, words, j + 1);
  const std::size_t least = i == 0 || i + 1 == t.size() ? 1 : 0;
  for (std::size_t k = least; k <= kSpanWords + 2 && j + k <= words.size(); ++k) {
    if (Follows(t, i + 1, words, j + k)) return true;
  }
  return false;
}

bool Telling(const TTemplate& t) {
  std::size_t words = 0, letters = 0;
  for (const TItem& item : t) {
    if (item.Span) continue;
    const std::size_t n = LettersOf(item.Word);
    if (n >= 2) ++words;
    letters += n;
  }
  return words >= 2 && letters >= 8;
}

TTemplate Shared(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b) {
  const std::size_t n = a.size(), m = b.size();
  if (n > kMaxWords || m > kMaxWords) return {};
  // The longest common sequence of words from a[i] and b[j] on.
  std::vector<std::uint8_t> longest((n + 1) * (m + 1), 0);
  auto at = [&](std::size_t i, std::size_t j) -> std::uint8_t& { return longest[i * (m + 1) + j]; };
  for (std::size_t i = n; i-- > 0;) {
    for (std::size_t j = m; j-- > 0;) {
      at(i, j) = a[i] == b[j] ? static_cast<std::uint8_t>(at(i + 1, j + 1) + 1)
                              : std::max(at(i + 1, j), at(i, j + 1));
    }
  }
  TTemplate t;
  std::size_t spans = 0, wideA = 0, wideB = 0;  // of the span open
  auto widen = [&](std::size_t& wide) {
    if (t.empty() || !t.back().Span) {
      t.push_back({{}, true});
      ++spans;
      wideA = wideB = 0;
    }
    ++wide;
    return wideA <= kSpanWords && wideB <= kSpanWords;
  };
  std::size_t i = 0, j = 0;
  while (i < n || j < m) {
    if (i < n && j < m && a[i] == b[j] && at(i, j) == at(i + 1, j + 1) + 1) {
      t.push_back({a[i], false});
      ++i;
      ++j;
    } else if (j == m || (i < n && at(i + 1, j) >= at(i, j + 1))) {
      if (!widen(wideA)) return {};
      ++i;
    } else {
      if (!widen(wideB)) return {};
      ++j;
    }
  }
  if (spans == 0 || spans > 2) return {};
  // A placeholder beside a span varies as the span does.
  TTemplate merged;
  for (std::size_t k = 0; k < t.size(); ++k) {
    const bool besideSpan = (k > 0 && t[k - 1].Span) || (k + 1 < t.size() && t[k + 1].Span);
    if (!t[k].Span && besideSpan && IsPlaceholder(t[k].Word)) {
      if (merged.empty() || !merged.back().Span) merged.push_back({{}, true});
      continue;
    }
    if (t[k].Span && !merged.empty() && merged.back().Span) continue;
    merged.push_back(t[k]);
  }
  if (!Telling(merged)) return {};
  return merged;
}

std::string KeyOf(const TTemplate& t) {
  std::string key;
  for (const TItem& item : t) {
    key += item.Span ? std::string_view("\x01") : item.Word;
    key += '\x02';
  }
  return key;
}

std::string PatternOf(const TTemplate& t) {
  bool target = false;
  for (const TItem& item : t) target = target || (!item.Span && Contains(item.Word, "{target}"));
  struct TPiece {
    std::string Text;
    bool Placeholder;
  };
  std::vector<TPiece> pieces;
  for (std::size_t k = 0; k < t.size(); ++k) {
    std::string text;
    if (!t[k].Span) {
      text = std::string(t[k].Word);
    } else if (k == 0) {
      text = "{source}";
    } else if (!target && !t[k - 1].Span &&
               (t[k - 1].Word == "at" || t[k - 1].Word == "on" || t[k - 1].Word == "upon")) {
      text = "{target}";
      target = true;
    } else {
      text = "{text}";
    }
    const bool placeholder = t[k].Span || IsPlaceholder(text);
    if (placeholder && !pieces.empty() && pieces.back().Placeholder) {
      if (pieces.back().Text == "{text}" || pieces.back().Text == "{n}") pieces.back().Text = text;
      continue;
    }
    pieces.push_back({std::move(text), placeholder});
  }
  std::string pattern;
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    if (k > 0) pattern += ' ';
    pattern += pieces[k].Text;
  }
  return pattern;
}

bool Telling(std::string_view pattern) {
  const TFragments f = CutPattern(pattern);
  auto letters = [](std::string_view piece) {
    return static_cast<std::size_t>(std::count_if(piece.begin(), piece.end(), Letter));
  };
  const std::size_t first = letters(f.First);
  return first >= 2 && first + letters(f.Second) + (f.Second.empty() ? 0 : letters(f.Third)) >= 6;
}

std::string RuleOf(std::string_view full, std::string_view example) {
  const std::string_view pattern = LookedFor(full);
  std::string rule = std::string(ProposedClass(pattern, example)) + "=" + std::string(pattern);
  return EntryKindOf(rule) == TEntryKind::Rule ? rule : std::string();
}

}  // namespace tavrix::shapes
