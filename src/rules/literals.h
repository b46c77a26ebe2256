// The one search for many texts at once that the rule index, the roster lookup and the recognized
// words are built on: which of a fixed set of literal texts occur in a line, and where.
//
// A literal is looked for by a key of its bytes: a pair of bytes, looked up at every place of the
// line in a table of 64 K flags; or, for sets too large for pairs to tell their literals apart, a
// window of 4 or 8 bytes, hashed into a table of bits and looked up at every place or every fourth
// one (a literal filed under 4 consecutive windows has one of them at a fourth place wherever it
// stands). Only where a flag is set are the literals filed under that key compared. Each literal is
// filed under its key that is rarest in game text, so most places of most lines cost one table
// test and nothing else. A set of a very few literals is searched for them one by one instead.
// Compile weighs what each way costs a line for the set at hand and takes the cheapest, so a set of
// a few words and one of 100,000 names are both searched in a few passes over a line.
//
// Portable C++ only, no vector instructions of its own, the same results on any byte order.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "text/bytes.h"

namespace tavrix {

// Texts by number, as views of bytes kept elsewhere. Their starts and sizes are kept apart, which
// takes a quarter less room than views for a set of many short texts (a roster of names).
class TTextList {
 public:
  std::string_view operator[](std::size_t i) const { return {data_[i], sizes_[i]}; }
  std::size_t size() const { return data_.size(); }
  bool empty() const { return data_.empty(); }
  void reserve(std::size_t n) {
    data_.reserve(n);
    sizes_.reserve(n);
  }
  // A text holds less than 4 GB: a rule file's lines all together do.
  void push_back(std::string_view text) {
    data_.push_back(text.data());
    sizes_.push_back(static_cast<std::uint32_t>(text.size()));
  }

 private:
  std::vector<const char*> data_;
  std::vector<std::uint32_t> sizes_;
};

class TLiteralSet {
 public:
  enum class TCase {
    Exact,   // bytes compared as they are
    Folded,  // the letters a to z compared as A to Z; every other byte as it is
  };

  explicit TLiteralSet(TCase mode = TCase::Exact) : folded_(mode == TCase::Folded) {}
  // The tables point into the caller's texts; a set is moved, never copied.
  TLiteralSet(const TLiteralSet&) = delete;
  TLiteralSet& operator=(const TLiteralSet&) = delete;
  TLiteralSet(TLiteralSet&&) = default;
  TLiteralSet& operator=(TLiteralSet&&) = default;

  // Numbers a non-empty text: the same text (once folded, for a folded set) always gets the same
  // number; numbers count from 0 in the order texts are first added. The text is kept as a view:
  // its bytes must stay where they are for as long as the set is used.
  std::uint32_t Add(std::string_view text);
  // Room for so many texts, so that adding them neither copies the list nor files the numbers
  // again, each time it grows.
  void Reserve(std::size_t texts);
  std::size_t Size() const { return texts_.size(); }
  std::string_view Text(std::uint32_t id) const { return texts_[id]; }

  // Files the texts to be looked for (all of them, or those whose place in sought is true) under
  // their keys. A set is searched only once compiled, and takes no more texts after that.
  void Compile();
  void Compile(const std::vector<bool>& sought);
  bool Sought(std::uint32_t id) const { return id < sought_.size() && sought_[id]; }

  // Calls found(number, start) once for every occurrence of a sought text in the line, with the
  // place of its first byte; in no particular order.
  template <typename F>
  void Scan(std::string_view line, F&& found) const;

 private:
  // A literal filed under a key: its number, where the key stands in it, and bits of the key
  // that tell it from most others of its bucket.
  struct TEntry {
    std::uint32_t Id;
    std::uint16_t Offset;
    std::uint16_t Check;
  };
  // The literals filed under keys of one kind: which keys are filed (a flag per pair, or a bit per
  // hash value of a window), and the entries grouped by bucket.
  struct TTier {
    std::vector<std::uint8_t> Flags;  // by pair: kSingle, kPaired
    std::vector<std::uint64_t> Bits;  // by the top bits of a window's hash
    std::uint32_t BitShift = 64;
    std::vector<std::uint32_t> Begin;  // where each bucket's entries start; one more at the end
    std::uint32_t BucketShift = 64;
    std::vector<TEntry> Entries;
    bool Empty() const { return Entries.empty() && Flags.empty(); }
  };
  enum : std::uint8_t { kSingle = 1, kPaired = 2 };  // a literal of one byte starts here; a pair's
  // For a set small enough: the literals' automaton (Aho-Corasick), every transition laid out over
  // the classes of bytes the literals use; one step a byte and no compares. Each row holds the
  // next rows for the classes, then its state's number; a next row with kOutput set is that of a
  // state where a literal ends, itself or down its chain of suffixes.
  struct TAutomaton {
    static constexpr std::uint32_t kOutput = 0x80000000u;
    std::vector<std::uint32_t> Next;
    std::uint32_t Classes = 0;
    std::uint8_t ClassOf[256] = {};
    std::vector<std::uint32_t> Own;  // by state: the literal ending there, kNone for none
    std::vector<std::uint32_t>
        OutLink;  // by state: the nearest state down its suffixes that ends one
    bool Empty() const { return Next.empty(); }
  };
  bool Automate(const std::vector<std::uint32_t>& ids);
  template <typename F>
  void ScanAutomaton(const char* data, std::size_t n, F& found) const;

