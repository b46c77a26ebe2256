#include "rules/ruleindex.h"

#include <algorithm>

#include "text/bytes.h"

namespace tavrix {

void TRuleIndex::Build(TLineList rules) {
  lines_ = std::move(rules);
  fragments_ = TLiteralSet();
  const std::size_t n = lines_.size();
  cut_.assign(n, TRequired{{kNone, kNone, kNone}});
  // Each rule is filed under the longest fragment it requires, the one least likely to occur;
  // the others are checked once that one is found. A rule without a first fragment never
  // matches and is filed nowhere.
  std::vector<std::uint32_t> anchors(n, kNone);
  for (std::size_t i = 0; i < n; ++i) {
    const TFragments f = CutPattern(SplitRule(lines_[i]).Pattern);
    if (f.First.empty()) continue;
    std::uint32_t* ids = cut_[i].Fragment;
    ids[0] = fragments_.Add(f.First);
    std::size_t longest = f.First.size();
    anchors[i] = ids[0];
    if (f.Second.empty()) continue;
    ids[1] = fragments_.Add(f.Second);
    if (f.Second.size() > longest) {
      longest = f.Second.size();
      anchors[i] = ids[1];
    }
    if (f.Third.empty()) continue;
    ids[2] = fragments_.Add(f.Third);
    if (f.Third.size() > longest) anchors[i] = ids[2];
  }

  const std::size_t fragments = fragments_.Size();
  std::vector<bool> isAnchor(fragments, false);
  anchorBegin_.assign(fragments + 1, 0);
  for (std::size_t i = 0; i < n; ++i) {
    if (anchors[i] == kNone) continue;
    isAnchor[anchors[i]] = true;
    ++anchorBegin_[anchors[i] + 1];
  }
  for (std::size_t f = 0; f < fragments; ++f) anchorBegin_[f + 1] += anchorBegin_[f];
  anchored_.assign(anchorBegin_[fragments], 0);
  std::vector<std::uint32_t> fill(anchorBegin_.begin(), anchorBegin_.end() - 1);
  for (std::size_t i = 0; i < n; ++i) {
    if (anchors[i] != kNone) anchored_[fill[anchors[i]]++] = static_cast<std::uint32_t>(i);
  }
  fragments_.Compile(isAnchor);
}

TCutRule TRuleIndex::Rule(std::size_t i) const {
  const TRuleText text = SplitRule(lines_[i]);
  return {text.Class, text.Pattern, CutPattern(text.Pattern)};
}

std::string_view TRuleIndex::Class(std::size_t i) const {
  // As SplitRule gives it, without cutting the pattern: asked for every line a rule matches.
  const std::string_view line = lines_[i];
  const std::size_t equals = line.find('=');
  return equals == std::string_view::npos ? std::string_view() : line.substr(0, equals);
}

bool TRuleIndex::Occurs(std::uint32_t fragment, std::string_view line, TScratch& scratch) const {
  // Every anchor that occurs has been found by now.
  if (fragments_.Sought(fragment)) {
    return std::binary_search(scratch.Seen.begin(), scratch.Seen.end(), fragment);
  }
  TScratch::TChecked* slot = nullptr;
  const std::size_t home = (fragment * 0x9E3779B97F4A7C15ull) >> 58;
  for (std::size_t probe = 0; probe < 4; ++probe) {
    TScratch::TChecked& at = scratch.Checked[(home + probe) % TScratch::kSlots];
    if (at.Line != scratch.Line) {
      slot = &at;
      break;
    }
    if (at.Fragment == fragment) return at.Occurs;
  }
  const bool occurs = Contains(line, TNeedle(fragments_.Text(fragment)));
  if (slot) *slot = {fragment, scratch.Line, occurs};
  return occurs;
}

long TRuleIndex::FindFirst(std::string_view line, TScratch& scratch) const {
  if (anchored_.empty()) return -1;
  // The anchors found, each once: a long line may hold the same ones over and over, and anchors
  // within anchors wherever those stand.
  const std::span<std::uint32_t> seen = fragments_.ScanDistinct(line, scratch.Once);
  scratch.Found += seen.size();
  if (seen.empty()) return -1;
  std::sort(seen.begin(), seen.end());
  scratch.Seen = seen;
  // Slots filled for earlier lines, of this index or another, hold smaller line numbers.
  if (++scratch.Line == 0) {
    for (TScratch::TChecked& slot : scratch.Checked) slot.Line = 0;
    scratch.Line = 1;
  }
  // The first rule in file order among those whose anchor occurs and whose other fragments do.
  std::size_t best = lines_.size();
  for (const std::uint32_t f : seen) {
    for (std::uint32_t k = anchorBegin_[f]; k < anchorBegin_[f + 1]; ++k) {
      const std::uint32_t r = anchored_[k];
      if (r >= best) break;
      ++scratch.Tried;
      bool all = true;
      for (const std::uint32_t other : cut_[r].Fragment) {
        if (other == kNone) break;
        if (other != f && !Occurs(other, line, scratch)) {
          all = false;
          break;
        }
      }
      if (all) {
        best = r;
        break;
      }
    }
  }
  return best == lines_.size() ? -1 : static_cast<long>(best);
}

}  // namespace tavrix
