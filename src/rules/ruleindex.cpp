#include "rules/ruleindex.h"

#include <array>
#include <unordered_map>

#include "text/bytes.h"

namespace tavrix {

namespace {

// Transitions the automaton may take (four bytes each) before the rules are tried one by one
// instead: enough for rule files of several thousand rules.
constexpr std::size_t kMaxCells = std::size_t{1} << 21;

}  // namespace

std::uint32_t TFragmentScanner::Add(std::string_view text) {
  if (trie_.empty()) trie_.emplace_back();
  std::uint32_t state = 0;
  for (unsigned char c : text) {
    std::uint32_t child = kNone;
    for (const auto& [byte, to] : trie_[state].Children) {
      if (byte == c) {
        child = to;
        break;
      }
    }
    if (child == kNone) {
      child = static_cast<std::uint32_t>(trie_.size());
      trie_[state].Children.emplace_back(c, child);
      trie_.emplace_back();
    }
    state = child;
  }
  if (trie_[state].Text == kNone) trie_[state].Text = static_cast<std::uint32_t>(texts_++);
  longest_ = std::max(longest_, text.size());
  return trie_[state].Text;
}

void TFragmentScanner::Clear() {
  trie_.clear();
  texts_ = 0;
  longest_ = 0;
  std::fill(std::begin(classOf_), std::end(classOf_), 0);
  classes_ = 0;
  next_.clear();
  own_.clear();
  outLink_.clear();
}

bool TFragmentScanner::Compile(std::size_t maxCells) {
  if (trie_.empty()) trie_.emplace_back();
  // Bytes that occur in no text all behave alike: they lead back to the root.
  std::fill(std::begin(classOf_), std::end(classOf_), 0);
  std::uint32_t classes = 1;
  for (const TNode& node : trie_) {
    for (const auto& child : node.Children) {
      if (classOf_[child.first] == 0) classOf_[child.first] = static_cast<std::uint16_t>(classes++);
    }
  }
  const std::size_t states = trie_.size();
  const std::size_t width = classes + 1;
  if (states * width > maxCells || states * width >= kHasOutput) {
    next_.clear();
    return false;
  }

  // Breadth first, so that a state's suffix (its failure state) is complete before the state.
  std::vector<std::uint32_t> delta(states * classes, 0);
  std::vector<std::uint32_t> fail(states, 0);
  std::vector<std::uint32_t> order;
  order.reserve(states);
  own_.assign(states, kNone);
  outLink_.assign(states, kNone);
  order.push_back(0);
  for (std::size_t k = 0; k < order.size(); ++k) {
    const std::uint32_t s = order[k];
    own_[s] = trie_[s].Text;
    if (s != 0) {
      const std::uint32_t f = fail[s];
      outLink_[s] = own_[f] != kNone ? f : outLink_[f];
      std::copy_n(delta.begin() + f * classes, classes, delta.begin() + s * classes);
    }
    for (const auto& [byte, to] : trie_[s].Children) {
      std::uint32_t& cell = delta[s * classes + classOf_[byte]];
      fail[to] = s == 0 ? 0 : cell;
      cell = to;
      order.push_back(to);
    }
  }

  next_.assign(states * width, 0);
  for (std::size_t s = 0; s < states; ++s) {
    for (std::size_t c = 0; c < classes; ++c) {
      const std::uint32_t to = delta[s * classes + c];
      const bool output = own_[to] != kNone || outLink_[to] != kNone;
      next_[s * width + c] = static_cast<std::uint32_t>(to * width) | (output ? kHasOutput : 0);
    }
    next_[s * width + classes] = static_cast<std::uint32_t>(s);
  }
  classes_ = classes;
  trie_.clear();
  trie_.shrink_to_fit();
  return true;
}

bool TFragmentScanner::CompileFoldingCase(std::size_t maxCells) {
  if (!Compile(maxCells)) return false;
  for (int c = 'a'; c <= 'z'; ++c) classOf_[c] = classOf_[c - 'a' + 'A'];
  return true;
}

void TNameIndex::Clear() {
  scanned_ = false;
  scanner_.Clear();
  begin_.clear();
  positions_.clear();
  upper_.clear();
}

void TNameIndex::Build(const std::vector<std::string>& names) {
  Clear();
  std::vector<std::uint32_t> ids(names.size(), 0);
  std::vector<bool> named(names.size(), false);
  for (std::size_t i = 0; i < names.size(); ++i) {
    upper_.push_back(UpperAscii(names[i]));
    if (upper_[i].empty()) continue;
    ids[i] = scanner_.Add(upper_[i]);
    named[i] = true;
  }
  scanned_ = scanner_.CompileFoldingCase(kMaxCells);
  if (!scanned_) return;
  begin_.assign(scanner_.Count() + 1, 0);
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (named[i]) ++begin_[ids[i] + 1];
  }
  for (std::size_t n = 0; n < scanner_.Count(); ++n) begin_[n + 1] += begin_[n];
  positions_.assign(begin_.back(), 0);
  std::vector<std::uint32_t> fill(begin_.begin(), begin_.end() - 1);
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (named[i]) positions_[fill[ids[i]]++] = static_cast<std::uint32_t>(i);
  }
}

