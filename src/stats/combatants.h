// The table of combatants whose damage a run tallies.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "rules/roster.h"

namespace tavrix {

struct player_rec {
  std::string Name;  // as first seen
  bool Listed = false;
  std::int64_t Crits = 0;
  std::int64_t Hits = 0;
  std::int64_t Misses = 0;
  std::int64_t SpellHits = 0;
  std::int64_t CritDamage = 0;
  std::int64_t HitDamage = 0;
  std::int64_t SpellDamage = 0;
  std::int64_t SpecialDamage = 0;
  std::int64_t SurpriseDamage = 0;
  std::int64_t TimesStruck = 0;
  std::int64_t TimesMissed = 0;
  std::int64_t TimesDodged = 0;
  std::int64_t DamageTaken = 0;
  std::int64_t TotalDamage = 0;
  // Counts the summary shows no column of, kept for the session report: of the hits, the blows
  // that glanced off or were deflected; of the misses, those dodged; surprise and special attacks.
  std::int64_t GlancingHits = 0;
  std::int64_t DodgedMisses = 0;
  std::int64_t Surprises = 0;
  std::int64_t Specials = 0;
  TKind Kind = TKind::Neither;
};

// The combatants in the order their names were first seen, numbered from 1. The table grows by a
// slot for every new name; any other index raises "Range check error".
class player_var {
 public:
  int Size() const { return static_cast<int>(slots_.size()); }
  player_rec& operator[](int slot) {
    if (slot < 1 || slot > Size()) OutOfRange();
    return slots_[static_cast<std::size_t>(slot - 1)];
  }
  const player_rec& operator[](int slot) const {
    if (slot < 1 || slot > Size()) OutOfRange();
    return slots_[static_cast<std::size_t>(slot - 1)];
  }
  // A new slot after the last; its number.
  int Add(player_rec rec) {
    slots_.push_back(std::move(rec));
    return Size();
  }

 private:
  [[noreturn]] static void OutOfRange();
  std::vector<player_rec> slots_;
};

// Whether two names are the same once their letters a to z are upper-cased, as the table tells
// names apart.
inline bool SameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const char x = a[i] >= 'a' && a[i] <= 'z' ? static_cast<char>(a[i] - 32) : a[i];
    const char y = b[i] >= 'a' && b[i] <= 'z' ? static_cast<char>(b[i] - 32) : b[i];
    if (x != y) return false;
  }
  return true;
}

// Raises "Integer overflow"; out of line, so that the additions stay small.
[[noreturn]] void Overflowed();
// Adds with the 64-bit overflow test: raises "Integer overflow" when the sum leaves the range.
// Inline: every counted line adds to several counters.
inline std::int64_t CheckedAdd(std::int64_t a, std::int64_t b) {
  std::int64_t sum;
  if (__builtin_add_overflow(a, b, &sum)) Overflowed();
  return sum;
}
std::int64_t CheckedMul(std::int64_t a, std::int64_t b);
inline void AddTo(std::int64_t& counter, std::int64_t amount) {
  counter = CheckedAdd(counter, amount);
}

// What the counters of now add to those of before, counter by counter; name and kind are now's.
player_rec Difference(const player_rec& now, const player_rec& before);
// The sum of the two records' counters; name and kind are a's.
player_rec Sum(const player_rec& a, const player_rec& b);
// Whether every counter is 0.
bool NoCounts(const player_rec& rec);
// Whether every counter of the two is the same.
bool SameCounts(const player_rec& a, const player_rec& b);

}  // namespace tavrix
