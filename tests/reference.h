// The reference the rule index is checked against, by the unit tests and the fuzzer alike:
// trying the rules one by one in file order, each pattern cut anew.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "rules/pattern.h"
#include "rules/roster.h"

namespace tavrix::test {

// A small random generator (xorshift) for the random rule sets and lines: the same cases for the
// same seed on every machine.
class TRandom {
 public:
  explicit TRandom(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 7) {}
  std::size_t Below(std::size_t n) {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return static_cast<std::size_t>(state_ % n);
  }

 private:
  std::uint64_t state_;
};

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