bool TNameIndex::FoldedAt(std::string_view text, std::size_t at, std::string_view upperName) {
  auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  std::size_t k = 0;
  while (k < upperName.size() && upper(text[at + k]) == upperName[k]) ++k;
  return k == upperName.size();
}

bool TNameIndex::ContainsFolded(std::string_view text, std::string_view upperName) {
  if (upperName.empty() || upperName.size() > text.size()) return false;
  for (std::size_t at = 0; at + upperName.size() <= text.size(); ++at) {
    if (FoldedAt(text, at, upperName)) return true;
  }
  return false;
}

namespace {

// How common the bytes of a window are in game text: blanks and the commonest letters. Windows
// of rarer bytes are filed in preference, so that fewer lookups need checking.
int Commonness(std::string_view window) {
  static const auto common = [] {
    std::array<bool, 256> table{};
    for (char c : std::string_view(" etaoinshr")) table[static_cast<unsigned char>(c)] = true;
    return table;
  }();
  int n = 0;
  for (char c : window) n += common[static_cast<unsigned char>(c)];
  return n;
}

// The shift that leaves as many top bits of a 64-bit hash as a table of size (a power of two, at
// least atLeast) needs.
std::uint32_t PowerOfTwoShift(std::size_t atLeast, std::size_t& size) {
  std::uint32_t log = 1;
  while ((std::size_t{1} << log) < atLeast) ++log;
  size = std::size_t{1} << log;
  return 64 - log;
}

}  // namespace

template <typename W>
void TWindowFilter<W>::Clear() {
  texts_.clear();
  ids_.clear();
  entries_.clear();
  uses_.clear();
  marks_.clear();
  markShift_ = 63;
  slots_.clear();
  slotShift_ = 63;
}

template <typename W>
void TWindowFilter<W>::Add(std::uint32_t id, std::string_view text) {
  const auto index = static_cast<std::uint32_t>(texts_.size());
  texts_.emplace_back(text);
  ids_.push_back(id);
  // The stride consecutive offsets whose windows are least shared with texts filed before and
  // least common.
  std::vector<W> windows(text.size() - kWindow + 1);
  for (std::size_t o = 0; o < windows.size(); ++o) windows[o] = WindowAt(text.data() + o);
  auto uses = [this](W window) {
    const auto at = uses_.find(window);
    return at == uses_.end() ? 0u : at->second;
  };
  std::vector<long> costs(windows.size());
  for (std::size_t o = 0; o < windows.size(); ++o) {
    costs[o] = 8 * static_cast<long>(uses(windows[o])) + Commonness(text.substr(o, kWindow));
  }
  std::size_t best = 0;
  long bestCost = -1;
  for (std::size_t o = 0; o + stride_ <= windows.size(); ++o) {
    long cost = 0;
    for (std::size_t k = 0; k < stride_; ++k) cost += costs[o + k];
    if (bestCost < 0 || cost < bestCost) {
      bestCost = cost;
      best = o;
    }
  }
  for (std::size_t k = 0; k < stride_; ++k) {
    entries_.push_back({windows[best + k], windows[0], index, static_cast<std::uint32_t>(best + k),
                        static_cast<std::uint32_t>(text.size())});
    ++uses_[windows[best + k]];
  }
}

