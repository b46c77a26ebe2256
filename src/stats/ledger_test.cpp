#include "stats/ledger.h"

#include <gtest/gtest.h>

#include <limits>

#include "rules/classifier.h"
#include "text/failure.h"

namespace tavrix {
namespace {

// The ledger as a run feeds it: a line's parties as roster positions, its strike as read from
// the line under the branch of its class.
void CountLine(TDamageLedger& ledger, const std::string& line, const std::string& cls,
               TNameId source, TNameId target) {
  const TDamageKind kind = DamageKindOf(cls);
  ledger.Count(kind, source, target, ReadStrike(line, kind));
}

class Ledger : public ::testing::Test {
 protected:
  // The parties are looked up by the names the cases give, as the roster spells them.
  void Count(const std::string& line, const std::string& cls, const std::string& source,
             const std::string& target) {
    CountLine(ledger, line, cls, Id(source), Id(target));
  }
  TNameId Id(const std::string& name) const {
    if (name.empty()) return kNoName;
    for (std::size_t i = 0; i < roster.Size(); ++i) {
      if (roster.Name(i) == name) return static_cast<TNameId>(i);
    }
    ADD_FAILURE() << name << " is not in the roster";
    return kNoName;
  }
  const player_rec& Slot(int i) { return ledger.Combatants()[i]; }

