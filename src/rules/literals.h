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
#include <span>
#include <string_view>
#include <type_traits>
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

  // What a search for each text once (ScanDistinct) keeps from line to line: one for each thread
  // that searches, good for any set.
  class TOnce {
   public:
    // How many times its searches looked at a literal: where its key stands in a line, or on an
    // automaton's chain of the literals that end at a place. Their work, for tests to bound.
    std::uint64_t Looked() const { return looked_; }

   private:
    friend class TLiteralSet;
    // Forgets what the line before gave, for a set of so many literals.
    void Start(std::size_t literals) {
      for (const std::uint32_t id : ids_) found_[id >> 6] = 0;
      ids_.clear();
      some_ = 0;
      if (found_.size() * 64 < literals) found_.resize((literals + 63) / 64, 0);
      ++line_;
      settledCount_ = 0;
    }
    // The keys of crowded buckets settled in the line in hand (see VerifyCrowded): a table of
    // open addressing whose slots of other lines count as empty.
    struct TSettled {
      std::uint64_t Key = 0;
      std::uint64_t Line = 0;
    };
    static std::size_t Home(std::uint64_t key, std::size_t slots) {
      return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & (slots - 1);
    }
    bool Settled(std::uint64_t key) const {
      if (settled_.empty()) return false;
      for (std::size_t at = Home(key, settled_.size());; at = (at + 1) & (settled_.size() - 1)) {
        if (settled_[at].Line != line_) return false;
        if (settled_[at].Key == key) return true;
      }
    }
    void Settle(std::uint64_t key) {
      if (2 * (settledCount_ + 1) > settled_.size()) {
        std::vector<TSettled> old(std::max<std::size_t>(64, 2 * settled_.size()));
        old.swap(settled_);
        settledCount_ = 0;
        for (const TSettled& slot : old) {
          if (slot.Line == line_) Settle(slot.Key);
        }
      }
      std::size_t at = Home(key, settled_.size());
      while (settled_[at].Line == line_) at = (at + 1) & (settled_.size() - 1);
      settled_[at] = {key, line_};
      ++settledCount_;
    }
    std::vector<std::uint64_t> found_;  // a bit by number, set for those found in the line
    std::vector<std::uint32_t> ids_;    // the numbers found
    std::uint64_t some_ = 0;            // a bit for each number found, by the number modulo 64
    std::vector<TSettled> settled_;
    std::size_t settledCount_ = 0;
    std::uint64_t line_ = 0;  // the number of the line in hand, from 1
    std::uint64_t looked_ = 0;
  };
  // The numbers of the sought texts that occur in the line, each once, in no particular order;
  // the caller may reorder them, and they last until once searches again. A text once found is
  // looked at no more, so a line that holds texts within texts, or one text many times, costs
  // what its distinct texts do.
  std::span<std::uint32_t> ScanDistinct(std::string_view line, TOnce& once) const;

 private:
  // Where a scan reports to: the caller's found, for every occurrence, or a TFirst, for each
  // text once. Skip tells whether a literal met needs no look: never for every occurrence; for
  // each text once, when it is found already, and then so is every literal of its automaton's
  // chain, which it holds.
  struct TFirst {
    TOnce& Once;
    bool Skips(std::uint32_t id) {
      ++Once.looked_;
      // A line holds few texts: its own bits tell most literals from them at once.
      return (Once.some_ >> (id & 63) & 1) && (Once.found_[id >> 6] >> (id & 63) & 1);
    }
    // Where a key's literals are few, a literal found again is only passed over.
    void operator()(std::uint32_t id, std::size_t) {
      ++Once.looked_;
      std::uint64_t& word = Once.found_[id >> 6];
      const std::uint64_t bit = std::uint64_t{1} << (id & 63);
      if (word & bit) return;
      word |= bit;
      Once.some_ |= std::uint64_t{1} << (id & 63);
      Once.ids_.push_back(id);
    }
  };
  template <typename S>
  static constexpr bool kOnce = std::is_same_v<S, TFirst>;
  template <typename S>
  static bool Skip(S& sink, std::uint32_t id) {
    if constexpr (kOnce<S>) {
      return sink.Skips(id);
    } else {
      (void)sink;
      (void)id;
      return false;
    }
  }
  // The search of a line, compiled into whoever asks for it together with the way it reports.
  template <typename S>
  __attribute__((always_inline)) void ScanWith(std::string_view line, S& sink) const;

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
    std::uint8_t Kind = 0;  // which of the set's tiers it is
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
  template <typename S>
  void ScanAutomaton(const char* data, std::size_t n, S& sink) const;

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
  __attribute__((always_inline)) bool SameAt(const char* at, std::string_view text) const {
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

  template <typename S>
  void ScanPairs(const char* data, std::size_t n, S& sink) const;
  struct TWindows;
  template <bool Fold, typename S>
  void TestWindow(const TWindows& tier, std::uint64_t window, const char* data, std::size_t n,
                  std::size_t at, S& sink) const;
  template <bool Fold, typename S>
  __attribute__((always_inline)) void ScanWindows(const char* data, std::size_t n, S& sink) const;
  template <bool Fold, typename S>
  void ScanEvery(const char* data, std::size_t n, S& sink) const;
  template <bool Fold, bool Sextets, bool Pairs, bool Fours, typename S>
  void ScanSecond(const char* data, std::size_t n, S& sink) const;
  // Compares the literals of a bucket whose check matches with the line; out of the walk over
  // the windows, where it is seldom needed, and in the walk over the pairs.
  template <typename S>
  __attribute__((noinline)) void Verify(const TTier& tier, std::uint64_t bucket,
                                        std::uint16_t check, const char* data, std::size_t n,
                                        std::size_t at, S& sink) const {
    VerifyHere(tier, bucket, check, data, n, at, sink);
  }
  template <typename S>
  __attribute__((always_inline)) void VerifyHere(const TTier& tier, std::uint64_t bucket,
                                                 std::uint16_t check, const char* data,
                                                 std::size_t n, std::size_t at, S& sink) const {
    if constexpr (kOnce<S>) {
      if (tier.Begin[bucket + 1] - tier.Begin[bucket] > kCrowd) {
        return VerifyCrowded(tier, bucket, check, data, n, at, sink);
      }
    }
    for (std::uint32_t k = tier.Begin[bucket]; k < tier.Begin[bucket + 1]; ++k) {
      const TEntry& e = tier.Entries[k];
      if (e.Check != check || e.Offset > at) continue;
      const std::size_t start = at - e.Offset;
      const std::string_view text = texts_[e.Id];
      if (start + text.size() <= n && SameAt(data + start, text)) sink(e.Id, start);
    }
  }
  // A bucket of many entries, in a search for each text once: many literals filed under one key
  // (texts within texts, say), which a line may hold at every place. Once each of them is found
  // in the line, or too long for the rest of it, the key is settled for the line and its entries
  // are not looked at again.
  static constexpr std::uint32_t kCrowd = 256;
  template <typename S>
  __attribute__((noinline)) void VerifyCrowded(const TTier& tier, std::uint64_t bucket,
                                               std::uint16_t check, const char* data, std::size_t n,
                                               std::size_t at, S& sink) const {
    TOnce& once = sink.Once;
    const std::uint64_t key = bucket << 19 | std::uint64_t{check} << 3 | tier.Kind;
    ++once.looked_;
    if (once.Settled(key)) return;
    bool open = false;  // a literal that a later place may still give
    for (std::uint32_t k = tier.Begin[bucket]; k < tier.Begin[bucket + 1]; ++k) {
      const TEntry& e = tier.Entries[k];
      if (e.Check != check) continue;
      if (e.Offset > at) {
        open = true;
        continue;
      }
      const std::size_t start = at - e.Offset;
      const std::string_view text = texts_[e.Id];
      // Too long here is too long at every later place, where it starts later still.
      if (start + text.size() > n || sink.Skips(e.Id)) continue;
      if (SameAt(data + start, text)) {
        sink(e.Id, start);
      } else {
        open = true;
      }
    }
    if (!open) once.Settle(key);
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
  ScanWith(line, found);
}

inline std::span<std::uint32_t> TLiteralSet::ScanDistinct(std::string_view line,
                                                          TOnce& once) const {
  once.Start(texts_.size());
  TFirst sink{once};
  ScanWith(line, sink);
  return once.ids_;
}

template <typename S>
inline void TLiteralSet::ScanWith(std::string_view line, S& sink) const {
  const char* data = line.data();
  const std::size_t n = line.size();
  if (!automaton_.Empty()) return ScanAutomaton(data, n, sink);
  for (const auto& [id, needle] : few_) {
    for (std::size_t from = 0; from < n && !Skip(sink, id);) {
      const std::size_t at = FindText(line.substr(from), needle);
      if (at == std::string_view::npos) break;
      sink(id, from + at);
      from += at + 1;
    }
  }
  if (!pairs_.Empty()) ScanPairs(data, n, sink);
  if (folded_) {
    ScanWindows<true>(data, n, sink);
  } else {
    ScanWindows<false>(data, n, sink);
  }
}

template <bool Fold, typename S>
inline void TLiteralSet::ScanWindows(const char* data, std::size_t n, S& sink) const {
  if (!quads_.Empty()) ScanEvery<Fold>(data, n, sink);
  const int kinds =
      (sextets_.Empty() ? 0 : 4) | (octetsByTwo_.Empty() ? 0 : 2) | (octets_.Empty() ? 0 : 1);
  switch (kinds) {
    case 1:
      return ScanSecond<Fold, false, false, true>(data, n, sink);
    case 2:
      return ScanSecond<Fold, false, true, false>(data, n, sink);
    case 3:
      return ScanSecond<Fold, false, true, true>(data, n, sink);
    case 4:
      return ScanSecond<Fold, true, false, false>(data, n, sink);
    case 5:
      return ScanSecond<Fold, true, false, true>(data, n, sink);
    case 6:
      return ScanSecond<Fold, true, true, false>(data, n, sink);
    case 7:
      return ScanSecond<Fold, true, true, true>(data, n, sink);
    default:
      return;
  }
}

template <typename S>
void TLiteralSet::ScanAutomaton(const char* data, std::size_t n, S& sink) const {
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
      if (Skip(sink, id)) break;
      sink(id, at + 1 - texts_[id].size());
    }
  };
  // Each step waits for the one before, so the line is walked in two halves side by side: the
  // first goes on past the middle by the longest literal less one byte, so that it sees every
  // occurrence that starts in front of the middle; the second starts afresh at the middle and
  // gives only those that start there or after it. The literals that end at a place come longest
  // first, so once one starts at the middle or after it, so do the rest: a search for each text
  // once looks no further.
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
      if constexpr (kOnce<S>) {
        if (start >= middle || sink.Skips(id)) break;
        sink(id, start);
      } else if (start < middle) {
        sink(id, start);
      }
    }
  };
  std::size_t i = 0;
  for (; i < n - middle; ++i) {
    if (i < firstEnd) firstStep(i);
    step(second, middle + i);
  }
  for (; i < firstEnd; ++i) firstStep(i);
}

