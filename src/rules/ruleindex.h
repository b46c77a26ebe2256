// Rules cut once per run and indexed, so that finding a line's rule looks at the line a few times
// instead of once for every rule.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "rules/literals.h"
#include "rules/pattern.h"
#include "text/lines.h"

namespace tavrix {

// A rule as its line gives it: the class, the pattern and the pattern's fragments, all parts of
// the line's text.
struct TCutRule {
  std::string_view Class;
  std::string_view Pattern;
  TFragments Fragments;
};

// Each rule is filed under its longest required fragment (its anchor). A line is looked at once
// for all anchors; the rules filed under the anchors it holds are then tried in file order, each
// needing only its other fragments checked. The result is the plain loop's: the first rule in file
// order whose fragments the line holds.
//
// The rule lines are kept once, as one text; the fragments are parts of it, numbered once each.
class TRuleIndex {
 public:
  TRuleIndex() = default;
  // The fragments point into the index's own text.
  TRuleIndex(const TRuleIndex&) = delete;
  TRuleIndex& operator=(const TRuleIndex&) = delete;

  // Takes the rule lines; each is split at its first "=" into class and pattern, and the pattern
  // is cut.
  void Build(TLineList rules);
  bool Empty() const { return lines_.empty(); }
  std::size_t Size() const { return lines_.size(); }
  // The rule lines exactly as given, in file order.
  const TLineList& Lines() const { return lines_; }
  TCutRule Rule(std::size_t i) const;
  std::string_view Class(std::size_t i) const;
  // The rule's pattern, as Rule gives it, without cutting it: asked for every line counted.
  std::string_view Pattern(std::size_t i) const { return SplitRule(lines_[i]).Pattern; }
  // The first fragment of a rule's pattern (empty for a pattern that never matches).
  std::string_view First(std::size_t i) const {
    const std::uint32_t id = cut_[i].Fragment[0];
    return id == kNone ? std::string_view() : fragments_.Text(id);
  }

  // What a search keeps from line to line: one for each thread that searches.
  class TScratch {
   public:
    // How many times its searches looked at an anchor in a line, found one or tried a rule
    // filed under one found: their work, for tests to bound.
    std::uint64_t Looked() const { return Once.Looked() + Found + Tried; }

   private:
    friend class TRuleIndex;
    TLiteralSet::TOnce Once;
    std::span<const std::uint32_t> Seen;  // the anchors the line holds, in order of their numbers
    std::uint64_t Found = 0, Tried = 0;
    // Whether fragments other than anchors occur in the line numbered Line, for those looked for
    // in it: a small table by fragment, each slot good for the line it was filled for.
    struct TChecked {
      std::uint32_t Fragment = 0;
      std::uint32_t Line = 0;
      bool Occurs = false;
    };
    static constexpr std::size_t kSlots = 64;
    TChecked Checked[kSlots];
    std::uint32_t Line = 0;
  };
  // The first rule, in file order, whose pattern matches the line; -1 when none does.
  long FindFirst(std::string_view line, TScratch& scratch) const;

 private:
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
  // The numbers of a rule's required fragments; kNone where it needs none (all three for a rule
  // that never matches).
  struct TRequired {
    std::uint32_t Fragment[3];
  };

  bool Occurs(std::uint32_t fragment, std::string_view line, TScratch& scratch) const;

  TLineList lines_;
  // Every distinct fragment; the anchors are the ones sought.
  TLiteralSet fragments_;
  std::vector<TRequired> cut_;
  // The rules filed under each fragment, in file order (offsets into anchored_).
  std::vector<std::uint32_t> anchorBegin_;
  std::vector<std::uint32_t> anchored_;
};

}  // namespace tavrix