template <typename W>
void TWindowFilter<W>::Compile() {
  uses_.clear();
  if (texts_.empty()) return;
  std::stable_sort(entries_.begin(), entries_.end(),
                   [](const TEntry& a, const TEntry& b) { return a.Window < b.Window; });
  std::size_t markCount = 0;
  // Sparse enough that a window of the line rarely hits a mark that no filed window set.
  markShift_ = PowerOfTwoShift(
      std::clamp<std::size_t>(32 * entries_.size(), 4096, std::size_t{1} << 16), markCount);
  marks_.assign(markCount, 0);
  std::size_t distinct = 0;
  for (std::size_t k = 0; k < entries_.size(); ++k) {
    distinct += k == 0 || entries_[k].Window != entries_[k - 1].Window;
  }
  std::size_t slotCount = 0;
  slotShift_ = PowerOfTwoShift(2 * distinct, slotCount);
  slots_.assign(slotCount, TSlot{});
  for (std::size_t k = 0; k < entries_.size();) {
    const W window = entries_[k].Window;
    std::size_t end = k;
    while (end < entries_.size() && entries_[end].Window == window) ++end;
    const std::uint64_t mark = Hash(window) >> markShift_;
    marks_[mark] = 1;
    std::size_t at = Hash(window) >> slotShift_;
    while (slots_[at].Begin != slots_[at].End) at = (at + 1) & (slotCount - 1);
    slots_[at] = {window, static_cast<std::uint32_t>(k), static_cast<std::uint32_t>(end)};
    k = end;
  }
}

template <typename W>
const typename TWindowFilter<W>::TSlot* TWindowFilter<W>::Find(W window) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = Hash(window) >> slotShift_;; at = (at + 1) & mask) {
    const TSlot& slot = slots_[at];
    if (slot.Begin == slot.End) return nullptr;
    if (slot.Window == window) return &slot;
  }
}

template class TWindowFilter<std::uint32_t>;
template class TWindowFilter<std::uint64_t>;

void TRuleIndex::Clear() {
  rules_.clear();
  fragments_.clear();
  needles_.clear();
  isAnchor_.clear();
  needs_.clear();
  anchorBegin_.clear();
  anchored_.clear();
  long_.Clear();
  middling_.Clear();
  shortish_.Clear();
  short_.clear();
  shortScan_ = TTriggerScanner();
  shortScanned_ = false;
}

void TRuleIndex::Build(const std::vector<std::string>& rules) {
  Clear();
  rules_.reserve(rules.size());
  for (const std::string& entry : rules) {
    TCutRule rule;
    const TRuleText text = SplitRule(entry);
    rule.Class = text.Class;
    rule.Pattern = text.Pattern;
    rule.Fragments = CutPattern(rule.Pattern);
    rules_.push_back(std::move(rule));
  }

  // Each rule is filed under the longest fragment it requires, the one least likely to occur;
  // the others are checked once that one is found. A rule without a first fragment never
  // matches and is filed nowhere.
  constexpr std::uint32_t kNever = 3;
  std::vector<std::uint32_t> anchors(rules_.size(), 0);
  needs_.assign(rules_.size(), TNeeds{{0, 0}, kNever});
  std::unordered_map<std::string, std::uint32_t> numbers;
  auto number = [&](const std::string& text) {
    auto [at, added] = numbers.emplace(text, static_cast<std::uint32_t>(fragments_.size()));
    if (added) fragments_.push_back(text);
    return at->second;
  };
  for (std::size_t i = 0; i < rules_.size(); ++i) {
    const TFragments& f = rules_[i].Fragments;
    if (f.First.empty()) continue;
    const std::string* required[3] = {&f.First};
    std::size_t count = 1;
    if (!f.Second.empty()) {
      required[count++] = &f.Second;
      if (!f.Third.empty()) required[count++] = &f.Third;
    }
    std::uint32_t ids[3];
    std::size_t longest = 0;
    for (std::size_t k = 0; k < count; ++k) {
      ids[k] = number(*required[k]);
      if (required[k]->size() > required[longest]->size()) longest = k;
    }
    anchors[i] = ids[longest];
    TNeeds& needs = needs_[i];
    needs.Count = 0;
    for (std::size_t k = 0; k < count; ++k) {
      if (ids[k] != ids[longest]) needs.Other[needs.Count++] = ids[k];
    }
  }

  const std::size_t fragments = fragments_.size();
  needles_.clear();
  for (const std::string& fragment : fragments_) needles_.emplace_back(fragment);
  isAnchor_.assign(fragments, false);
  anchorBegin_.assign(fragments + 1, 0);
  for (std::size_t i = 0; i < rules_.size(); ++i) {
    if (needs_[i].Count == kNever) continue;
    isAnchor_[anchors[i]] = true;
    ++anchorBegin_[anchors[i] + 1];
  }
  for (std::size_t f = 0; f < fragments; ++f) anchorBegin_[f + 1] += anchorBegin_[f];
  anchored_.assign(anchorBegin_[fragments], 0);
  std::vector<std::uint32_t> fill(anchorBegin_.begin(), anchorBegin_.end() - 1);
  for (std::size_t i = 0; i < rules_.size(); ++i) {
    if (needs_[i].Count != kNever) anchored_[fill[anchors[i]]++] = static_cast<std::uint32_t>(i);
  }
  // A pass of windows over the line costs about as much as searching it for a few anchors, so a
  // tier of no more than that many is searched for one by one.
  struct TTier {
    TWindowFilter<std::uint64_t>* Long;
    TWindowFilter<std::uint32_t>* Short;
    std::size_t MinLength, Few;
    std::vector<std::uint32_t> Anchors;
  } tiers[] = {{&long_, nullptr, long_.MinLength(), 0, {}},
               {nullptr, &middling_, middling_.MinLength(), 4, {}},
               {nullptr, &shortish_, shortish_.MinLength(), 4, {}}};
  for (std::size_t f = 0; f < fragments; ++f) {
    if (!isAnchor_[f]) continue;
    const auto id = static_cast<std::uint32_t>(f);
    TTier* tier = nullptr;
    for (TTier& t : tiers) {
      if (!tier && fragments_[f].size() >= t.MinLength) tier = &t;
    }
    (tier ? tier->Anchors : short_).push_back(id);
  }
  for (TTier& t : tiers) {
    if (t.Anchors.size() <= t.Few) {
      short_.insert(short_.end(), t.Anchors.begin(), t.Anchors.end());
      continue;
    }
    for (std::uint32_t id : t.Anchors) {
      if (t.Long) t.Long->Add(id, fragments_[id]);
      if (t.Short) t.Short->Add(id, fragments_[id]);
    }
    if (t.Long) t.Long->Compile();
    if (t.Short) t.Short->Compile();
  }
  // More than one anchor searched for one by one are found together by their rarest bytes.
  if (short_.size() > 1) {
    for (std::uint32_t f : short_) shortScan_.Add(fragments_[f]);
    shortScanned_ = shortScan_.Compile();
  }
}

