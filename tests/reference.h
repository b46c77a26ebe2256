// The reference the rule index is checked against, by the unit tests and the fuzzer alike:
// trying the rules one by one in file order, each pattern cut anew.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tavrix::test {

// Whether the line holds a pattern's fragments as matching asks.
bool Matches(std::string_view pattern, std::string_view line);

// The first rule, in file order, whose pattern the line matches; -1 when none does.
long FirstRuleByTrying(const std::vector<std::string>& rules, std::string_view line);

}  // namespace tavrix::test
