#include "reference.h"

#include "rules/pattern.h"
#include "text/bytes.h"

namespace tavrix::test {

bool Matches(std::string_view pattern, std::string_view line) {
  const TFragments f = CutPattern(pattern);
  if (!Contains(line, f.First)) return false;
  if (f.Second.empty()) return true;
  if (!Contains(line, f.Second)) return false;
  return f.Third.empty() || Contains(line, f.Third);
}

long FirstRuleByTrying(const std::vector<std::string>& rules, std::string_view line) {
  for (std::size_t i = 0; i < rules.size(); ++i) {
    if (Matches(SplitRule(rules[i]).Pattern, line)) return static_cast<long>(i);
  }
  return -1;
}

}  // namespace tavrix::test
