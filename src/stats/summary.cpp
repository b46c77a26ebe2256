// The damage summary table at the end of a document.
#include "stats/summary.h"

#include <cstdint>

namespace tavrix {

// Division in C++ truncates toward zero, so a negative remainder is first moved into 0..y-1 by
// lowering the quotient. For -5 / 2 that turns -2 rest -1 into -3 rest 1; this is a half and -3 is
// odd, so the result is -2.
std::int64_t RoundedQuotient(std::int64_t x, std::int64_t y) {
  std::int64_t q = x / y;
  std::int64_t r = x % y;
  if (r < 0) {
    --q;
    r += y;
  }
  if (2 * r > y || (2 * r == y && q % 2 != 0)) ++q;
  return q;
}

namespace {

// Multiplies before dividing to keep the fraction for rounding; whole must be above 0, which
// callers ensure by testing the counts first.
std::int64_t Percent(std::int64_t part, std::int64_t whole) {
  return RoundedQuotient(CheckedMul(100, part), whole);
}

// The next slot to list: of those not listed yet, the one with the largest total of at least
// -500, the last of several with the same; 0 when none qualifies.
int PickNext(const player_var& combatants) {
  std::int64_t best = -500;
  int choice = 0;
  for (int slot = 1; slot <= combatants.Size(); ++slot) {
    const player_rec& rec = combatants[slot];
    // Greater or equal lets a later slot win a tie: totals 40, 70, 70 are listed as slots 3, 2, 1.
    if (!rec.Listed && rec.TotalDamage >= best) {
      choice = slot;
      best = rec.TotalDamage;
    }
  }
  return choice;
}

}  // namespace

// Figures whose counts are all zero stay 0, which also keeps every divisor above 0.
TSummaryRow SummaryRowOf(const player_rec& rec) {
  TSummaryRow row{};
  row.Name = rec.Name;
  std::int64_t hitPct = 0, critPct = 0, missPct = 0, hitAvg = 0, critAvg = 0, spellAvg = 0,
               acPct = 0, dodgePct = 0, attacks = 0, defences = 0;
  if (rec.Hits > 0 || rec.Crits > 0 || rec.Misses > 0) {
    attacks = CheckedAdd(CheckedAdd(rec.Misses, rec.Crits), rec.Hits);
    hitPct = Percent(rec.Hits, attacks);
    critPct = Percent(rec.Crits, attacks);
    // Taken as the remainder so the three add up to 100: one hit, one crit and one miss give 33,
    // 33 and 34.
    missPct = 100 - (critPct + hitPct);
  }
  if (rec.Hits > 0) hitAvg = RoundedQuotient(rec.HitDamage, rec.Hits);
  if (rec.Crits > 0) critAvg = RoundedQuotient(rec.CritDamage, rec.Crits);
  if (rec.SpellHits > 0) spellAvg = RoundedQuotient(rec.SpellDamage, rec.SpellHits);
  if (rec.TimesMissed > 0 || rec.TimesStruck > 0 || rec.TimesDodged > 0) {
    defences = CheckedAdd(CheckedAdd(rec.TimesStruck, rec.TimesMissed), rec.TimesDodged);
    acPct = Percent(rec.TimesMissed, defences);
    dodgePct = Percent(rec.TimesDodged, defences);
  }
  row.HitPercent = hitPct;
  row.CritPercent = critPct;
  row.MissPercent = missPct;
  row.HitDamage = rec.HitDamage;
  row.HitAverage = hitAvg;
  row.CritDamage = rec.CritDamage;
  row.CritAverage = critAvg;
  row.SpellDamage = rec.SpellDamage;
  row.SpellAverage = spellAvg;
  row.AcPercent = acPct;
  row.DodgePercent = dodgePct;
  row.DamageTaken = rec.DamageTaken;
  row.TotalDamage = rec.TotalDamage;
  row.Attacks = attacks;
  row.Defences = defences;
  return row;
}

// Each pass lists at most one slot, so Size() passes are enough. The marks stay in the ledger, and
// a slot already listed gets no row in a later call.
TSummaryTable SummaryOf(player_var& combatants, const TDamageLedger* counted) {
  TSummaryTable table;
  std::int64_t grandTotal = 0;
  for (int selection = 0; selection < combatants.Size(); ++selection) {
    const int slot = PickNext(combatants);
    if (slot == 0) continue;  // nothing qualifies: nothing is marked or written
    player_rec& rec = combatants[slot];
    // Marked before the tests below, or a skipped slot would be picked again on every later pass
    // and hide those after it.
    rec.Listed = true;
    if (rec.Kind != TKind::Player) continue;
    if (counted && !counted->Counted(slot)) continue;

    // Only rows that are written count toward the grand total.
    grandTotal = CheckedAdd(grandTotal, rec.TotalDamage);
    table.Rows.push_back(SummaryRowOf(rec));
  }
  table.GrandTotal = grandTotal;
  return table;
}

}  // namespace tavrix
