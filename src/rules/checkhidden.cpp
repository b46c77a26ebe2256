// The rule check's findings of rules that never decide a line: the same rule twice, and a rule
// hidden by an earlier one that matches every line it matches.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "rules/checker.h"
#include "rules/literals.h"
#include "rules/pattern.h"
#include "rules/ruleset.h"
#include "text/bytes.h"

namespace tavrix::rulecheck {

// A later rule is hidden by an earlier one when each text the earlier one asks of a line lies
// within a text the later one asks for: every line the later one matches, the earlier one matches
// first. Rules asking for the same texts are grouped, so only the first of a group is compared
// with the others; each is filed under the one of its texts that the fewest groups ask for, and
// the texts lying within a rule's own are found in one pass over them.
void TChecker::CheckHidden() {
  const std::size_t n = rules_.size();
  constexpr std::uint32_t kNone = 0xFFFFFFFFu;
  // Every text asked for under its own number; the texts stay in the rules' lines.
  TLiteralSet finder;
  struct TAsks {
    std::uint32_t Text[3];
    std::uint32_t Count = 0;
  };
  std::vector<TAsks> asks(n);
  std::vector<std::uint32_t> firstOf(n, kNone);  // the first rule asking for the same texts
  std::unordered_map<std::string_view, std::uint32_t> sameLine;
  std::unordered_map<std::string, std::uint32_t> sameTexts;
  for (std::size_t r = 0; r < n; ++r) {
    const TEntry& rule = rules_[r];
    const int file = static_cast<int>(rule.File);
    const TFragments cut = CutPattern(SplitRule(rule.Text).Pattern);
    // Said by CheckPattern.
    if (cut.First.empty()) continue;
    const auto [same, added] = sameLine.try_emplace(rule.Text, static_cast<std::uint32_t>(r));
    if (!added) {
      Warn(file, rule.Line,
           "the same rule as " + Where(rules_[same->second]) +
               ", which comes first: this one never decides a line");
      firstOf[r] = same->second;
      continue;
    }
    TAsks& a = asks[r];
    auto ask = [&](std::string_view piece) {
      const std::uint32_t id = finder.Add(piece);
      for (std::uint32_t k = 0; k < a.Count; ++k) {
        if (a.Text[k] == id) return;
      }
      a.Text[a.Count++] = id;
    };
    ask(cut.First);
    if (!cut.Second.empty()) {
      ask(cut.Second);
      if (!cut.Third.empty()) ask(cut.Third);
    }
    std::sort(a.Text, a.Text + a.Count);
    const std::string key(reinterpret_cast<const char*>(a.Text), a.Count * sizeof a.Text[0]);
    const auto [group, first] = sameTexts.try_emplace(key, static_cast<std::uint32_t>(r));
    if (!first) firstOf[r] = group->second;
  }

  // How many groups ask for each text; each group is filed under its least asked-for text.
  std::vector<std::uint32_t> asked(finder.Size(), 0);
  for (std::size_t r = 0; r < n; ++r) {
    if (asks[r].Count == 0 || firstOf[r] != kNone) continue;
    for (std::uint32_t k = 0; k < asks[r].Count; ++k) ++asked[asks[r].Text[k]];
  }
  std::vector<std::vector<std::uint32_t>> filed(finder.Size());
  // Only the texts a group is filed under are looked for.
  for (std::size_t r = 0; r < n; ++r) {
    const TAsks& a = asks[r];
    if (a.Count == 0 || firstOf[r] != kNone) continue;
    std::uint32_t key = a.Text[0];
    for (std::uint32_t k = 1; k < a.Count; ++k) {
      const std::uint32_t t = a.Text[k];
      if (asked[t] < asked[key] ||
          (asked[t] == asked[key] && finder.Text(t).size() > finder.Text(key).size())) {
        key = t;
      }
    }
    filed[key].push_back(static_cast<std::uint32_t>(r));
  }
  std::vector<bool> sought(finder.Size());
  for (std::size_t t = 0; t < finder.Size(); ++t) sought[t] = !filed[t].empty();
  finder.Compile(sought);

  // Whether each text rule e asks for lies within one that rule r asks for.
  auto within = [&](std::uint32_t e, std::size_t r) {
    for (std::uint32_t i = 0; i < asks[e].Count; ++i) {
      bool found = false;
      for (std::uint32_t j = 0; j < asks[r].Count && !found; ++j) {
        found = Contains(finder.Text(asks[r].Text[j]), finder.Text(asks[e].Text[i]));
      }
      if (!found) return false;
    }
    return true;
  };
  std::vector<std::uint32_t> seen(finder.Size(), kNone);
  std::vector<std::uint32_t> hider(n, kNone);
  TLiteralSet::TOnce once;
  for (std::size_t r = 0; r < n; ++r) {
    const TAsks& a = asks[r];
    if (a.Count == 0) continue;
    if (firstOf[r] != kNone) {
      // A rule asking for the same texts as an earlier one: a duplicate is reported as such; any
      // other is hidden by whatever hides the first of its group, or by that one.
      const std::uint32_t f = firstOf[r];
      hider[r] = hider[f] != kNone ? hider[f] : f;
      continue;
    }
    std::uint32_t best = static_cast<std::uint32_t>(r);
    // Each text within the rule's own once, however often it stands there: a rule's texts may
    // hold a great many texts within texts.
    for (std::uint32_t k = 0; k < a.Count; ++k) {
      for (const std::uint32_t text : finder.ScanDistinct(finder.Text(a.Text[k]), once)) {
        ++compared_;
        if (seen[text] == r) continue;
        seen[text] = static_cast<std::uint32_t>(r);
        for (const std::uint32_t e : filed[text]) {
          if (e >= best) break;
          ++compared_;
          if (within(e, r)) {
            best = e;
            break;
          }
        }
      }
    }
    if (best != r) hider[r] = best;
  }
  looked_ = once.Looked() + compared_;
  for (std::size_t r = 0; r < n; ++r) {
    if (hider[r] == kNone) continue;
    const TEntry& earlier = rules_[hider[r]];
    Warn(static_cast<int>(rules_[r].File), rules_[r].Line,
         "hidden by " + Where(earlier) + " " + Quoted(earlier.Text) +
             ": that earlier rule matches every line this one matches");
  }
}

}  // namespace tavrix::rulecheck