  // Two players and a monster, then the other spellings and names the cases use; those come
  // last, so that the three keep the kinds their own lines give them.
  TRoster roster{
      {"player=Bob", "player=Al", "monster=orc", "monster=Orc", "player=bob", "player=Cyn"}};
  TDamageLedger ledger{roster};
};

TEST(DamageNumber, OfALine) {
  struct Case {
    const char* line;
    std::int32_t d;
  } cases[] = {
      {"Bob hits the orc for 12 damage!", 12},
      {"7 damage", 7},
      {"for 12 damage and drain 5 life!", 125},
      {"for 3 x 4 damage", 34},
      {"no number before the damage", 0},
      {"a blow of 123456789012 damage", 456789012},  // only the ten characters before count
      {"for -4 damage", -4},
      {"for 0004 damage", 4},
      {"for 2147483647damage", 2147483647},
      {"for -214748364damage", -214748364},
      // A digit string that is no integer counts as 0 and the run goes on.
      {"the half-orc damage", 0},
      {"for 5-6 damage", 0},
      {"for --5 damage", 0},
      {"for 2147483648damage", 0},
      {"the Damage of 9", 0},  // the keywords are case-sensitive
      {"5 life!", 5},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(DamageNumber(k.line), k.d) << k.line;
    // A hit carries the number, and none of these lines is a critical or a surprise one.
    const TStrike strike = ReadStrike(k.line, TDamageKind::Hit);
    EXPECT_EQ(strike.Damage, k.d) << k.line;
    EXPECT_FALSE(strike.Critical) << k.line;
    EXPECT_FALSE(strike.Surprise) << k.line;
  }
}

TEST_F(Ledger, Hits) {
  Count("Bob hits the orc for 12 damage!", "hit", "Bob", "orc");
  EXPECT_EQ(Slot(1).Name, "Bob");
  EXPECT_EQ(Slot(1).Hits, 1);
  EXPECT_EQ(Slot(1).HitDamage, 12);
  EXPECT_EQ(Slot(1).TotalDamage, 12);
  EXPECT_EQ(Slot(1).Kind, TKind::Player);
  EXPECT_EQ(Slot(2).Name, "orc");
  EXPECT_EQ(Slot(2).TimesStruck, 1);
  EXPECT_EQ(Slot(2).DamageTaken, 12);
  EXPECT_EQ(Slot(2).Kind, TKind::Monster);

  Count("Bob critically surprises the orc for 30 damage!", "hit", "Bob", "orc");
  EXPECT_EQ(Slot(1).Crits, 1);
  EXPECT_EQ(Slot(1).CritDamage, 30);
  Count("Bob surprise stabs the Orc for 8 damage!", "hit", "Bob", "Orc");
  EXPECT_EQ(Slot(1).SurpriseDamage, 8);
  EXPECT_EQ(Slot(1).Hits, 1);  // a surprise attack is neither a hit nor a critical hit
  EXPECT_EQ(Slot(1).Surprises, 1);
  EXPECT_EQ(Slot(1).TotalDamage, 50);
  EXPECT_EQ(Slot(2).Name, "orc");  // one slot for both spellings
  EXPECT_EQ(Slot(2).TimesStruck, 3);
  EXPECT_EQ(Slot(2).DamageTaken, 50);
  EXPECT_EQ(ledger.Combatants().Size(), 2);
}

TEST_F(Ledger, Misses) {
  Count("The orc lunges at Bob, but he dodges!", "miss", "orc", "Bob");
  Count("The orc hits Bob, but glances off.", "miss", "orc", "Bob");
  Count("The orc deflects off Bob for 9 damage.", "miss", "orc", "Bob");
  Count("The orc swings at Bob!", "miss", "orc", "Bob");
  EXPECT_EQ(Slot(1).Name, "orc");
  EXPECT_EQ(Slot(1).Misses, 2);
  EXPECT_EQ(Slot(1).Hits, 2);
  EXPECT_EQ(Slot(1).TotalDamage, 0);  // deflected blows add no damage
  EXPECT_EQ(Slot(1).DodgedMisses, 1);
  EXPECT_EQ(Slot(1).GlancingHits, 2);
  EXPECT_EQ(Slot(2).TimesDodged, 1);
  EXPECT_EQ(Slot(2).TimesStruck, 2);
  EXPECT_EQ(Slot(2).TimesMissed, 1);
  EXPECT_EQ(Slot(2).DamageTaken, 0);
}

TEST_F(Ledger, SpellsAndSpecialsCreditTheLastSource) {
  Count("Bob hits the orc for 1 damage!", "hit", "Bob", "orc");
  Count("A fireball burns the orc for 20 damage!", "spell_hit", "", "orc");
  Count("The frost does 0 damage to the orc.", "spell_hit", "", "orc");
  Count("A blade whirls at the orc for 7 damage!", "special_hit_red", "", "orc");
  EXPECT_EQ(Slot(1).SpellHits, 1);  // a spell of 0 damage is no spell hit
  EXPECT_EQ(Slot(1).SpellDamage, 20);
  EXPECT_EQ(Slot(1).SpecialDamage, 7);
  EXPECT_EQ(Slot(1).Specials, 1);
  EXPECT_EQ(Slot(1).TotalDamage, 28);
  EXPECT_EQ(Slot(2).DamageTaken, 28);
  EXPECT_EQ(ledger.LastSource(), "Bob");
}

TEST_F(Ledger, RoomSpells) {
  Count("Bob hits Al for 1 damage!", "hit", "Bob", "Al");
  // A monster's room spell strikes every player; its target gets no slot.
  Count("The orc's storm hits the room for 10 damage!", "spell_hit_room", "orc", "Cyn");
  EXPECT_EQ(Slot(1).DamageTaken, 10);
  EXPECT_EQ(Slot(2).DamageTaken, 11);
  EXPECT_EQ(Slot(3).Name, "orc");
  EXPECT_EQ(Slot(3).SpellDamage, 10);
  EXPECT_EQ(Slot(3).TotalDamage, 10);
  EXPECT_EQ(Slot(3).DamageTaken, 0);
  EXPECT_EQ(ledger.Combatants().Size(), 3);
  // A player's room spell counts against its target only.
  Count("Bob's storm hits the room for 4 damage!", "spell_hit_room", "Bob", "orc");
  EXPECT_EQ(Slot(3).DamageTaken, 4);
  EXPECT_EQ(Slot(2).DamageTaken, 11);
}

TEST_F(Ledger, EmptyNamesClaimNoSlot) {
  Count("Something hits the orc for 5 damage!", "hit", "", "orc");
  EXPECT_EQ(Slot(1).Name, "orc");
  EXPECT_EQ(Slot(1).DamageTaken, 5);
  EXPECT_EQ(ledger.Combatants().Size(), 1);
  Count("Bob hits something for 5 damage!", "hit", "Bob", "");
  EXPECT_EQ(Slot(2).Name, "Bob");
  EXPECT_EQ(Slot(2).TotalDamage, 5);
  // A room spell without any source, before any line named one, still counts against its target.
  TDamageLedger fresh(roster);
  CountLine(fresh, "A storm hits for 3 damage!", "spell_hit_room", kNoName, Id("Al"));
  EXPECT_EQ(fresh.Combatants()[1].Name, "Al");
  EXPECT_EQ(fresh.Combatants()[1].DamageTaken, 3);
}

TEST_F(Ledger, OtherClassesCountNothingButStillSetTheLastSource) {
  for (const char* cls : {"spell_miss", "white", "hits"}) {
    Count("Al hits the orc for 5 damage!", cls, "Al", "orc");
  }
  EXPECT_EQ(ledger.Combatants().Size(), 0);
  EXPECT_EQ(ledger.LastSource(), "Al");
}

TEST_F(Ledger, SameSourceAndTarget) {
  Count("Bob hits himself for 3 damage!", "hit", "Bob", "bob");
  EXPECT_EQ(Slot(1).Hits, 1);
  EXPECT_EQ(Slot(1).TimesStruck, 1);
  EXPECT_EQ(Slot(1).DamageTaken, 3);
  EXPECT_EQ(ledger.Combatants().Size(), 1);
}

TEST(LedgerSlots, EveryNewNameGetsASlotAfterTheLast) {
  // Names m1 to m60, then m50 spelled once more: positions 0 to 59, then 60.
  std::vector<std::string> entries;
  for (int i = 1; i <= 60; ++i) entries.push_back("monster=m" + std::to_string(i));
  entries.push_back("monster=M50");
  const TRoster roster(entries);
  TDamageLedger ledger(roster);
  auto miss = [&ledger](TNameId source) { CountLine(ledger, "x hits", "miss", source, kNoName); };
  for (TNameId i = 0; i <= 60; ++i) miss(i);
  ASSERT_EQ(ledger.Combatants().Size(), 60);
  EXPECT_EQ(ledger.Combatants()[51].Name, "m51");
  EXPECT_EQ(ledger.Combatants()[60].Misses, 1);
  EXPECT_EQ(ledger.Combatants()[50].Misses, 2);  // m50 and M50 are one combatant
  EXPECT_THROW(ledger.Combatants()[61], TRangeError);
}

TEST_F(Ledger, CountersHoldSumsPastThe32BitRange) {
  for (int i = 0; i < 3; ++i) Count("for 2147483647damage", "hit", "Bob", "orc");
  EXPECT_EQ(Slot(1).TotalDamage, 3 * std::int64_t{2147483647});
  EXPECT_EQ(Slot(2).DamageTaken, 3 * std::int64_t{2147483647});
}

TEST(CheckedArithmetic, RaisesIntegerOverflowAtThe64BitLimits) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  EXPECT_EQ(CheckedAdd(kMax - 1, 1), kMax);
  EXPECT_THROW(CheckedAdd(kMax, 1), TOverflowError);
  EXPECT_THROW(CheckedAdd(-kMax, -2), TOverflowError);
  EXPECT_THROW(CheckedMul(100, kMax / 50), TOverflowError);
  try {
    std::int64_t counter = kMax;
    AddTo(counter, 1);
    FAIL() << "no overflow";
  } catch (const TOverflowError& failure) {
    EXPECT_STREQ(failure.what(), "Integer overflow");
  }
}

}  // namespace
}  // namespace tavrix