  static constexpr std::uint64_t kMix = 0x9E3779B97F4A7C15ull;
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

  // The letters a to z of every byte of a word made A to Z, all at once: a byte below 128 gets
  // its top bit set by the first sum from 'a' up and by the second above 'z'.
  static std::uint64_t Fold64(std::uint64_t w) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    const std::uint64_t low = w & (0x7F * kOnes);
    const std::uint64_t fromA = low + (0x80 - 'a') * kOnes;
    const std::uint64_t pastZ = low + (0x80 - 'z' - 1) * kOnes;
    const std::uint64_t lower = fromA & ~pastZ & ~w & (0x80 * kOnes);
    return w ^ (lower >> 2);
  }
  static unsigned char FoldByte(unsigned char c) {
    return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A') : c;
  }
  // A pair of bytes as the scan reads it from a line.
  static std::uint32_t PairKey(unsigned char first, unsigned char second) {
    const unsigned char two[2] = {first, second};
    std::uint16_t key;
    std::memcpy(&key, two, 2);
    return key;
  }
  // The window of Size bytes at a place, as the scan hashes it.
  template <std::size_t Size>
  static std::uint64_t Load(const char* at) {
    std::uint64_t w = 0;
    std::memcpy(&w, at, Size);
    return w;
  }
  std::uint64_t WindowAt(const char* at, std::size_t size) const {
    const std::uint64_t w = size == 8 ? Load<8>(at) : size == 6 ? Load<6>(at) : Load<4>(at);
    return folded_ ? Fold64(w) : w;
  }
  static std::uint16_t CheckOf(std::uint64_t hash, std::uint32_t bucketShift) {
    return static_cast<std::uint16_t>(hash >> (bucketShift - 16));
  }
  // Whether the text stands at at, as the set compares; most literals compared differ in their
  // first 8 bytes.
  bool SameAt(const char* at, std::string_view text) const {
    const char* b = text.data();
    std::size_t n = text.size();
    if (folded_) {
      for (; n >= 8; n -= 8, at += 8, b += 8) {
        if (Fold64(Load<8>(at)) != Fold64(Load<8>(b))) return false;
      }
      for (std::size_t k = 0; k < n; ++k) {
        if (FoldByte(static_cast<unsigned char>(at[k])) !=
            FoldByte(static_cast<unsigned char>(b[k])))
          return false;
      }
      return true;
    }
    for (; n >= 8; n -= 8, at += 8, b += 8) {
      if (Load<8>(at) != Load<8>(b)) return false;
    }
    return std::memcmp(at, b, n) == 0;
  }

  void Lay(std::vector<std::uint32_t> ids);
  void FilePairs(const std::vector<std::uint32_t>& ids);
  void FileWindows(TTier& tier, const std::vector<std::uint32_t>& ids, std::size_t size,
                   std::size_t stride);

  template <typename F>
  void ScanPairs(const char* data, std::size_t n, F& found) const;
  struct TWindows;
  template <bool Fold, typename F>
  void TestWindow(const TWindows& tier, std::uint64_t window, const char* data, std::size_t n,
                  std::size_t at, F& found) const;
  template <bool Fold, typename F>
  void ScanWindows(const char* data, std::size_t n, F& found) const;
  template <bool Fold, typename F>
  void ScanEvery(const char* data, std::size_t n, F& found) const;
  template <bool Fold, bool Sextets, bool Pairs, bool Fours, typename F>
  void ScanSecond(const char* data, std::size_t n, F& found) const;
  // Compares the literals of a bucket whose check matches with the line; out of the walk over
  // the windows, where it is seldom needed, and in the walk over the pairs.
  template <typename F>
  __attribute__((noinline)) void Verify(const TTier& tier, std::uint64_t bucket,
                                        std::uint16_t check, const char* data, std::size_t n,
                                        std::size_t at, F& found) const {
    VerifyHere(tier, bucket, check, data, n, at, found);
  }
  template <typename F>
  __attribute__((always_inline)) void VerifyHere(const TTier& tier, std::uint64_t bucket,
                                                 std::uint16_t check, const char* data,
                                                 std::size_t n, std::size_t at, F& found) const {
    for (std::uint32_t k = tier.Begin[bucket]; k < tier.Begin[bucket + 1]; ++k) {
      const TEntry& e = tier.Entries[k];
      if (e.Check != check || e.Offset > at) continue;
      const std::size_t start = at - e.Offset;
      const std::string_view text = texts_[e.Id];
      if (start + text.size() <= n && SameAt(data + start, text)) found(e.Id, start);
    }
  }

