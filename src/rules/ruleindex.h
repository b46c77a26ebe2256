// Rules cut once per run, so that the dispatch does not cut every pattern for every line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tavrix {

// The up to three literal fragments a pattern is reduced to.
struct TFragments {
  std::string First, Second, Third;
};

// Cuts a pattern into its fragments, placeholder by placeholder.
TFragments CutPattern(std::string pattern);
// Whether a line holds the fragments as matching requires.
bool FragmentsMatch(const TFragments& fragments, std::string_view line);

struct TCutRule {
  std::string Class;
  std::string Pattern;
  TFragments Fragments;
};

class TRuleIndex {
 public:
  // Splits each entry at its first "=" into class and pattern and cuts the pattern.
  void Build(const std::vector<std::string>& rules);
  void Clear() { rules_.clear(); }
  bool Empty() const { return rules_.empty(); }
  std::size_t Size() const { return rules_.size(); }
  const TCutRule& Rule(std::size_t i) const { return rules_[i]; }
  // The first rule, in file order, whose pattern matches the line; -1 when none does.
  long FindFirst(std::string_view line) const;

 private:
  std::vector<TCutRule> rules_;
};

}  // namespace tavrix