bool TRuleIndex::Occurs(std::uint32_t fragment, std::string_view line, TScratch& scratch) const {
  if (scratch.Mark[fragment] == scratch.Line) return true;
  // Every anchor that occurs has been found by now.
  if (scratch.Miss[fragment] == scratch.Line || isAnchor_[fragment]) return false;
  const bool occurs = Contains(line, needles_[fragment]);
  (occurs ? scratch.Mark : scratch.Miss)[fragment] = scratch.Line;
  return occurs;
}

long TRuleIndex::FindFirst(std::string_view line, TScratch& scratch) const {
  if (anchored_.empty()) return -1;
  // Marks of earlier lines, of this index or another, are all below the line's number.
  if (scratch.Mark.size() < fragments_.size()) {
    scratch.Mark.assign(fragments_.size(), 0);
    scratch.Miss.assign(fragments_.size(), 0);
    scratch.Line = 0;
  }
  if (++scratch.Line == 0) {
    std::fill(scratch.Mark.begin(), scratch.Mark.end(), 0);
    std::fill(scratch.Miss.begin(), scratch.Miss.end(), 0);
    scratch.Line = 1;
  }
  std::vector<std::uint32_t>& seen = scratch.Seen;
  seen.clear();
  std::uint32_t* mark = scratch.Mark.data();
  const std::uint32_t number = scratch.Line;
  auto found = [&seen, mark, number](std::uint32_t f) {
    if (mark[f] == number) return;
    mark[f] = number;
    seen.push_back(f);
  };
  long_.Scan(line, found);
  middling_.Scan(line, found);
  shortish_.Scan(line, found);
  if (shortScanned_) {
    shortScan_.Scan(line, [&](std::uint32_t k) { found(short_[k]); });
  } else {
    for (std::uint32_t f : short_) {
      if (Contains(line, needles_[f])) found(f);
    }
  }
  // The first rule in file order among those whose anchor occurs and whose other fragments do.
  std::size_t best = rules_.size();
  for (std::size_t s = 0; s < seen.size(); ++s) {
    const std::uint32_t f = seen[s];
    for (std::uint32_t k = anchorBegin_[f]; k < anchorBegin_[f + 1]; ++k) {
      const std::uint32_t r = anchored_[k];
      if (r >= best) break;
      const TNeeds& needs = needs_[r];
      bool all = true;
      for (std::uint32_t n = 0; n < needs.Count && all; ++n) {
        all = Occurs(needs.Other[n], line, scratch);
      }
      if (all) {
        best = r;
        break;
      }
    }
  }
  return best == rules_.size() ? -1 : static_cast<long>(best);
}

}  // namespace tavrix