  bool folded_;
  TTextList texts_;
  std::size_t longest_ = 0;  // of the literals sought
  std::vector<bool> sought_;
  // While texts are added: their numbers, by hash of their (folded) text.
  std::vector<std::uint32_t> numbers_;

  TAutomaton automaton_;
  std::vector<std::pair<std::uint32_t, TNeedle>> few_;  // searched for one by one
  std::vector<std::uint32_t> single_;  // the literal of one byte, by that byte; kNone for none
  TTier pairs_;                        // keyed by a pair of bytes, at every place
  TTier quads_;                        // by a window of 4 bytes, at every place
  TTier sextets_;                      // by 2 consecutive windows of 6, at every second place
  TTier octetsByTwo_;                  // by 2 consecutive windows of 8, at every second place
  TTier octets_;                       // by 4 consecutive windows of 8, at every fourth place
};

template <typename F>
void TLiteralSet::Scan(std::string_view line, F&& found) const {
  const char* data = line.data();
  const std::size_t n = line.size();
  if (!automaton_.Empty()) return ScanAutomaton(data, n, found);
  for (const auto& [id, needle] : few_) {
    for (std::size_t from = 0; from < n;) {
      const std::size_t at = FindText(line.substr(from), needle);
      if (at == std::string_view::npos) break;
      found(id, from + at);
      from += at + 1;
    }
  }
  if (!pairs_.Empty()) ScanPairs(data, n, found);
  if (folded_) {
    ScanWindows<true>(data, n, found);
  } else {
    ScanWindows<false>(data, n, found);
  }
}

template <bool Fold, typename F>
void TLiteralSet::ScanWindows(const char* data, std::size_t n, F& found) const {
  if (!quads_.Empty()) ScanEvery<Fold>(data, n, found);
  const int kinds =
      (sextets_.Empty() ? 0 : 4) | (octetsByTwo_.Empty() ? 0 : 2) | (octets_.Empty() ? 0 : 1);
  switch (kinds) {
    case 1:
      return ScanSecond<Fold, false, false, true>(data, n, found);
    case 2:
      return ScanSecond<Fold, false, true, false>(data, n, found);
    case 3:
      return ScanSecond<Fold, false, true, true>(data, n, found);
    case 4:
      return ScanSecond<Fold, true, false, false>(data, n, found);
    case 5:
      return ScanSecond<Fold, true, false, true>(data, n, found);
    case 6:
      return ScanSecond<Fold, true, true, false>(data, n, found);
    case 7:
      return ScanSecond<Fold, true, true, true>(data, n, found);
    default:
      return;
  }
}

template <typename F>
void TLiteralSet::ScanAutomaton(const char* data, std::size_t n, F& found) const {
  const TAutomaton& a = automaton_;
  const std::uint32_t* next = a.Next.data();
  const std::uint8_t* classOf = a.ClassOf;
  const auto* bytes = reinterpret_cast<const unsigned char*>(data);
  auto step = [&](std::uint32_t& row, std::size_t at) {
    row = next[row + classOf[bytes[at]]];
    if ((row & TAutomaton::kOutput) == 0) return;
    row &= ~TAutomaton::kOutput;
    std::uint32_t state = next[row + a.Classes];
    if (a.Own[state] == kNone) state = a.OutLink[state];
    for (; state != kNone; state = a.OutLink[state]) {
      const std::uint32_t id = a.Own[state];
      found(id, at + 1 - texts_[id].size());
    }
  };
  // Each step waits for the one before, so the line is walked in two halves side by side: the
  // first goes on past the middle by the longest literal less one byte, so that it sees every
  // occurrence that starts in front of the middle; the second starts afresh at the middle and
  // gives only those that start there or after it.
  const std::size_t reach = longest_ > 0 ? longest_ - 1 : 0;
  std::uint32_t first = 0, second = 0;
  if (n < 2 * reach + 16) {
    for (std::size_t i = 0; i < n; ++i) step(first, i);
    return;
  }
  const std::size_t middle = n / 2, firstEnd = middle + reach;
  auto firstStep = [&](std::size_t at) {
    // Past the middle the first half gives only the occurrences that start before it.
    if (at < middle) return step(first, at);
    first = next[first + classOf[bytes[at]]];
    if ((first & TAutomaton::kOutput) == 0) return;
    first &= ~TAutomaton::kOutput;
    std::uint32_t state = next[first + a.Classes];
    if (a.Own[state] == kNone) state = a.OutLink[state];
    for (; state != kNone; state = a.OutLink[state]) {
      const std::uint32_t id = a.Own[state];
      const std::size_t start = at + 1 - texts_[id].size();
      if (start < middle) found(id, start);
    }
  };
  std::size_t i = 0;
  for (; i < n - middle; ++i) {
    if (i < firstEnd) firstStep(i);
    step(second, middle + i);
  }
  for (; i < firstEnd; ++i) firstStep(i);
}

