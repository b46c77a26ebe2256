#include "rules/ruleindex.h"

#include "core/bytes.h"

namespace tavrix {

void TRuleIndex::Build(const std::vector<std::string>& rules) {
  rules_.clear();
  rules_.reserve(rules.size());
  for (const std::string& entry : rules) {
    TCutRule rule;
    const std::size_t e = Pos("=", entry);
    rule.Pattern = e == 0 ? entry : entry.substr(e);
    if (e > 1) rule.Class = entry.substr(0, e - 1);
    rule.Fragments = CutPattern(rule.Pattern);
    rules_.push_back(std::move(rule));
  }
}

long TRuleIndex::FindFirst(std::string_view line) const {
  for (std::size_t i = 0; i < rules_.size(); ++i) {
    if (FragmentsMatch(rules_[i].Fragments, line)) return static_cast<long>(i);
  }
  return -1;
}

}  // namespace tavrix
