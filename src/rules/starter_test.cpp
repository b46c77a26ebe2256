#include "rules/starter.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "rules/classifier.h"
#include "rules/placeholders.h"
#include "rules/ruleset.h"
#include "testutil.h"

namespace tavrix {
namespace {

using test::ReadFile;
using test::TTempDir;
using test::WriteFile;

// The starter set with the players of the table, as --init-rules NAME and one more line make it.
std::unique_ptr<const TRuleSet> StarterWithPlayers() {
  const std::string text = StarterRulesFor("Ardan") + "player=Mirel\r\n";
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find("\r\n", at);
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return TRuleSet::FromLines(lines);
}

// What the damage summary counts of a line, as --explain writes it; the number of a heal.
std::string Counted(const TRuleFacts& facts, const TStrike& strike) {
  const std::string n = std::to_string(strike.Damage);
  if (!facts.Counts) return facts.Event == TEventKind::Heal ? n : "";
  switch (facts.Damage) {
    case TDamageKind::Hit:
      return n + (strike.Critical ? " critical" : strike.Surprise ? " surprise" : " hit");
    case TDamageKind::Miss:
      return strike.Dodged ? "dodge" : strike.Deflected ? "deflected" : "miss";
    case TDamageKind::Spell:
      return n + " spell";
    default:
      return "";
  }
}

// Every kind of combat line the starter set is for, in the forms the game writes them, both the
// capturing player's own ("You ...") and others', through the starter set with You, Ardan and
// Mirel listed. Source and target are the players the damage summary credits (the roster's);
// a monster nobody listed is credited nothing, also for a spell after a player's blow. Of a
// death, who died as the combat analysis names it.
TEST(StarterRules, ClassifyTheGamesCombat) {
  struct Row {
    const char* line;
    const char* cls;
    const char* source;
    const char* target;
    const char* damage;
    const char* dead = "";
  } rows[] = {
      // Blows, yours and others', by the weapon's word.
      {"You slash grey wolf for 7 damage!", "hit", "You", "", "7 hit"},
      {"You whap the cave rat for 3 damage!", "hit", "You", "", "3 hit"},
      {"Ardan smashes grey wolf for 12 damage!", "hit", "Ardan", "", "12 hit"},
      {"Mirel slaps grey wolf for 2 damage!", "hit", "Mirel", "", "2 hit"},
      {"The grey wolf bites you for 5 damage!", "hit", "", "You", "5 hit"},
      {"The grey wolf chomps Mirel for 4 damage!", "hit", "", "Mirel", "4 hit"},
      {"The orc captain all-out slashes Ardan for 14 damage!", "hit", "", "Ardan", "14 hit"},
      // What a monster strikes with: the word that also names it decides last, and a word not
      // listed counts for the one struck.
      {"The cave bear rips Ardan with its claws for 9 damage!", "hit", "", "Ardan", "9 hit"},
      {"The cave bear claws Mirel with its claws for 6 damage!", "hit", "", "Mirel", "6 hit"},
      {"The wight chills you with its touch for 8 damage!", "hit", "", "You", "8 hit"},
      {"The orc lashes Ardan with their whip for 5 damage!", "hit", "", "Ardan", "5 hit"},
      // Criticals and surprise attacks.
      {"You critically stab grey wolf for 31 damage!", "hit", "You", "", "31 critical"},
      {"Ardan surprise whaps grey wolf for 24 damage!", "hit", "Ardan", "", "24 surprise"},
      // Missiles.
      {"You shoot a bolt at grey wolf for 40 damage!", "hit", "You", "", "40 hit"},
      {"You shoot an arrow and strike grey wolf for 33 damage!", "hit", "You", "", "33 hit"},
      {"The goblin archer shoots an arrow at Mirel for 6 damage!", "hit", "", "Mirel", "6 hit"},
      // Spells: yours are spells; another's line names its caster, credited only when listed.
      {"You fire a magic missile at grey wolf for 11 damage!", "spell_hit", "You", "", "11 spell"},
      {"You cast frost bolt at grey wolf for 12 damage!", "spell_hit", "You", "", "12 spell"},
      {"Mirel fires a magic missile at grey wolf for 9 damage!", "hit", "Mirel", "", "9 hit"},
      {"Mirel casts frost bolt on grey wolf for 10 damage!", "hit", "Mirel", "", "10 hit"},
      {"Goblin shaman fires a lightning bolt at Ardan for 19 damage!", "hit", "", "Ardan",
       "19 hit"},
      {"The goblin shaman casts fireball at you for 15 damage!", "hit", "", "You", "15 hit"},
      {"Lightning strikes grey wolf for 13 damage!", "spell_hit", "", "", "13 spell"},
      // Harm without an attacker.
      {"Acid burns you for 4 damage!", "hit", "", "You", "4 hit"},
      {"Mirel is burned by acid for 3 damage!", "hit", "", "Mirel", "3 hit"},
      // Heals.
      {"You cast minor healing on Ardan, healing 8 damage!", "spell_heal", "You", "Ardan", "8"},
      {"Mirel casts cure wounds on you, healing 12 damage!", "spell_heal", "Mirel", "You", "12"},
      // Resisted, failed and harmless spells.
      {"You attempt to cast frost bolt at grey wolf, but the spell is resisted.", "spell_resist",
       "", "", ""},
      {"The grey wolf resisted Mirel's frost bolt!", "spell_resist", "", "", ""},
      {"The goblin shaman resisted your magic missile!", "spell_resist", "", "", ""},
      {"Mirel attempted to cast frost bolt, but failed.", "spell_miss", "Mirel", "", ""},
      {"Ardan moves to cast bless upon Mirel.", "spell", "", "", ""},
      // Misses, yours and others', and those dodged or deflected.
      {"You swing at grey wolf!", "miss", "You", "", "miss"},
      {"You thrust at grey wolf!", "miss", "You", "", "miss"},
      {"You swipe at grey wolf!", "miss", "You", "", "miss"},
      {"You shoot a bolt at grey wolf!", "miss", "You", "", "miss"},
      {"Ardan lunges at grey wolf!", "miss", "Ardan", "", "miss"},
      {"Mirel thrusts at grey wolf!", "miss", "Mirel", "", "miss"},
      {"The grey wolf snaps at you with its teeth!", "miss", "", "You", "miss"},
      {"The slime flails at Mirel!", "miss", "", "Mirel", "miss"},
      {"The ghoul swipes at Ardan with its claws!", "miss", "", "Ardan", "miss"},
      {"The monk throws a punch at you, but misses!", "miss", "", "You", "miss"},
      {"The grey wolf lunges at you, but you dodge out of the way!", "miss", "", "You", "dodge"},
      {"The orc swings at Mirel, but her armour deflects the blow!", "miss", "", "Mirel",
       "deflected"},
      {"The orc slashes you, but the swing glances off!", "miss", "", "You", "deflected"},
      {"Ardan's lunge at grey wolf hits, but glances off its armour.", "miss", "Ardan", "",
       "deflected"},
      {"Your swing at grey wolf hits, but glances off its armour.", "miss", "You", "", "deflected"},
      // Deaths, named as the one struck last whose name ends with it.
      {"The grey wolf collapses with a whimper.", "death", "", "", "", "grey wolf"},
      {"The cave bear collapses, its legs curling beneath it.", "death", "", "", "", "cave bear"},
      {"The worm collapes with a dull thump.", "death", "", "", "", "worm"},
      {"The rat falls to the ground with a squeal.", "death", "", "", "", "rat"},
      {"The ghoul falls dead at your feet.", "death", "", "", "", "ghoul"},
      {"The slime dissolves into a puddle of goo.", "death", "", "", "", "slime"},
      {"The spider curls up and dies.", "death", "", "", "", "spider"},
      {"The hound yelps loudly, and dies.", "death", "", "", "", "hound"},
      {"You are dead!", "death", "", "", "", "You"},
      // The fight around them.
      {"*Combat Engaged*", "combat", "", "", ""},
      {"Ardan moves to attack grey wolf.", "combat", "", "", ""},
  };
  const auto rules = StarterWithPlayers();
  const TClassifier classifier(*rules, TEscaping::Html, true);
  TClassifier::TScratch scratch;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    const TFinding finding = classifier.Examine(row.line, scratch);
    ASSERT_GE(finding.Rule, 0) << "no rule takes it";
    const auto rule = static_cast<std::size_t>(finding.Rule);
    const TRuleFacts& facts = rules->Facts(rule);
    EXPECT_EQ(rules->Class(rule), std::string_view(row.cls));
    EXPECT_EQ(rules->Roster().NameOf(finding.Source), std::string_view(row.source));
    EXPECT_EQ(rules->Roster().NameOf(finding.Target), std::string_view(row.target));
    EXPECT_EQ(Counted(facts, finding.Strike), row.damage);
    if (facts.Event == TEventKind::Death) {
      const std::string_view pattern = SplitRule(rules->Rules()[rule]).Pattern;
      const TPlaceholderText text = ReadPlaceholders(pattern, row.line);
      // {target}, else {source}, else the capturing player.
      const std::string_view dead = facts.HasTarget   ? CombatantName(text.Target)
                                    : facts.HasSource ? CombatantName(text.Source)
                                                      : "You";
      EXPECT_EQ(dead, std::string_view(row.dead));
    }
  }
}

TEST(StarterRules, ListTheCapturingPlayerAndTheOneNamed) {
  const std::string_view set = StarterRules();
  ASSERT_GT(set.size(), 1000u);
  ASSERT_TRUE(set.ends_with("\r\n"));
  // The set lists nobody itself.
  EXPECT_EQ(set.find("\nplayer="), std::string_view::npos);
  const std::string base(set);
  EXPECT_EQ(StarterRulesFor(" Ardan\t"), base + "player=You\r\nplayer=Ardan\r\n");
  for (const char* you : {"", "  ", "You", "yOU"}) {
    EXPECT_EQ(StarterRulesFor(you), base + "player=You\r\n") << you;
  }
  EXPECT_EQ(PlayerNameProblem("Ardan the Bold"), "");
  EXPECT_NE(PlayerNameProblem("Ar\rdan"), "");
  EXPECT_NE(PlayerNameProblem("Ar\033dan"), "");
  EXPECT_NE(PlayerNameProblem("Ar**dan"), "");
  EXPECT_NE(PlayerNameProblem("a=b"), "");
}

TEST(StarterRules, InitRulesWritesANewFolderAndNothingOverAFile) {
  TTempDir dir;
  const std::string folder = dir.File("config/tavrix2html");
  const std::string path = InitRules(folder, "Ardan");
  EXPECT_EQ(path, folder + "/data.txt");
  EXPECT_EQ(ReadFile(path), StarterRulesFor("Ardan"));
  struct stat info;
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(
      info.st_mode & 0777, 0644 & ~[] {
        const mode_t mask = umask(0);
        umask(mask);
        return mask;
      }());

  // Whatever is there stays: a rule file, a folder, a link leading nowhere.
  WriteFile(path, "mine\r\n");
  ASSERT_EQ(mkdir(dir.File("f").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(dir.File("f/data.txt").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(dir.File("l").c_str(), 0755), 0);
  ASSERT_EQ(symlink("nowhere", dir.File("l/data.txt").c_str()), 0);
  for (const std::string& there : {folder, dir.File("f"), dir.File("l")}) {
    try {
      InitRules(there, "Ardan");
      ADD_FAILURE() << there << ": written";
    } catch (const TInitFailure& failure) {
      EXPECT_EQ(failure.Path(), there + "/data.txt");
      EXPECT_STREQ(failure.what(),
                   "a rule file is already there, and the starter rules are never written over "
                   "one");
    }
  }
  EXPECT_EQ(ReadFile(path), "mine\r\n");
  EXPECT_FALSE(test::FileExists(dir.File("nowhere")));

  // A name no rule file can list is refused before anything is made.
  EXPECT_THROW(InitRules(dir.File("named"), "a**b"), TInitFailure);
  EXPECT_FALSE(test::FileExists(dir.File("named")));

  // A folder that cannot be made is named.
  WriteFile(dir.File("file"), "");
  try {
    InitRules(dir.File("file/rules"), "");
    ADD_FAILURE() << "written under a file";
  } catch (const TInitFailure& failure) {
    EXPECT_EQ(failure.Path(), dir.File("file"));
    EXPECT_STREQ(failure.what(), "Not a folder");
  }
}

}  // namespace
}  // namespace tavrix
