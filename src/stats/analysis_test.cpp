#include "stats/analysis.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "rules/classifier.h"
#include "rules/ruleset.h"
#include "stats/report.h"

namespace tavrix {
namespace {

// The report of the lines, counted as a run counts them: each line examined, read by the report,
// counted by the ledger and then fed to the analysis.
TSessionReport ReportOf(const std::vector<std::string>& rules,
                        const std::vector<std::string>& lines) {
  const std::unique_ptr<const TRuleSet> set = TRuleSet::FromLines(rules);
  const TClassifier classifier(*set, TEscaping::Html, true);
  TClassifier::TScratch scratch;
  TDamageLedger ledger(set->Roster());
  TReportBuilder report(&ledger, std::nullopt);
  std::uint64_t number = 0;
  for (const std::string& line : lines) {
    report.Line(++number, line);
    const TFinding finding = classifier.Examine(line, scratch);
    const TRuleFacts* facts = FactsOf(*set, finding);
    if (!facts) continue;
    const auto rule = static_cast<std::size_t>(finding.Rule);
    if (facts->Counts) {
      const TDamageLedger::TTally tally =
          ledger.Count(facts->Damage, finding.Source, finding.Target, finding.Strike);
      report.Analysis()->Damage(line, rule, set->Rule(rule).Pattern, finding, facts->Damage, tally,
                                ledger.Combatants(), true);
    } else if (facts->Event != TEventKind::None) {
      report.Analysis()->Event(number, line, set->Rule(rule).Pattern, finding, facts->Event);
    }
  }
  return report.Finish(number);
}

const std::vector<std::string> kRules = {
    "player=You",
    "player=Korrin",
    "hit={source} slashes {target} for {n} damage!",
    "hit={source} slash {target} for {n} damage!",
    "hit={source} rips {target} for {n} damage!",
    "death={source} slays {target}",
    "death={source} collapses",
    "death=You are dead",
    "spell_heal={source} casts {spell} on {target}, healing {n} damage!",
    "spell_heal={source} heals, healing {n} damage!",
};

std::string NameOf(const TParty& party) { return party.Name.value_or("(none)"); }

// Who died and who killed them: named by the line, else the last to damage the one who died.
TEST(CombatAnalysis, DeathsAndTheirKillers) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    const char* dead;
    const char* killer;
  } cases[] = {
      {"a killer the line names",
       {"You slash orc for 3 damage!", "Korrin slays the orc."},
       "orc",
       "Korrin"},
      {"nobody damaged it", {"The rat collapses."}, "rat", "(none)"},
      {"the capturing player, by the one who hurt it last",
       {"Korrin slashes ghoul for 1 damage!", "The ghoul slashes you for 9 damage!",
        "You are dead."},
       "You",
       "ghoul"},
      // "The thug collapses" names it by its kind: the one struck last whose name ends with it.
      {"named by its kind",
       {"You slash thin thug for 4 damage!", "Korrin slashes big thug for 5 damage!",
        "The thug collapses."},
       "big thug",
       "Korrin"},
      // A miss is no damage: the killer is the last one that did damage.
      // What the one struck was struck with is no part of its name.
      {"struck with its claws",
       {"The rat rips Mira with its claws for 3 damage!", "Mira collapses."},
       "Mira",
       "rat"},
      {"a miss is no killing blow",
       {"You slash orc for 2 damage!", "Korrin slashes orc for 0 damage!", "The orc collapses."},
       "orc",
       "You"},
  };
  for (const Case& c : cases) {
    const TSessionReport report = ReportOf(kRules, c.lines);
    ASSERT_EQ(report.OutsideDeaths.size(), 1u) << c.what;
    EXPECT_EQ(NameOf(report.OutsideDeaths[0].Dead), c.dead) << c.what;
    EXPECT_EQ(NameOf(report.OutsideDeaths[0].Killer), c.killer) << c.what;
    EXPECT_EQ(report.Deaths, 1u) << c.what;
  }
}

// Heals by healer, target and spell; one without a target heals its healer; a healer the ledger
// never counted is a player of the report all the same, with no damage to show.
TEST(CombatAnalysis, HealsAddUp) {
  const TSessionReport report =
      ReportOf(kRules, {"Korrin casts minor healing on you, healing 6 damage!",
                        "Korrin casts minor healing on you, healing 4 damage!",
                        "You heals, healing 3 damage!", "You slash orc for 5 damage!"});
  ASSERT_EQ(report.Heals.size(), 2u);
  EXPECT_EQ(NameOf(report.Heals[0].Healer), "Korrin");
  EXPECT_EQ(NameOf(report.Heals[0].Target), "You");
  EXPECT_EQ(report.Heals[0].Spell, "minor healing");
  EXPECT_EQ(report.Heals[0].Casts, 2u);
  EXPECT_EQ(report.Heals[0].Healing, 10);
  EXPECT_EQ(NameOf(report.Heals[1].Target), "You");
  ASSERT_EQ(report.Players.size(), 2u);
  for (const TPlayerFigures& player : report.Players) {
    if (player.Counts.Name == "Korrin") {
      EXPECT_FALSE(player.Damage);
      EXPECT_EQ(player.Combat.HealingDone, 10);
    } else {
      EXPECT_EQ(player.Combat.HealingReceived, 13);
      EXPECT_EQ(player.Combat.HealingDone, 3);
      EXPECT_EQ(player.Counts.TotalDamage, 5);
    }
  }
}

// Of a capture that names many combatants, each is still told apart by its letters whatever
// their case: the table of names grows many times over under it.
TEST(CombatAnalysis, ManyNamesAnyCase) {
  // Names of letters alone: a digit before "damage" would be read into the damage.
  auto rat = [](int i) {
    std::string name = "rat";
    for (; i > 0; i /= 26) name += static_cast<char>('a' + i % 26);
    return name;
  };
  std::vector<std::string> lines;
  for (int i = 0; i < 3000; ++i) lines.push_back("You slash " + rat(i) + " for 1 damage!");
  lines.push_back("You slash RATMVB for 5 damage!");  // rat(1234), upper-cased
  lines.push_back(rat(2999) + " slashes you for 2 damage!");
  lines.push_back("The " + rat(77) + " collapses.");
  const TSessionReport report = ReportOf(kRules, lines);
  ASSERT_EQ(rat(1234), "ratmvb");
  ASSERT_EQ(report.Breakdowns.size(), 1u);
  const TPlayerBreakdown& you = report.Breakdowns[0];
  ASSERT_EQ(you.Targets.size(), 3000u);
  EXPECT_EQ(NameOf(you.Targets[0].Other), "ratmvb");
  EXPECT_EQ(you.Targets[0].Times, 2u);
  EXPECT_EQ(you.Targets[0].Damage, 6);
  ASSERT_EQ(you.TakenFrom.size(), 1u);
  EXPECT_EQ(NameOf(you.TakenFrom[0].Other), rat(2999));
  ASSERT_EQ(report.OutsideDeaths.size(), 1u);
  EXPECT_EQ(NameOf(report.OutsideDeaths[0].Dead), rat(77));
  EXPECT_EQ(NameOf(report.OutsideDeaths[0].Killer), "You");
}

}  // namespace
}  // namespace tavrix