template <typename F>
void TLiteralSet::ScanPairs(const char* data, std::size_t n, F& found) const {
  if (n == 0) return;
  const auto* bytes = reinterpret_cast<const unsigned char*>(data);
  const std::uint8_t* flags = pairs_.Flags.data();
  // A literal of one byte flags every pair it starts; the last byte of the line, which starts no
  // pair, is looked up alone.
  for (std::size_t i = 0; i + 1 < n; ++i) {
    std::uint16_t pair;
    std::memcpy(&pair, data + i, 2);
    const std::uint8_t flag = flags[pair];
    if (flag == 0) continue;
    if (flag & kSingle) found(single_[bytes[i]], i);
    if (flag & kPaired) {
      const std::uint32_t key =
          folded_ ? PairKey(FoldByte(bytes[i]), FoldByte(bytes[i + 1])) : pair;
      VerifyHere(pairs_, (key * kMix) >> pairs_.BucketShift, static_cast<std::uint16_t>(key), data,
                 n, i, found);
    }
  }
  if (single_[bytes[n - 1]] != kNone) found(single_[bytes[n - 1]], n - 1);
}

// A window's table, read once for a whole line: found may write anywhere, as far as the
// compiler knows, so it would read them again at every place.
struct TLiteralSet::TWindows {
  const TTier& Tier;
  const std::uint64_t* Bits;
  std::uint32_t BitShift, BucketShift;
  explicit TWindows(const TTier& tier)
      : Tier(tier),
        Bits(tier.Bits.data()),
        BitShift(tier.BitShift),
        BucketShift(tier.BucketShift) {}
};

template <bool Fold, typename F>
inline __attribute__((always_inline)) void TLiteralSet::TestWindow(const TWindows& t,
                                                                   std::uint64_t window,
                                                                   const char* data, std::size_t n,
                                                                   std::size_t at, F& found) const {
  if constexpr (Fold) window = Fold64(window);
  const std::uint64_t hash = window * kMix;
  const std::uint64_t bit = hash >> t.BitShift;
  if (((t.Bits[bit >> 6] >> (bit & 63)) & 1) == 0) return;
  Verify(t.Tier, hash >> t.BucketShift, CheckOf(hash, t.BucketShift), data, n, at, found);
}

template <bool Fold, typename F>
void TLiteralSet::ScanEvery(const char* data, std::size_t n, F& found) const {
  const TWindows quads(quads_);
  for (std::size_t i = 0; i + 4 <= n; ++i) {
    TestWindow<Fold>(quads, Load<4>(data + i), data, n, i, found);
  }
}

template <bool Fold, bool Sextets, bool Pairs, bool Fours, typename F>
void TLiteralSet::ScanSecond(const char* data, std::size_t n, F& found) const {
  // The windows of every kind in one walk over the line; those filed by four at every other
  // place of it.
  const TWindows sextets(sextets_), byTwo(octetsByTwo_), byFour(octets_);
  constexpr std::size_t kStep = Sextets || Pairs ? 2 : 4;
  for (std::size_t i = 0; i + 6 <= n; i += kStep) {
    if constexpr (Sextets) TestWindow<Fold>(sextets, Load<6>(data + i), data, n, i, found);
    if (i + 8 > n) continue;
    const std::uint64_t w = Load<8>(data + i);
    if constexpr (Pairs) TestWindow<Fold>(byTwo, w, data, n, i, found);
    if constexpr (Fours) {
      if (kStep == 4 || i % 4 == 0) TestWindow<Fold>(byFour, w, data, n, i, found);
    }
  }
}

}  // namespace tavrix
