#include "rules/literals.h"

#include <algorithm>
#include <array>
#include <utility>

namespace tavrix {

namespace {

// Roughly how often a byte stands in game text, in parts of 1,500: blanks and the common lower-case
// letters most, capitals, digits and punctuation seldom.
const std::array<double, 256>& Frequencies() {
  static const std::array<double, 256> table = [] {
    std::array<double, 256> f{};
    f.fill(2);
    constexpr std::string_view kLetters = "etaoinsrhdlcumwfgypbvkjxqz";
    constexpr double kLetterFrequency[] = {100, 70, 65, 60, 55, 55, 50, 50, 45, 35, 33, 20, 22,
                                           20,  17, 17, 16, 15, 14, 12, 8,  6,  1,  1,  1,  1};
    for (std::size_t i = 0; i < kLetters.size(); ++i) {
      f[static_cast<unsigned char>(kLetters[i])] = kLetterFrequency[i];
    }
    for (int c = 'A'; c <= 'Z'; ++c) f[c] = 3;
    for (int c = '0'; c <= '9'; ++c) f[c] = 4;
    f['.'] = f[','] = 10;
    f[' '] = 170;
    return f;
  }();
  return table;
}

// How often a byte as the set compares it stands in a line: a folded letter stands for both.
double Frequency(unsigned char c, bool folded) {
  const auto& f = Frequencies();
  if (folded && c >= 'A' && c <= 'Z') return (f[c] + f[c - 'A' + 'a']) / 1500;
  if (folded && c >= 'a' && c <= 'z') return (f[c] + f[c - 'a' + 'A']) / 1500;
  return f[c] / 1500;
}

// Whether a byte is one of the commonest of game text, folded or not.
bool IsCommon(unsigned char c) {
  static const auto table = [] {
    std::array<bool, 256> common{};
    for (char c : std::string_view(" etaoinshrETAOINSHR"))
      common[static_cast<unsigned char>(c)] = true;
    return common;
  }();
  return table[c];
}

unsigned Log2AtLeast(std::size_t n) {
  unsigned log = 0;
  while ((std::size_t{1} << log) < n) ++log;
  return log;
}

// A pair of bytes of a literal, folded as the set compares: first | second << 8, as the scan of a
// line forms it.
std::uint32_t PairOf(std::string_view text, std::size_t at, bool folded) {
  auto byte = [&](std::size_t k) {
    const auto c = static_cast<unsigned char>(text[k]);
    return std::uint32_t{folded && c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A')
                                                        : c};
  };
  return byte(at) | byte(at + 1) << 8;
}

// What the passes over a line cost, about, relative to a walk over its pairs: a walk over the
// windows at every second place, or at every fourth, and each table looked up there; one over the
// 4-byte windows at every place; a search for one literal alone; a walk of the automaton; and the
// compares of a literal where its key stands: kCompare for each expected at a place, kHit for each
// literal of a walk over pairs (literals are made of words the lines hold, so their pairs stand in
// lines more often than the bytes' frequencies say).
constexpr double kPairs = 1, kSecond = 1.2, kFourth = 0.6, kTable = 0.15, kEvery = 2.5;
constexpr double kAlone = 0.27, kAutomaton = 2;
constexpr double kCompare = 4, kHit = 0.05;

constexpr std::size_t kMostOffsets = 256;  // places of a long literal weighed for its key
// The largest automaton walked instead of the keys: its table of 4-byte cells stays in the
// processor's nearest cache.
constexpr std::size_t kAutomatonStates = 2048, kAutomatonCells = 8192;

}  // namespace

std::uint32_t TLiteralSet::Add(std::string_view text) {
  auto hashOf = [this](std::string_view t) {
    std::uint64_t h = t.size() * kMix;
    std::size_t k = 0;
    for (; k + 8 <= t.size(); k += 8) {
      const std::uint64_t w = Load<8>(t.data() + k);
      h = ((h ^ (folded_ ? Fold64(w) : w)) * kMix) ^ (h >> 29);
    }
    for (; k < t.size(); ++k) {
      const auto c = static_cast<unsigned char>(t[k]);
      h = ((h ^ (folded_ ? FoldByte(c) : c)) * kMix) ^ (h >> 29);
    }
    return h ^ (h >> 32);
  };
  if (2 * (texts_.size() + 1) > numbers_.size()) {
    // The table of numbers doubles, each number filed again.
    std::vector<std::uint32_t> grown(std::max<std::size_t>(64, 2 * numbers_.size()), 0);
    for (std::uint32_t id = 0; id < texts_.size(); ++id) {
      std::size_t at = hashOf(texts_[id]) & (grown.size() - 1);
      while (grown[at] != 0) at = (at + 1) & (grown.size() - 1);
      grown[at] = id + 1;
    }
    numbers_.swap(grown);
  }
  std::size_t at = hashOf(text) & (numbers_.size() - 1);
  for (; numbers_[at] != 0; at = (at + 1) & (numbers_.size() - 1)) {
    const std::uint32_t id = numbers_[at] - 1;
    if (texts_[id].size() == text.size() && SameAt(texts_[id].data(), text)) return id;
  }
  const auto id = static_cast<std::uint32_t>(texts_.size());
  numbers_[at] = id + 1;
  texts_.push_back(text);
  return id;
}

void TLiteralSet::Reserve(std::size_t texts) {
  if (!texts_.empty() || texts == 0) return;
  texts_.reserve(texts);
  std::size_t size = 64;
  while (size < 2 * (texts + 1)) size *= 2;
  if (size > numbers_.size()) numbers_.assign(size, 0);
}

void TLiteralSet::Compile() { Compile(std::vector<bool>(texts_.size(), true)); }

void TLiteralSet::Compile(const std::vector<bool>& sought) {
  std::vector<std::uint32_t>().swap(numbers_);
  sought_.assign(texts_.size(), false);
  std::vector<std::uint32_t> ids;
  for (std::uint32_t id = 0; id < texts_.size(); ++id) {
    if (id < sought.size() && sought[id] && !texts_[id].empty()) {
      sought_[id] = true;
      ids.push_back(id);
    }
  }
  // Shorter literals have fewer keys to choose from, so they choose first.
  std::stable_sort(ids.begin(), ids.end(), [this](std::uint32_t a, std::uint32_t b) {
    return texts_[a].size() < texts_[b].size();
  });
  Lay(std::move(ids));
}

namespace {

// Chooses each literal's pair: the one least often in game text, weighed by how many literals
// are filed under it already. Gives the compares a place of a line costs, on average; stops
// counting once they pass most.
double ChoosePairs(const TTextList& texts, const std::vector<std::uint32_t>& ids, bool folded,
                   std::vector<std::uint16_t>* offsets, double most) {
  std::vector<std::uint16_t> uses(1 << 16, 0);
  double compares = 0;
  for (std::size_t j = 0; j < ids.size() && compares <= most; ++j) {
    const std::string_view text = texts[ids[j]];
    if (text.size() == 1) {
      compares += Frequency(static_cast<unsigned char>(text[0]), folded);
      continue;
    }
    double best = 0;
    std::size_t bestAt = 0;
    const std::size_t places = std::min(text.size() - 1, kMostOffsets);
    for (std::size_t o = 0; o < places; ++o) {
      const double cost = Frequency(static_cast<unsigned char>(text[o]), folded) *
                          Frequency(static_cast<unsigned char>(text[o + 1]), folded) *
                          (1 + uses[PairOf(text, o, folded)]);
      if (o == 0 || cost < best) {
        best = cost;
        bestAt = o;
      }
    }
    std::uint16_t& used = uses[PairOf(text, bestAt, folded)];
    if (used < 0xFFFF) ++used;
    compares += best;
    if (offsets) (*offsets)[j] = static_cast<std::uint16_t>(bestAt);
  }
  return compares;
}

// The bits of a window table for so many entries: sparse enough that a window of the line rarely
// finds a bit that no filed window set.
unsigned BitLog(std::size_t entries) { return std::clamp(Log2AtLeast(16 * entries), 12u, 23u); }

}  // namespace

bool TLiteralSet::Automate(const std::vector<std::uint32_t>& ids) {
  automaton_ = TAutomaton{};
  // The trie of the literals, as the set compares their bytes.
  struct TNode {
    std::vector<std::pair<unsigned char, std::uint32_t>> Children;
    std::uint32_t Own = kNone;
  };
  std::vector<TNode> trie(1);
  for (std::uint32_t id : ids) {
    std::uint32_t state = 0;
    for (char ch : texts_[id]) {
      const auto c =
          folded_ ? FoldByte(static_cast<unsigned char>(ch)) : static_cast<unsigned char>(ch);
      std::uint32_t child = kNone;
      for (const auto& [byte, to] : trie[state].Children) {
        if (byte == c) child = to;
      }
      if (child == kNone) {
        child = static_cast<std::uint32_t>(trie.size());
        trie[state].Children.emplace_back(c, child);
        trie.emplace_back();
      }
      state = child;
      if (trie.size() > kAutomatonStates) return false;
    }
    trie[state].Own = id;
  }
  // Bytes that stand in no literal all behave alike: they lead back to the start.
  std::uint8_t* classOf = automaton_.ClassOf;
  std::uint32_t classes = 1;
  for (const TNode& node : trie) {
    for (const auto& child : node.Children) {
      if (classOf[child.first] != 0) continue;
      if (classes == 255) return false;
      classOf[child.first] = static_cast<std::uint8_t>(classes++);
    }
  }
  if (folded_) {
    for (int c = 'a'; c <= 'z'; ++c) classOf[c] = classOf[c - 'a' + 'A'];
  }
  const std::size_t states = trie.size(), width = classes + 1;
  if (states * width > kAutomatonCells) return false;

  // Breadth first, so that a state's suffix (its failure state) is complete before the state.
  std::vector<std::uint32_t> delta(states * classes, 0), fail(states, 0), order;
  order.reserve(states);
  automaton_.Own.assign(states, kNone);
  automaton_.OutLink.assign(states, kNone);
  order.push_back(0);
  for (std::size_t k = 0; k < order.size(); ++k) {
    const std::uint32_t s = order[k];
    automaton_.Own[s] = trie[s].Own;
    if (s != 0) {
      const std::uint32_t f = fail[s];
      automaton_.OutLink[s] = automaton_.Own[f] != kNone ? f : automaton_.OutLink[f];
      std::copy_n(delta.begin() + f * classes, classes, delta.begin() + s * classes);
    }
    for (const auto& [byte, to] : trie[s].Children) {
      std::uint32_t& cell = delta[s * classes + classOf[byte]];
      fail[to] = s == 0 ? 0 : cell;
      cell = to;
      order.push_back(to);
    }
  }
  automaton_.Next.assign(states * width, 0);
  for (std::size_t s = 0; s < states; ++s) {
    for (std::size_t c = 0; c < classes; ++c) {
      const std::uint32_t to = delta[s * classes + c];
      const bool output = automaton_.Own[to] != kNone || automaton_.OutLink[to] != kNone;
      automaton_.Next[s * width + c] =
          static_cast<std::uint32_t>(to * width) | (output ? TAutomaton::kOutput : 0);
    }
    automaton_.Next[s * width + classes] = static_cast<std::uint32_t>(s);
  }
  automaton_.Classes = classes;
  return true;
}

void TLiteralSet::Lay(std::vector<std::uint32_t> ids) {
  // The ids come shortest first, and every list below takes whole groups of them in that order:
  // each list is shortest first too, as the choosing of keys needs.
  longest_ = 0;
  for (std::uint32_t id : ids) longest_ = std::max(longest_, texts_[id].size());
  // The literals by length: those of 1 to 3 bytes, 4 to 6, 7 and 8, 9 and 10, and 11 or more, as
  // short as the keys of each kind need.
  enum TKind { kRest, kQuads, kSextets, kOctetsByTwo, kOctets, kKinds };
  constexpr std::size_t kShortest[] = {1, 4, 7, 9, 11};
  constexpr std::size_t kGroups = std::size(kShortest);
  std::vector<std::uint32_t> groups[kGroups];
  for (std::uint32_t id : ids) {
    const std::size_t size = texts_[id].size();
    std::size_t g = kGroups - 1;
    while (size < kShortest[g]) --g;
    groups[g].push_back(id);
  }
  // The shorter groups go under pairs or are searched for alone (the rest); the longer ones under
  // the longest windows they allow: a longer window is shared by fewer literals and stands in
  // fewer lines.
  constexpr TKind kLayouts[][kGroups] = {
      {kRest, kRest, kRest, kRest, kRest},
      {kRest, kRest, kRest, kRest, kOctets},
      {kRest, kRest, kRest, kOctetsByTwo, kOctets},
      {kRest, kRest, kSextets, kOctetsByTwo, kOctets},
      {kRest, kQuads, kSextets, kOctetsByTwo, kOctets},
  };
  auto falseHits = [](std::size_t count, std::size_t stride) {
    const std::size_t entries = count * stride;
    return static_cast<double>(entries) / static_cast<double>(std::size_t{1} << BitLog(entries));
  };
  // The cost of the rest, by how many of the shorter groups it holds: under pairs, or each literal
  // alone (only where a literal is compared as its bytes stand); no more than most is worked out.
  auto restCost = [&](std::size_t groupsIn, double most, bool& alone) {
    std::vector<std::uint32_t> rest;
    for (std::size_t g = 0; g < groupsIn; ++g)
      rest.insert(rest.end(), groups[g].begin(), groups[g].end());
    const auto count = static_cast<double>(rest.size());
    const double byItself = folded_ ? 1e300 : kAlone * count;
    double paired = rest.empty() ? 0.0 : kPairs + kHit * count;
    if (!rest.empty() && paired < std::min(most, byItself)) {
      paired += kCompare * ChoosePairs(texts_, rest, folded_, nullptr,
                                       (std::min(most, byItself) - paired) / kCompare);
    }
    alone = byItself <= paired;
    return std::min(byItself, paired);
  };
  // From the layout with the most windows down, so that the cost of the pairs of a large set is
  // weighed only as far as it could still win.
  std::size_t best = 0;
  bool bestAlone = false;
  double bestCost = 1e300;
  for (std::size_t l = std::size(kLayouts); l-- > 0;) {
    std::size_t inRest = 0, count[kKinds] = {};
    while (inRest < kGroups && kLayouts[l][inRest] == kRest) ++inRest;
    for (std::size_t g = inRest; g < kGroups; ++g) count[kLayouts[l][g]] += groups[g].size();
    double cost = 0;
    if (count[kQuads] > 0) cost += kEvery + kCompare * falseHits(count[kQuads], 1);
    // One walk at every second place, or at every fourth, for the other windows.
    if (count[kSextets] > 0 || count[kOctetsByTwo] > 0) {
      cost += kSecond;
    } else if (count[kOctets] > 0) {
      cost += kFourth;
    }
    if (count[kSextets] > 0) cost += kCompare * falseHits(count[kSextets], 2) / 2;
    if (count[kOctetsByTwo] > 0) cost += kTable + kCompare * falseHits(count[kOctetsByTwo], 2) / 2;
    if (count[kOctets] > 0) cost += kTable + kCompare * falseHits(count[kOctets], 4) / 4;
    bool alone = false;
    if (cost < bestCost) cost += restCost(inRest, bestCost - cost, alone);
    if (cost < bestCost) {
      best = l;
      bestCost = cost;
      bestAlone = alone;
    }
  }
  // A set whose automaton stays small is walked by it instead, a step a byte, when that costs
  // less than its keys would.
  few_.clear();
  FilePairs({});
  if (!ids.empty() && kAutomaton < bestCost && Automate(ids)) return;
  // The lists of a large set take room of their own: each is given up once it is used.
  std::vector<std::uint32_t>().swap(ids);
  std::vector<std::uint32_t> into[kKinds];
  for (std::size_t g = 0; g < kGroups; ++g) {
    std::vector<std::uint32_t>& to = into[kLayouts[best][g]];
    if (to.empty()) {
      to = std::move(groups[g]);
    } else {
      to.insert(to.end(), groups[g].begin(), groups[g].end());
    }
    std::vector<std::uint32_t>().swap(groups[g]);
  }
  if (bestAlone) {
    for (std::uint32_t id : into[kRest]) few_.push_back({id, TNeedle(texts_[id])});
  } else {
    FilePairs(std::exchange(into[kRest], {}));
  }
  FileWindows(quads_, std::exchange(into[kQuads], {}), 4, 1);
  FileWindows(sextets_, std::exchange(into[kSextets], {}), 6, 2);
  FileWindows(octetsByTwo_, std::exchange(into[kOctetsByTwo], {}), 8, 2);
  FileWindows(octets_, std::exchange(into[kOctets], {}), 8, 4);
  quads_.Kind = 1;
  sextets_.Kind = 2;
  octetsByTwo_.Kind = 3;
  octets_.Kind = 4;
}

void TLiteralSet::FilePairs(const std::vector<std::uint32_t>& ids) {
  pairs_ = TTier{};
  single_.assign(256, kNone);
  if (ids.empty()) return;
  pairs_.Flags.assign(1 << 16, 0);
  // The spellings a folded byte stands for in a line.
  auto spellings = [this](unsigned char c, unsigned char(&out)[2]) {
    out[0] = c;
    if (folded_ && c >= 'A' && c <= 'Z') {
      out[1] = static_cast<unsigned char>(c - 'A' + 'a');
      return 2;
    }
    return 1;
  };
  std::vector<std::uint16_t> offsets(ids.size(), 0);
  ChoosePairs(texts_, ids, folded_, &offsets, 1e300);
  std::size_t filed = 0;
  for (std::uint32_t id : ids) filed += texts_[id].size() > 1;
  const unsigned bucketLog = Log2AtLeast(std::max<std::size_t>(16, 2 * filed));
  pairs_.BucketShift = 64 - bucketLog;
  pairs_.Begin.assign((std::size_t{1} << bucketLog) + 1, 0);
  auto keyOf = [&](std::size_t j) {
    const std::uint32_t pair = PairOf(texts_[ids[j]], offsets[j], folded_);
    return PairKey(static_cast<unsigned char>(pair & 0xFF), static_cast<unsigned char>(pair >> 8));
  };
  auto bucketOf = [this](std::uint32_t key) { return (key * kMix) >> pairs_.BucketShift; };
  for (std::size_t j = 0; j < ids.size(); ++j) {
    const std::string_view text = texts_[ids[j]];
    unsigned char first[2], second[2];
    if (text.size() == 1) {
      const int n =
          spellings(folded_ ? FoldByte(text[0]) : static_cast<unsigned char>(text[0]), first);
      for (int a = 0; a < n; ++a) {
        single_[first[a]] = ids[j];
        for (unsigned next = 0; next < 256; ++next) {
          pairs_.Flags[PairKey(first[a], static_cast<unsigned char>(next))] |= kSingle;
        }
      }
      continue;
    }
    const std::uint32_t pair = PairOf(text, offsets[j], folded_);
    const int na = spellings(static_cast<unsigned char>(pair & 0xFF), first);
    const int nb = spellings(static_cast<unsigned char>(pair >> 8), second);
    for (int a = 0; a < na; ++a) {
      for (int b = 0; b < nb; ++b) pairs_.Flags[PairKey(first[a], second[b])] |= kPaired;
    }
    ++pairs_.Begin[bucketOf(keyOf(j)) + 1];
  }
  for (std::size_t b = 1; b < pairs_.Begin.size(); ++b) pairs_.Begin[b] += pairs_.Begin[b - 1];
  pairs_.Entries.resize(filed);
  // Placed by a cursor per bucket that ends where the next bucket starts; then moved back.
  for (std::size_t j = 0; j < ids.size(); ++j) {
    if (texts_[ids[j]].size() == 1) continue;
    const std::uint32_t key = keyOf(j);
    pairs_.Entries[pairs_.Begin[bucketOf(key)]++] = {ids[j], offsets[j],
                                                     static_cast<std::uint16_t>(key)};
  }
  for (std::size_t b = pairs_.Begin.size() - 1; b > 0; --b) pairs_.Begin[b] = pairs_.Begin[b - 1];
  pairs_.Begin[0] = 0;
}

void TLiteralSet::FileWindows(TTier& tier, const std::vector<std::uint32_t>& ids, std::size_t size,
                              std::size_t stride) {
  tier = TTier{};
  if (ids.empty()) return;
  const std::size_t entries = ids.size() * stride;
  const unsigned bitLog = BitLog(entries);
  // About three entries a bucket: their checks tell them apart without a look at their texts,
  // and a large set (a roster of names) keeps fewer bucket starts.
  const unsigned bucketLog = std::clamp(Log2AtLeast(entries / 4), 4u, 40u);
  tier.BitShift = 64 - bitLog;
  tier.BucketShift = 64 - bucketLog;
  tier.Bits.assign((std::size_t{1} << bitLog) / 64, 0);
  tier.Begin.assign((std::size_t{1} << bucketLog) + 1, 0);

  // Each literal is filed under the stride consecutive windows that are least shared with those
  // filed before and least common in game text, weighed by bits of their hashes.
  std::vector<std::uint16_t> uses(1 << 16, 0);
  std::vector<std::uint16_t> offsets(ids.size(), 0);
  std::vector<long> costs;
  std::vector<int> common;
  for (std::size_t j = 0; j < ids.size(); ++j) {
    const std::string_view text = texts_[ids[j]];
    const std::size_t windows = std::min(text.size() - size + 1, kMostOffsets + stride);
    // The common bytes before each place, and what each window costs.
    common.assign(windows + size, 0);
    for (std::size_t p = 0; p + 1 < common.size(); ++p) {
      common[p + 1] = common[p] + IsCommon(static_cast<unsigned char>(text[p]));
    }
    costs.resize(windows);
    for (std::size_t p = 0; p < windows; ++p) {
      const std::uint64_t hash = WindowAt(text.data() + p, size) * kMix;
      costs[p] = 8 * long{uses[hash >> 48]} + common[p + size] - common[p];
    }
    long best = -1, sum = 0;
    for (std::size_t p = 0; p < windows; ++p) {
      sum += costs[p];
      if (p + 1 < stride) continue;
      if (p + 1 > stride) sum -= costs[p - stride];
      if (best < 0 || sum < best) {
        best = sum;
        offsets[j] = static_cast<std::uint16_t>(p + 1 - stride);
      }
    }
    for (std::size_t k = 0; k < stride; ++k) {
      const std::uint64_t hash = WindowAt(text.data() + offsets[j] + k, size) * kMix;
      std::uint16_t& used = uses[hash >> 48];
      if (used < 0xFFFF) ++used;
      const std::uint64_t bit = hash >> tier.BitShift;
      tier.Bits[bit >> 6] |= std::uint64_t{1} << (bit & 63);
      ++tier.Begin[(hash >> tier.BucketShift) + 1];
    }
  }
  for (std::size_t b = 1; b < tier.Begin.size(); ++b) tier.Begin[b] += tier.Begin[b - 1];
  tier.Entries.resize(entries);
  for (std::size_t j = 0; j < ids.size(); ++j) {
    for (std::size_t k = 0; k < stride; ++k) {
      const std::size_t at = offsets[j] + k;
      const std::uint64_t hash = WindowAt(texts_[ids[j]].data() + at, size) * kMix;
      tier.Entries[tier.Begin[hash >> tier.BucketShift]++] = {
          ids[j], static_cast<std::uint16_t>(at), CheckOf(hash, tier.BucketShift)};
    }
  }
  for (std::size_t b = tier.Begin.size() - 1; b > 0; --b) tier.Begin[b] = tier.Begin[b - 1];
  tier.Begin[0] = 0;
}

}  // namespace tavrix
