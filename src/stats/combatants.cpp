/*
 * Adds, subtracts and compares combatant records, and throws the errors behind the header's range
 * and overflow tests. The record functions walk one shared table of member pointers, so they agree
 * on what is a counter. Inputs stay unchanged, and an overflow throws before any result is
 * returned.
 */
#include "stats/combatants.h"

#include "text/failure.h"

namespace tavrix {

void player_var::OutOfRange() { throw TRangeError(); }

void Overflowed() { throw TOverflowError(); }

std::int64_t CheckedMul(std::int64_t a, std::int64_t b) {
  std::int64_t product;
  if (__builtin_mul_overflow(a, b, &product)) throw TOverflowError();
  return product;
}

namespace {

// A counter missing here stays 0 in sums and differences and is ignored by both comparisons.
// Listed is not in the table, so results carry its default, false.
constexpr std::int64_t player_rec::*kCounters[] = {
    &player_rec::Crits,        &player_rec::Hits,          &player_rec::Misses,
    &player_rec::SpellHits,    &player_rec::CritDamage,    &player_rec::HitDamage,
    &player_rec::SpellDamage,  &player_rec::SpecialDamage, &player_rec::SurpriseDamage,
    &player_rec::TimesStruck,  &player_rec::TimesMissed,   &player_rec::TimesDodged,
    &player_rec::DamageTaken,  &player_rec::TotalDamage,   &player_rec::GlancingHits,
    &player_rec::DodgedMisses, &player_rec::Surprises,     &player_rec::Specials,
};

}  // namespace

player_rec Difference(const player_rec& now, const player_rec& before) {
  player_rec d;
  d.Name = now.Name;
  d.Kind = now.Kind;
  for (const auto counter : kCounters) {
    // 120 now and 100 before give 20; a smaller now gives a negative count, not an error.
    if (__builtin_sub_overflow(now.*counter, before.*counter, &(d.*counter))) {
      throw TOverflowError();
    }
  }
  return d;
}

player_rec Sum(const player_rec& a, const player_rec& b) {
  player_rec s;
  s.Name = a.Name;
  s.Kind = a.Kind;
  for (const auto counter : kCounters) s.*counter = CheckedAdd(a.*counter, b.*counter);
  return s;
}

bool SameCounts(const player_rec& a, const player_rec& b) {
  for (const auto counter : kCounters) {
    if (a.*counter != b.*counter) return false;
  }
  return true;
}

bool NoCounts(const player_rec& rec) {
  for (const auto counter : kCounters) {
    if (rec.*counter != 0) return false;
  }
  return true;
}

}  // namespace tavrix