template <typename S>
void TLiteralSet::ScanPairs(const char* data, std::size_t n, S& sink) const {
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
    if (flag & kSingle) sink(single_[bytes[i]], i);
    if (flag & kPaired) {
      const std::uint32_t key =
          folded_ ? PairKey(FoldByte(bytes[i]), FoldByte(bytes[i + 1])) : pair;
      VerifyHere(pairs_, (key * kMix) >> pairs_.BucketShift, static_cast<std::uint16_t>(key), data,
                 n, i, sink);
    }
  }
  if (single_[bytes[n - 1]] != kNone) sink(single_[bytes[n - 1]], n - 1);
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

template <bool Fold, typename S>
inline __attribute__((always_inline)) void TLiteralSet::TestWindow(const TWindows& t,
                                                                   std::uint64_t window,
                                                                   const char* data, std::size_t n,
                                                                   std::size_t at, S& sink) const {
  if constexpr (Fold) window = Fold64(window);
  const std::uint64_t hash = window * kMix;
  const std::uint64_t bit = hash >> t.BitShift;
  if (((t.Bits[bit >> 6] >> (bit & 63)) & 1) == 0) return;
  Verify(t.Tier, hash >> t.BucketShift, CheckOf(hash, t.BucketShift), data, n, at, sink);
}

