// Rules cut once per run and indexed, so that finding a line's rule looks at the line a few times
// instead of once for every rule; and the multi-text searches that the index, the roster lookup
// and the colourizer's word tests are built on.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "rules/pattern.h"
#include "rules/triggers.h"
#include "text/bytes.h"

namespace tavrix {

struct TCutRule {
  std::string Class;
  std::string Pattern;
  TFragments Fragments;
};

// Finds, in one pass over a line, which of a fixed set of texts occur in it (Aho-Corasick, with
// the transitions of every state laid out in full over the classes of bytes the texts use).
class TFragmentScanner {
 public:
  // Adds a non-empty text and gives its number; the same text always gets the same number.
  std::uint32_t Add(std::string_view text);
  std::size_t Count() const { return texts_; }
  // Lays out the automaton; false, leaving it unusable, when it would take more than maxCells
  // transitions.
  bool Compile(std::size_t maxCells);
  void Clear();
  // Lays out the automaton as Compile does, letters a to z taken for A to Z; for texts without
  // lower-case letters.
  bool CompileFoldingCase(std::size_t maxCells);
  // Calls found(number) for the texts that occur in the line, at the end of an occurrence, maybe
  // more than once for one occurrence; when it returns false, the texts that end in that one are
  // not given for this occurrence (the caller has had them with an earlier one).
  template <typename F>
  void Scan(std::string_view line, F&& found) const;
  // The same, found(number, end) with the place of the occurrence's last byte.
  template <typename F>
  void ScanEnds(std::string_view line, F&& found) const;

 private:
  static constexpr std::uint32_t kHasOutput = 0x80000000u;
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

  struct TNode {
    std::vector<std::pair<unsigned char, std::uint32_t>> Children;
    std::uint32_t Text = kNone;  // the text that ends here
  };

  std::vector<TNode> trie_;
  std::size_t texts_ = 0;
  std::size_t longest_ = 0;
  std::uint16_t classOf_[256] = {};
  std::uint32_t classes_ = 0;
  // One row per state: the next state's row for each class of byte, then the state's number.
  // A row offset with kHasOutput set leads to a state that ends a text or has one on its suffix
  // chain. By number, each state's own text and the nearest state down its suffix chain that ends
  // a text.
  std::vector<std::uint32_t> next_;
  std::vector<std::uint32_t> own_;
  std::vector<std::uint32_t> outLink_;
};

// Finds which of a set of texts occur in a line by looking up windows of the line (W's size in
// bytes) in a table of windows of the texts. Every text is at least kWindow + stride - 1 bytes
// long, so that an occurrence always holds a window that starts at a multiple of the stride: for
// each text the windows at stride consecutive offsets of it are filed, and only every stride-th
// window of the line is looked up.
template <typename W>
class TWindowFilter {
 public:
  static constexpr std::size_t kWindow = sizeof(W);

  explicit TWindowFilter(std::size_t stride) : stride_(stride) {}
  std::size_t MinLength() const { return kWindow + stride_ - 1; }
  // Files a text of at least MinLength() bytes under the number id.
  void Add(std::uint32_t id, std::string_view text);
  void Compile();
  void Clear();
  // Calls found(id) for each text that occurs in the line, possibly more than once.
  template <typename F>
  void Scan(std::string_view line, F&& found) const;

 private:
  struct TEntry {
    W Window;
    W Head;  // the text's first bytes: most texts that share a window differ there
    std::uint32_t Text;
    std::uint32_t Offset;
    std::uint32_t Length;
  };
  struct TSlot {
    W Window = 0;
    std::uint32_t Begin = 0, End = 0;  // entries_; empty when equal
  };
  static W WindowAt(const char* at) {
    W w;
    std::memcpy(&w, at, sizeof w);
    return w;
  }
  // The top bits of the product say where a window goes, in the marks and in the slots.
  static std::uint64_t Hash(W window) {
    return static_cast<std::uint64_t>(window) * 0x9E3779B97F4A7C15ull;
  }
  const TSlot* Find(W window) const;

