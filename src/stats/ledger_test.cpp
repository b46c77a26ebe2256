#include <gtest/gtest.h>

#include "core/converter.h"
#include "core/failure.h"

namespace tavrix {
namespace {

using Lines = std::vector<std::string>;

class Accounting : public ::testing::Test {
 protected:
  void SetUp() override {
    c.Rules = std::make_unique<Lines>();
    c.Roster = std::make_unique<Lines>(Lines{"player=Bob", "player=Al", "monster=orc"});
    c.IndexRules();
  }
  void Count(const std::string& line, const std::string& cls, const std::string& source,
             const std::string& target) {
    c.CurLine = line;
    c.CountDmg(source, target, "", cls);
  }
  const player_rec& Slot(int i) { return c.Combatants[i]; }

  TCaptureConverter c;
};

TEST_F(Accounting, DamageNumbers) {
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
    TCaptureConverter fresh;
    fresh.Rules = std::make_unique<Lines>();
    fresh.Roster = std::make_unique<Lines>(Lines{"player=Bob"});
    fresh.IndexRules();
    fresh.CurLine = k.line;
    fresh.CountDmg("Bob", "", "", "hit");
    EXPECT_EQ(fresh.Combatants[1].HitDamage, k.d) << k.line;
    EXPECT_EQ(fresh.Combatants[1].Hits, 1) << k.line;
  }
}

TEST_F(Accounting, Hits) {
  Count("Bob hits the orc for 12 damage!", "hit", "Bob", "orc");
  EXPECT_EQ(Slot(1).Name, "Bob");
  EXPECT_EQ(Slot(1).Hits, 1);
  EXPECT_EQ(Slot(1).HitDamage, 12);
  EXPECT_EQ(Slot(1).TotalDamage, 12);
  EXPECT_EQ(Slot(1).Kind, 1);
  EXPECT_EQ(Slot(2).Name, "orc");
  EXPECT_EQ(Slot(2).TimesStruck, 1);
  EXPECT_EQ(Slot(2).DamageTaken, 12);
  EXPECT_EQ(Slot(2).Kind, 2);

  Count("Bob critically surprises the orc for 30 damage!", "hit", "Bob", "orc");
  EXPECT_EQ(Slot(1).Crits, 1);
  EXPECT_EQ(Slot(1).CritDamage, 30);
  Count("Bob surprise stabs the Orc for 8 damage!", "hit", "Bob", "Orc");
  EXPECT_EQ(Slot(1).SurpriseDamage, 8);
  EXPECT_EQ(Slot(1).Hits, 1);  // a surprise attack is neither a hit nor a critical hit
  EXPECT_EQ(Slot(1).TotalDamage, 50);
  EXPECT_EQ(Slot(2).Name, "orc");  // one slot for both spellings
  EXPECT_EQ(Slot(2).TimesStruck, 3);
  EXPECT_EQ(Slot(2).DamageTaken, 50);
  EXPECT_EQ(Slot(3).Name, "");
}

TEST_F(Accounting, Misses) {
  Count("The orc lunges at Bob, but he dodges!", "miss", "orc", "Bob");
  Count("The orc hits Bob, but glances off.", "miss", "orc", "Bob");
  Count("The orc deflects off Bob for 9 damage.", "miss", "orc", "Bob");
  Count("The orc swings at Bob!", "miss", "orc", "Bob");
  EXPECT_EQ(Slot(1).Name, "orc");
  EXPECT_EQ(Slot(1).Misses, 2);
  EXPECT_EQ(Slot(1).Hits, 2);
  EXPECT_EQ(Slot(1).TotalDamage, 0);  // deflected blows add no damage
  EXPECT_EQ(Slot(2).TimesDodged, 1);
  EXPECT_EQ(Slot(2).TimesStruck, 2);
  EXPECT_EQ(Slot(2).TimesMissed, 1);
  EXPECT_EQ(Slot(2).DamageTaken, 0);
}

TEST_F(Accounting, SpellsAndSpecialsCreditTheLastSource) {
  Count("Bob hits the orc for 1 damage!", "hit", "Bob", "orc");
  Count("A fireball burns the orc for 20 damage!", "spell_hit", "", "orc");
  Count("The frost does 0 damage to the orc.", "spell_hit", "", "orc");
  Count("A blade whirls at the orc for 7 damage!", "special_hit_red", "", "orc");
  EXPECT_EQ(Slot(1).SpellHits, 1);  // a spell of 0 damage is no spell hit
  EXPECT_EQ(Slot(1).SpellDamage, 20);
  EXPECT_EQ(Slot(1).SpecialDamage, 7);
  EXPECT_EQ(Slot(1).TotalDamage, 28);
  EXPECT_EQ(Slot(2).DamageTaken, 28);
  EXPECT_EQ(c.LastSource, "Bob");
}

TEST_F(Accounting, RoomSpells) {
  Count("Bob hits Al for 1 damage!", "hit", "Bob", "Al");
  // A monster's room spell strikes every player; its target gets no slot.
  Count("The orc's storm hits the room for 10 damage!", "spell_hit_room", "orc", "Cyn");
  EXPECT_EQ(Slot(1).DamageTaken, 10);
  EXPECT_EQ(Slot(2).DamageTaken, 11);
  EXPECT_EQ(Slot(3).Name, "orc");
  EXPECT_EQ(Slot(3).SpellDamage, 10);
  EXPECT_EQ(Slot(3).TotalDamage, 10);
  EXPECT_EQ(Slot(3).DamageTaken, 0);
  EXPECT_EQ(Slot(4).Name, "");
  // A player's room spell counts against its target only.
  Count("Bob's storm hits the room for 4 damage!", "spell_hit_room", "Bob", "orc");
  EXPECT_EQ(Slot(3).DamageTaken, 4);
  EXPECT_EQ(Slot(2).DamageTaken, 11);
}

TEST_F(Accounting, EmptyNamesClaimNoSlot) {
  Count("Something hits the orc for 5 damage!", "hit", "", "orc");
  EXPECT_EQ(Slot(1).Name, "orc");
  EXPECT_EQ(Slot(1).DamageTaken, 5);
  EXPECT_EQ(Slot(2).Name, "");
  Count("Bob hits something for 5 damage!", "hit", "Bob", "");
  EXPECT_EQ(Slot(2).Name, "Bob");
  EXPECT_EQ(Slot(2).TotalDamage, 5);
  // A room spell without any source still counts against its target.
  TCaptureConverter fresh;
  fresh.Rules = std::make_unique<Lines>();
  fresh.Roster = std::make_unique<Lines>();
  fresh.IndexRules();
  fresh.CurLine = "A storm hits for 3 damage!";
  fresh.CountDmg("", "Al", "", "spell_hit_room");
  EXPECT_EQ(fresh.Combatants[1].Name, "Al");
  EXPECT_EQ(fresh.Combatants[1].DamageTaken, 3);
}

TEST_F(Accounting, OtherClassesCountNothingButStillSetTheLastSource) {
  for (const char* cls : {"spell_miss", "white", "hits"}) {
    Count("Al hits the orc for 5 damage!", cls, "Al", "orc");
  }
  EXPECT_EQ(Slot(1).Name, "");
  EXPECT_EQ(c.LastSource, "Al");
}

TEST_F(Accounting, SameSourceAndTarget) {
  Count("Bob hits himself for 3 damage!", "hit", "Bob", "bob");
  EXPECT_EQ(Slot(1).Hits, 1);
  EXPECT_EQ(Slot(1).TimesStruck, 1);
  EXPECT_EQ(Slot(1).DamageTaken, 3);
  EXPECT_EQ(Slot(2).Name, "");
}

TEST_F(Accounting, ANameKeepsItsSlotUntilTheTableIsCleared) {
  Count("Bob hits Al for 1 damage!", "hit", "Bob", "Al");
  Count("BOB hits al for 2 damage!", "hit", "BOB", "al");
  EXPECT_EQ(Slot(1).Name, "Bob");
  EXPECT_EQ(Slot(1).HitDamage, 3);
  EXPECT_EQ(Slot(2).DamageTaken, 3);
  // A new run's table starts empty: the names get the slots of their first lines in it.
  c.Combatants.Clear();
  Count("Al hits Bob for 4 damage!", "hit", "Al", "Bob");
  EXPECT_EQ(Slot(1).Name, "Al");
  EXPECT_EQ(Slot(1).HitDamage, 4);
  EXPECT_EQ(Slot(2).Name, "Bob");
  EXPECT_EQ(Slot(2).DamageTaken, 4);
  EXPECT_EQ(Slot(3).Name, "");
}

TEST_F(Accounting, TheFiftyFirstNameEndsTheRun) {
  for (int i = 1; i <= 50; ++i) Count("x hits", "miss", "m" + std::to_string(i), "");
  EXPECT_EQ(Slot(50).Name, "m50");
  EXPECT_NO_THROW(Count("x hits", "miss", "M50", ""));
  try {
    Count("x hits", "miss", "m51", "");
    FAIL() << "a 51st name was counted";
  } catch (const TRangeError& failure) {
    EXPECT_STREQ(failure.what(), "Range check error");
  }
}

TEST_F(Accounting, CountersOverflow) {
  Count("for 2147483647damage", "hit", "Bob", "orc");
  EXPECT_THROW(Count("for 1 damage", "hit", "Bob", "orc"), TOverflowError);
}

}  // namespace
}  // namespace tavrix