template <bool Fold, typename S>
void TLiteralSet::ScanEvery(const char* data, std::size_t n, S& sink) const {
  const TWindows quads(quads_);
  for (std::size_t i = 0; i + 4 <= n; ++i) {
    TestWindow<Fold>(quads, Load<4>(data + i), data, n, i, sink);
  }
}

template <bool Fold, bool Sextets, bool Pairs, bool Fours, typename S>
void TLiteralSet::ScanSecond(const char* data, std::size_t n, S& sink) const {
  // The windows of every kind in one walk over the line; those filed by four at every other
  // place of it.
  const TWindows sextets(sextets_), byTwo(octetsByTwo_), byFour(octets_);
  constexpr std::size_t kStep = Sextets || Pairs ? 2 : 4;
  for (std::size_t i = 0; i + 6 <= n; i += kStep) {
    if constexpr (Sextets) TestWindow<Fold>(sextets, Load<6>(data + i), data, n, i, sink);
    if (i + 8 > n) continue;
    const std::uint64_t w = Load<8>(data + i);
    if constexpr (Pairs) TestWindow<Fold>(byTwo, w, data, n, i, sink);
    if constexpr (Fours) {
      if (kStep == 4 || i % 4 == 0) TestWindow<Fold>(byFour, w, data, n, i, sink);
    }
  }
}

}  // namespace tavrix