  std::size_t stride_;
  std::vector<std::string> texts_;
  std::vector<std::uint32_t> ids_;
  std::vector<TEntry> entries_;
  std::unordered_map<W, std::uint32_t> uses_;  // while adding: entries per window
  // One byte per hash value, set for those of filed windows (a byte is quicker to test than a
  // bit), and the windows with their entries.
  std::vector<std::uint8_t> marks_;
  std::uint32_t markShift_ = 63;
  std::vector<TSlot> slots_;
  std::uint32_t slotShift_ = 63;
};

// Each rule is filed under its longest required fragment (its anchor). A line is looked at once
// for all anchors; the rules filed under the anchors it holds are then tried in file order, each
// needing only its other fragments checked. The result is the plain loop's: the first rule in file
// order whose fragments the line holds.
class TRuleIndex {
 public:
  TRuleIndex() = default;
  // The prepared searches point into the index's own texts.
  TRuleIndex(const TRuleIndex&) = delete;
  TRuleIndex& operator=(const TRuleIndex&) = delete;

  // Splits each entry at its first "=" into class and pattern and cuts the pattern.
  void Build(const std::vector<std::string>& rules);
  void Clear();
  bool Empty() const { return rules_.empty(); }
  std::size_t Size() const { return rules_.size(); }
  const TCutRule& Rule(std::size_t i) const { return rules_[i]; }
  // What a search keeps from line to line: one for each thread that searches.
  class TScratch {
    friend class TRuleIndex;
    // In the current line (numbered Line), a fragment occurs when its mark is Line and is known
    // not to when its miss is.
    std::vector<std::uint32_t> Mark, Miss;
    std::uint32_t Line = 0;
    std::vector<std::uint32_t> Seen;
  };
  // The first rule, in file order, whose pattern matches the line; -1 when none does.
  long FindFirst(std::string_view line, TScratch& scratch) const;

 private:
  // What a rule needs of a line besides its anchor, the fragment it is filed under.
  struct TNeeds {
    std::uint32_t Other[2];
    std::uint32_t Count;
  };

  bool Occurs(std::uint32_t fragment, std::string_view line, TScratch& scratch) const;

  std::vector<TCutRule> rules_;
  // The distinct fragments, by number, and the same prepared for searching.
  std::vector<std::string> fragments_;
  std::vector<TNeedle> needles_;
  std::vector<bool> isAnchor_;
  std::vector<TNeeds> needs_;
  // The rules filed under each fragment, in file order (offsets into anchored_).
  std::vector<std::uint32_t> anchorBegin_;
  std::vector<std::uint32_t> anchored_;
  // The anchors, by length: the longer ones looked for at every fourth byte of a line, by windows
  // of 8 or 4 bytes, those of 4 to 6 bytes at every byte, shorter ones one by one.
  TWindowFilter<std::uint64_t> long_{4};
  TWindowFilter<std::uint32_t> middling_{4};
  TWindowFilter<std::uint32_t> shortish_{1};
  std::vector<std::uint32_t> short_;
  TTriggerScanner shortScan_;  // short_ by position there
  bool shortScanned_ = false;
};

// The roster names, found in a text in one pass, ASCII letters compared without case.
class TNameIndex {
 public:
  void Build(const std::vector<std::string>& names);
  void Clear();
  // Calls found(i) for each position i in the list given to Build whose name occurs in the text;
  // a position may be given more than once. An empty name occurs nowhere.
  template <typename F>
  void Scan(std::string_view text, F&& found) const;
  // Calls found(i, start) for each occurrence of the name at position i, with the place of its
  // first byte; an occurrence may be given more than once.
  template <typename F>
  void ScanStarts(std::string_view text, F&& found) const;

 private:
  static bool ContainsFolded(std::string_view text, std::string_view upperName);
  static bool FoldedAt(std::string_view text, std::size_t at, std::string_view upperName);

