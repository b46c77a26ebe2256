// The reference the rule index is checked against, by the unit tests and the fuzzer alike:
// trying the rules one by one in file order, each pattern cut anew.
#pragma once

#include <string_view>

#include "rules/pattern.h"
#include "rules/roster.h"

namespace tavrix::test {

// Whether the line holds a pattern's fragments as matching asks.
bool Matches(std::string_view pattern, std::string_view line);

// The first rule, in file order, whose pattern the line matches; -1 when none does. Rules: any
// list of rule lines (strings or views) with size() and [].
template <typename Rules>
long FirstRuleByTrying(const Rules& rules, std::string_view line) {
  for (std::size_t i = 0; i < rules.size(); ++i) {
    if (Matches(SplitRule(rules[i]).Pattern, line)) return static_cast<long>(i);
  }
  return -1;
}

// The parties of a combat line as TRoster::FindParties gives them, found by looking for every
// roster name in turn, each upper-cased with the line.
struct TParties {
  TNameId Source = kNoName, Target = kNoName;
};
TParties PartiesByTrying(const TRoster& roster, std::string_view line, std::string_view first,
                         bool hasSource, bool hasTarget);

}  // namespace tavrix::test
