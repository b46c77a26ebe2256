// The table of combatants whose damage a run tallies.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "rules/roster.h"

namespace tavrix {

struct player_rec {
  std::string Name;  // as first seen; empty marks a free slot
  bool Listed = false;
  std::int32_t Crits = 0;
  std::int32_t Hits = 0;
  std::int32_t Misses = 0;
  std::int32_t SpellHits = 0;
  std::int32_t CritDamage = 0;
  std::int32_t HitDamage = 0;
  std::int32_t SpellDamage = 0;
  std::int32_t SpecialDamage = 0;
  std::int32_t SurpriseDamage = 0;
  std::int32_t TimesStruck = 0;
  std::int32_t TimesMissed = 0;
  std::int32_t TimesDodged = 0;
  std::int32_t DamageTaken = 0;
  std::int32_t TotalDamage = 0;
  TKind Kind = TKind::Neither;
};

// Fifty slots numbered 1 to 50; any other index raises "Range check error".
class player_var {
 public:
  static constexpr int kSlots = 50;
  player_rec& operator[](int slot) {
    if (slot < 1 || slot > kSlots) OutOfRange();
    return slots_[static_cast<std::size_t>(slot - 1)];
  }
  const player_rec& operator[](int slot) const {
    if (slot < 1 || slot > kSlots) OutOfRange();
    return slots_[static_cast<std::size_t>(slot - 1)];
  }

 private:
  [[noreturn]] static void OutOfRange();
  std::array<player_rec, kSlots> slots_;
};

// Adds with the 32-bit overflow test: raises "Integer overflow" when the sum leaves the range.
std::int32_t CheckedAdd(std::int32_t a, std::int32_t b);
std::int32_t CheckedMul(std::int32_t a, std::int32_t b);
void AddTo(std::int32_t& counter, std::int32_t amount);

}  // namespace tavrix