  bool scanned_ = false;  // false: too many names for the automaton, each is searched in turn
  TFragmentScanner scanner_;
  // The positions holding each distinct upper-cased name, by the scanner's numbers.
  std::vector<std::uint32_t> begin_;
  std::vector<std::uint32_t> positions_;
  std::vector<std::string> upper_;
};

template <typename F>
void TFragmentScanner::Scan(std::string_view line, F&& found) const {
  ScanEnds(line, [&found](std::uint32_t text, std::size_t) { return found(text); });
}

template <typename F>
void TFragmentScanner::ScanEnds(std::string_view line, F&& found) const {
  const std::uint32_t* next = next_.data();
  auto step = [&](std::uint32_t& row, const unsigned char* at) {
    row = next[row + classOf_[*at]];
    if (row & kHasOutput) {
      row &= ~kHasOutput;
      std::uint32_t s = next[row + classes_];
      if (own_[s] == kNone) s = outLink_[s];
      const auto end =
          static_cast<std::size_t>(at - reinterpret_cast<const unsigned char*>(line.data()));
      while (s != kNone && found(own_[s], end)) s = outLink_[s];
    }
  };
  const auto* bytes = reinterpret_cast<const unsigned char*>(line.data());
  const std::size_t n = line.size();
  const std::size_t reach = longest_ > 0 ? longest_ - 1 : 0;
  std::uint32_t first = 0, second = 0;
  if (n < 2 * reach + 8) {
    for (std::size_t i = 0; i < n; ++i) step(first, bytes + i);
    return;
  }
  // Each step waits for the one before, so the line is walked in two halves side by side: the
  // first goes on past the middle by the longest text less one byte, so that it sees every
  // occurrence that starts in front of the middle; the second starts afresh at the middle.
  const std::size_t middle = n / 2;
  const std::size_t firstEnd = middle + reach;
  const std::size_t secondLength = n - middle;
  const std::size_t together = firstEnd < secondLength ? firstEnd : secondLength;
  std::size_t i = 0;
  for (; i < together; ++i) {
    step(first, bytes + i);
    step(second, bytes + middle + i);
  }
  for (std::size_t k = i; k < firstEnd; ++k) step(first, bytes + k);
  for (std::size_t k = i; k < secondLength; ++k) step(second, bytes + middle + k);
}

template <typename F>
void TNameIndex::Scan(std::string_view text, F&& found) const {
  if (!scanned_) {
    for (std::size_t i = 0; i < upper_.size(); ++i) {
      if (ContainsFolded(text, upper_[i])) found(static_cast<std::uint32_t>(i));
    }
    return;
  }
  scanner_.Scan(text, [&](std::uint32_t name) {
    for (std::uint32_t k = begin_[name]; k < begin_[name + 1]; ++k) found(positions_[k]);
    return true;
  });
}

template <typename F>
void TNameIndex::ScanStarts(std::string_view text, F&& found) const {
  if (!scanned_) {
    for (std::size_t i = 0; i < upper_.size(); ++i) {
      const std::string& name = upper_[i];
      if (name.empty() || name.size() > text.size()) continue;
      for (std::size_t at = 0; at + name.size() <= text.size(); ++at) {
        if (FoldedAt(text, at, name)) found(static_cast<std::uint32_t>(i), at);
      }
    }
    return;
  }
  scanner_.ScanEnds(text, [&](std::uint32_t name, std::size_t end) {
    const std::size_t start = end + 1 - upper_[positions_[begin_[name]]].size();
    for (std::uint32_t k = begin_[name]; k < begin_[name + 1]; ++k) found(positions_[k], start);
    return true;
  });
}

template <typename W>
template <typename F>
void TWindowFilter<W>::Scan(std::string_view line, F&& found) const {
  if (texts_.empty() || line.size() < kWindow) return;
  // Locals, since found may write anywhere as far as the compiler knows.
  const char* data = line.data();
  const std::size_t last = line.size() - kWindow;
  const std::size_t stride = stride_;
  const std::uint8_t* marks = marks_.data();
  const std::uint32_t shift = markShift_;
  for (std::size_t at = 0; at <= last; at += stride) {
    const W window = WindowAt(data + at);
    if (marks[Hash(window) >> shift] == 0) continue;
    const TSlot* slot = Find(window);
    if (!slot) continue;
    for (std::uint32_t k = slot->Begin; k < slot->End; ++k) {
      const TEntry& e = entries_[k];
      if (e.Offset > at) continue;
      const std::size_t start = at - e.Offset;
      if (start + e.Length <= line.size() && WindowAt(data + start) == e.Head &&
          std::memcmp(data + start, texts_[e.Text].data(), e.Length) == 0) {
        found(ids_[e.Text]);
      }
    }
  }
}

}  // namespace tavrix
