#include "rules/check.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "rules/pattern.h"
#include "testutil.h"

namespace tavrix {
namespace {

using test::TTempDir;
using test::WriteFile;
using Lines = std::vector<std::string>;

// The findings as the program writes them, the folder's path written "D".
Lines Written(const TRuleCheck& check, const std::string& folder) {
  Lines lines;
  for (const TRuleFinding& finding : check.Findings) {
    std::string line = FindingLine(finding);
    for (std::size_t at; (at = line.find(folder)) != std::string::npos;) {
      line.replace(at, folder.size(), "D");
    }
    lines.push_back(line);
  }
  return lines;
}

// Checks the two files (an empty optional: no such file) in a folder of their own.
Lines Check(const std::optional<std::string>& data, const std::optional<std::string>& qvz) {
  TTempDir dir;
  if (data) WriteFile(dir.File("data.txt"), *data);
  if (qvz) WriteFile(dir.File("QVZdata.txt"), *qvz);
  return Written(CheckRules(dir.Path(), TFileSystem::Real()), dir.Path());
}

TEST(CheckRules, FindsWhatCannotBeMeant) {
  const std::string w = ": warning: ";
  const std::string none = "D/data.txt" + w +
                           "no player is listed: the damage summary will be empty: add player=You, "
                           "and player=NAME for each other player of your party";
  struct Case {
    std::optional<std::string> data, qvz;
    Lines findings;
  } cases[] = {
      // A sound file.
      {"** rules\r\nhit={source} hits {target} for {n} damage!\r\nmiss={source} misses {target}"
       "\r\n\r\nplayer=You\r\nplayer=Bob\r\nmonster=orc\r\n",
       std::nullopt,
       {}},
      // Classes: near ones are named, a class of one letter gets no guess.
      {"hti=a\r\nHit=b\r\nfoo=c\r\ne=d\r\nspecial_hit_green=e\r\nspell_hit_room=f\r\n\?\?\?=g\r\n",
       std::nullopt,
       {none,
        "D/data.txt:1" + w +
            "the class \"hti\" is not built in: its lines are written silver (did you mean "
            "\"hit\"?)",
        "D/data.txt:2" + w +
            "the class \"Hit\" is not built in: its lines are written silver (did you mean "
            "\"hit\"?)",
        "D/data.txt:3" + w + "the class \"foo\" is not built in: its lines are written silver",
        "D/data.txt:4" + w + "the class \"e\" is not built in: its lines are written silver",
        "D/data.txt:5" + w +
            "the class \"special_hit_green\" is not built in: its lines are written silver, "
            "counted as a special attack (did you mean \"special_hit_grey\"?)"}},
      {"=x\r\nno equals\r\n",
       std::nullopt,
       {none, "D/data.txt:1" + w + "empty class: its lines are written silver",
        "D/data.txt:2" + w +
            "no \"=\": a rule with an empty class and the whole line as its pattern; its lines "
            "are written silver"}},
      // Rules that never match.
      {"hit=\r\nhit={a}\r\nhit={a}{b}\r\nhit={a}{b}tail\r\nhit={a}tail\r\n",
       std::nullopt,
       {none, "D/data.txt:1" + w + "the rule never matches: its pattern is empty",
        "D/data.txt:2" + w + "the rule never matches: its pattern is placeholders only",
        "D/data.txt:3" + w + "the rule never matches: its pattern is placeholders only",
        "D/data.txt:4" + w + "the rule never matches: its pattern begins with two placeholders"}},
      // A single blank hides every later rule that asks for a blank, and only those.
      {" \r\nhit={source} hits {target}\r\nhit=nohit\r\n",
       std::nullopt,
       {none,
        "D/data.txt:1" + w +
            "no \"=\": a rule with an empty class and the whole line as its pattern; its lines "
            "are written silver",
        "D/data.txt:2" + w +
            "hidden by D/data.txt:1 \" \": that earlier rule matches every line this one "
            "matches"}},
      // A rule asking for less hides one asking for more, not the other way round; the same
      // texts asked for under another class and other placeholders hide too.
      {"hit={source} hits {target}\r\nhit={source} hits {target} for {n} damage!\r\n"
       "miss={source} misses {target} for\r\nmiss={source} misses {target}\r\n"
       "hit={a} bites {b}\r\nspell={x} bites {y}!\r\n",
       std::nullopt,
       {none,
        "D/data.txt:2" + w +
            "hidden by D/data.txt:1 \"hit={source} hits {target}\": that earlier rule matches "
            "every line this one matches",
        "D/data.txt:6" + w +
            "the last piece \"!\" is never looked for: one of fewer than three characters "
            "counts only as the second piece of a pattern that starts with text (did you mean "
            "\"spell={x} bites {y}\"?)",
        "D/data.txt:6" + w +
            "hidden by D/data.txt:5 \"hit={a} bites {b}\": that earlier rule matches every line "
            "this one matches"}},
      // Each text of the earlier rule within one of the later's: here within two different ones.
      {"hit=ab{x}cd\r\nhit=xabx{y}ycdy\r\nhit=abcd\r\n",
       std::nullopt,
       {none,
        "D/data.txt:2" + w +
            "hidden by D/data.txt:1 \"hit=ab{x}cd\": that earlier rule matches every line this "
            "one matches",
        "D/data.txt:3" + w +
            "hidden by D/data.txt:1 \"hit=ab{x}cd\": that earlier rule matches every line this "
            "one matches"}},
      // The same rule again is said so, also from the other file, and named by its first copy.
      {"hit=a\r\nhit=a\r\n",
       "hit=a\r\nhit={s} bites {t}\r\n",
       {none,
        "D/data.txt:2" + w +
            "the same rule as D/data.txt:1, which comes first: this one never "
            "decides a line",
        "D/QVZdata.txt:1" + w +
            "the same rule as D/data.txt:1, which comes first: this one never decides a line"}},
      {"hit=bites\r\n",
       "miss={source} bites {target} hard\r\n",
       {none,
        "D/QVZdata.txt:1" + w +
            "hidden by D/data.txt:1 \"hit=bites\": that earlier rule matches every line this one "
            "matches"}},
      // The roster: names are compared without case, the first listing decides.
      {"player=Bob\r\nplayer=Bob\r\nplayer=BOB\r\nmonster=bob\r\nplayer=\r\nmonster=orc\r\n"
       "x monster=orc\r\n",
       std::nullopt,
       {"D/data.txt" + w +
            "player=You is not listed: your own blows (the game's \"You slash ...\") count for "
            "nobody in the damage summary, and your spells for the last attacker: add player=You",
        "D/data.txt:2" + w + "the roster name \"Bob\" is listed twice (first at D/data.txt:1)",
        "D/data.txt:3" + w +
            "the roster name \"BOB\" is listed twice (first as \"Bob\" at D/data.txt:1)",
        "D/data.txt:4" + w +
            "the roster name \"bob\" is listed as a monster here and as a player as \"Bob\" at "
            "D/data.txt:1; the first listing decides",
        "D/data.txt:5" + w + "empty roster name: the line names nobody",
        "D/data.txt:7" + w + "the roster name \"orc\" is listed twice (first at D/data.txt:6)"}},
      // Not a rule file: NUL bytes, said once, and the control bytes of texts shown escaped.
      {std::string("hit=a\r\nh\0t=b\tc\r\nmiss=\0\r\n", 24),
       std::nullopt,
       {none,
        "D/data.txt:2" + w + "the file holds NUL bytes, the first on this line: is it a rule file?",
        "D/data.txt:2" + w +
            "the class \"h\\000t\" is not built in: its lines are written silver (did you mean "
            "\"hit\"?)"}},
      // Mixed line ends, the first a CR: an LF alone stays within its line.
      {"hit=a\r\nmiss=b\nspell=c\r\n",
       std::nullopt,
       {none,
        "D/data.txt:2" + w +
            "line ends mix CR LF and LF alone: lines end at CR (with an LF right after it), and an "
            "LF alone, as on this line, stays part of its line"}},
      {std::nullopt,
       std::nullopt,
       {"D" + w +
        "no data.txt or QVZdata.txt in this folder (tavrix2html --init-rules NAME --rules D writes "
        "the starter rules into it)"}},
      {std::nullopt,
       "",
       {"D/QVZdata.txt" + w +
        "no player is listed: the damage summary will be empty: add player=You, and player=NAME "
        "for each other player of your party"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Check(c.data, c.qvz), c.findings) << c.data.value_or("(none)");
  }
}

// What a user means and the file says otherwise: braces that do not pair, pieces of a pattern the
// cut leaves out, roster entries read as rules, names with blanks around them, and the players.
// Each finding names the line and says what was likely meant.
TEST(CheckRules, SaysWhatWasMeant) {
  const std::string w = ": warning: ";
  const std::string you = "player=You\r\n";
  struct Case {
    std::string data;
    Lines findings;
  } cases[] = {
      // A brace left open reads the rest up to the next "}" as one placeholder: the rule asks
      // for " for" alone and hides every rule after it that asks for it.
      {"hit={source slashes {target} for\r\nhit={source} bites {target} for {n} damage!\r\n" + you,
       {"D/data.txt:1" + w +
            "the \"{\" of \"{source slashes {target}\" is not closed before the next \"{\", so all "
            "of it is read as one placeholder, and the rule asks only for \" for\" (did you mean "
            "\"hit={source} slashes {target} for\"?)",
        "D/data.txt:2" + w +
            "hidden by D/data.txt:1 \"hit={source slashes {target} for\": that earlier rule "
            "matches every line this one matches"}},
      {"hit=You slash {target for 5\r\nhit={source hits\r\nmiss=source} misses {target}\r\n"
       "miss={ misses\r\n" +
           you,
       {"D/data.txt:1" + w +
            "the \"{\" of \"{target for 5\" is never closed, so nothing from it on is looked for, "
            "and the rule asks only for \"You slash \" (did you mean \"hit=You slash {target} for "
            "5\"?)",
        "D/data.txt:2" + w +
            "the rule never matches: the \"{\" of \"{source hits\" is never closed, so nothing "
            "from it on is looked for (did you mean \"hit={source} hits\"?)",
        "D/data.txt:3" + w +
            "the \"}\" of \"source}\" closes no placeholder, so it is looked for as text, and the "
            "rule asks only for \"source} misses \" and \" misses \" (did you mean "
            "\"miss={source} misses {target}\"?)",
        "D/data.txt:4" + w +
            "the rule never matches: the \"{\" of \"{ misses\" is never closed, so nothing from it "
            "on is looked for (did you mean \"miss= misses\"?)"}},
      // Pieces the cut leaves out: a fourth one, a short last one, those after two placeholders
      // side by side; the suggestion ends where what is looked for ends.
      {"spell_hit={source} casts {spell} at {target} for {n} damage!\r\nhit={source} bites "
       "{target}!\r\nhit=You {verb} {target} x\r\nhit={s} fires {a}{b} at {t}\r\n" +
           you,
       {"D/data.txt:1" + w +
            "\" damage!\" is never looked for: a pattern is looked for as its first three pieces "
            "of text between placeholders (did you mean \"spell_hit={source} casts {spell} at "
            "{target} for {n}\"?)",
        "D/data.txt:2" + w +
            "the last piece \"!\" is never looked for: one of fewer than three characters counts "
            "only as the second piece of a pattern that starts with text (did you mean "
            "\"hit={source} bites {target}\"?)",
        "D/data.txt:3" + w +
            "the last piece \" x\" is never looked for: one of fewer than three characters counts "
            "only as the second piece of a pattern that starts with text (did you mean \"hit=You "
            "{verb} {target}\"?)",
        "D/data.txt:4" + w +
            "\" at \" is never looked for: the placeholders \"{a}{b}\" stand side by side, which "
            "ends what is looked for (did you mean \"hit={s} fires {a} at {t}\"?)"}},
      // Three pieces, a short second one and a short last one after leading text are all
      // looked for.
      {"hit={source} critically {verb} {target} for {n}\r\nhit=You hit {t} ok\r\nhit=a{x}b{y}cde"
       "\r\n" +
           you,
       {}},
      // Roster entries written otherwise: rules of a class like the key, or no "=" at all.
      {"player = Alice\r\nPlayer=Carol\r\nplayer Bob\r\nMonster =orc\r\nplayers=Dan\r\n" + you,
       {"D/data.txt:1" + w +
            "read as a rule of the class \"player \": a roster entry holds \"player=\" just so, in "
            "small letters with no blank before \"=\" (did you mean \"player=Alice\"?)",
        "D/data.txt:2" + w +
            "read as a rule of the class \"Player\": a roster entry holds \"player=\" just so, in "
            "small letters with no blank before \"=\" (did you mean \"player=Carol\"?)",
        "D/data.txt:3" + w +
            "no \"=\": a rule with an empty class and the whole line as its pattern; its lines are "
            "written silver (did you mean \"player=Bob\"?)",
        "D/data.txt:4" + w +
            "read as a rule of the class \"Monster \": a roster entry holds \"monster=\" just so, "
            "in small letters with no blank before \"=\" (did you mean \"monster=orc\"?)",
        "D/data.txt:5" + w +
            "read as a rule of the class \"players\": a roster entry holds \"player=\" just so, in "
            "small letters with no blank before \"=\" (did you mean \"player=Dan\"?)"}},
      // A name is found as written, blanks and all.
      {"player=Dave \r\n monster= Eve\r\nplayer=  \r\n" + you,
       {"D/data.txt:1" + w +
            "the roster name \"Dave \" ends with a blank, which a line must hold too for the name "
            "to be found (did you mean \"player=Dave\"?)",
        "D/data.txt:2" + w +
            "the roster name \" Eve\" begins with a blank, which a line must hold too for the "
            "name to be found (did you mean \" monster=Eve\"?)",
        "D/data.txt:3" + w +
            "the roster name \"  \" is blanks only, which every line with a blank holds (did you "
            "mean to write a name after \"=\"?)"}},
      // The classes of the combat analysis are built in; a near one is named.
      {"death={source} collapses\r\nheal={source} heals {target}\r\ndeth=x dies\r\n" + you,
       {"D/data.txt:3" + w +
        "the class \"deth\" is not built in: its lines are written silver (did you mean "
        "\"death\"?)"}},
      // The players: none at all, or none of them the capturing one; "you" in any case is.
      {"hit={source} hits {target} for\r\nmonster=orc\r\n",
       {"D/data.txt" + w +
        "no player is listed: the damage summary will be empty: add player=You, and player=NAME "
        "for each other player of your party"}},
      {"player=Bob\r\n",
       {"D/data.txt" + w +
        "player=You is not listed: your own blows (the game's \"You slash ...\") count for nobody "
        "in the damage summary, and your spells for the last attacker: add player=You"}},
      {"player=you\r\n", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Check(c.data, std::nullopt), c.findings) << c.data;
  }
  // The players may be listed in either file, and are not looked for in a file that could not
  // be read.
  EXPECT_EQ(Check("hit=a\r\n", "player=You\r\n"), Lines{});
  TTempDir dir;
  ASSERT_EQ(mkdir(dir.File("QVZdata.txt").c_str(), 0755), 0);
  WriteFile(dir.File("data.txt"), "hit=a\r\n");
  EXPECT_EQ(Written(CheckRules(dir.Path(), TFileSystem::Real()), dir.Path()),
            Lines{"D/QVZdata.txt: error: File access denied: it is a folder"});
}

TEST(CheckRules, CountsRulesAndRosterNames) {
  TTempDir dir;
  WriteFile(dir.File("data.txt"), "** x\r\nhit=a\r\nplayer=You\r\n\r\nmiss=b\r\n");
  WriteFile(dir.File("QVZdata.txt"), "spell=c\r\nmonster=orc\r\n");
  const TRuleCheck check = CheckRules(dir.Path(), TFileSystem::Real());
  EXPECT_EQ(check.Rules, 3u);
  EXPECT_EQ(check.RosterNames, 2u);
  EXPECT_TRUE(check.Findings.empty());
}

// A rule file that cannot be read is an error; the other one is still checked.
TEST(CheckRules, AFolderAsARuleFileIsAnError) {
  TTempDir dir;
  ASSERT_EQ(mkdir(dir.File("data.txt").c_str(), 0755), 0);
  WriteFile(dir.File("QVZdata.txt"), "hti=a\r\n");
  const Lines findings = Written(CheckRules(dir.Path(), TFileSystem::Real()), dir.Path());
  ASSERT_EQ(findings.size(), 2u);
  EXPECT_EQ(findings[0], "D/data.txt: error: File access denied: it is a folder");
  EXPECT_EQ(findings[1].rfind("D/QVZdata.txt:1: warning: the class \"hti\"", 0), 0u);
}

// A FIFO without a writer reads as an empty file, at once.
TEST(CheckRules, AFifoWithoutWriterIsEmpty) {
  TTempDir dir;
  ASSERT_EQ(mkfifo(dir.File("data.txt").c_str(), 0644), 0);
  const auto start = std::chrono::steady_clock::now();
  const TRuleCheck check = CheckRules(dir.Path(), TFileSystem::Real());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(check.Rules, 0u);
  ASSERT_EQ(check.Findings.size(), 1u);
  EXPECT_EQ(check.Findings[0].Text.rfind("no player is listed", 0), 0u);
}

// The indexed search for hidden rules against trying every earlier rule, on random rule sets of
// few letters, where texts lie within one another often.
TEST(CheckRules, HiddenRulesAsTryingEveryEarlierRule) {
  std::uint64_t state = 12345;
  auto below = [&state](std::size_t n) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return static_cast<std::size_t>(state % n);
  };
  // The texts a rule asks of a line, as the matcher tests them.
  auto asks = [](const std::string& rule) {
    const TFragments f = CutPattern(SplitRule(rule).Pattern);
    Lines texts;
    if (f.First.empty()) return texts;
    texts.emplace_back(f.First);
    if (!f.Second.empty()) {
      texts.emplace_back(f.Second);
      if (!f.Third.empty()) texts.emplace_back(f.Third);
    }
    return texts;
  };
  std::size_t hidden = 0;
  for (int round = 0; round < 40; ++round) {
    Lines rules;
    std::string file;
    for (std::size_t n = 1 + below(80); n > 0; --n) {
      std::string pattern;
      for (std::size_t t = 1 + below(5); t > 0; --t) {
        if (below(3) == 0) {
          pattern += "{x}";
        } else {
          for (std::size_t k = 1 + below(3); k > 0; --k) pattern += "ab "[below(3)];
        }
      }
      rules.push_back((below(2) ? "hit=" : "miss=") + pattern);
      file += rules.back() + "\r\n";
    }
    Lines expected;
    for (std::size_t r = 0; r < rules.size(); ++r) {
      const Lines mine = asks(rules[r]);
      if (mine.empty()) continue;
      std::size_t same = r;
      for (std::size_t e = 0; e < r && same == r; ++e) {
        if (rules[e] == rules[r]) same = e;
      }
      const std::string at = "D/data.txt:" + std::to_string(r + 1) + ": warning: ";
      if (same != r) {
        expected.push_back(at + "the same rule as D/data.txt:" + std::to_string(same + 1) +
                           ", which comes first: this one never decides a line");
        continue;
      }
      for (std::size_t e = 0; e < r; ++e) {
        const Lines theirs = asks(rules[e]);
        bool all = !theirs.empty();
        for (const std::string& text : theirs) {
          bool within = false;
          for (const std::string& own : mine) within = within || own.find(text) != own.npos;
          all = all && within;
        }
        if (all) {
          expected.push_back(at + "hidden by D/data.txt:" + std::to_string(e + 1) + " \"" +
                             rules[e] + "\": that earlier rule matches every line this one " +
                             "matches");
          ++hidden;
          break;
        }
      }
    }
    Lines found;
    for (const std::string& line : Check(file, std::nullopt)) {
      if (line.find("hidden by") != line.npos || line.find("the same rule") != line.npos) {
        found.push_back(line);
      }
    }
    ASSERT_EQ(found, expected) << file;
  }
  EXPECT_GT(hidden, 100u);
}

// Rules within rules ("a", "aa", "aaa" and so on), first to last, hidden by the first, and the
// other way round, hiding none: every text within a rule's own is looked at once, not wherever
// it stands, so the work is a few dozen looks a byte of the rules' texts at the most, where
// looking at every text at every place would be thousands.
TEST(CheckRules, NestedRulesCostWhatTheirTextsDo) {
  const std::size_t n = 3000;
  for (const bool longestFirst : {false, true}) {
    SCOPED_TRACE(longestFirst ? "longest first" : "shortest first");
    std::string file;
    std::size_t bytes = 0;
    for (std::size_t k = 1; k <= n; ++k) {
      file += "hit=" + std::string(longestFirst ? n + 1 - k : k, 'a') + "\r\n";
      bytes += k;
    }
    file += "player=You\r\n";
    TTempDir dir;
    WriteFile(dir.File("data.txt"), file);
    const TRuleCheck check = CheckRules(dir.Path(), TFileSystem::Real());
    const Lines findings = Written(check, dir.Path());
    if (longestFirst) {
      EXPECT_TRUE(findings.empty()) << findings.front();
    } else {
      ASSERT_EQ(findings.size(), n - 1);
      EXPECT_EQ(findings.back(), "D/data.txt:" + std::to_string(n) +
                                     ": warning: hidden by D/data.txt:1 \"hit=a\": that earlier "
                                     "rule matches every line this one matches");
    }
    EXPECT_LE(check.Looked, 32 * bytes);
  }
}

// 100,000 rules that all ask for the same " for " and " damage!", as a long rule file of the
// game's blows does: comparing each with every earlier one would be billions of comparisons.
TEST(CheckRules, ManyRulesSharingTextsAreCheckedQuickly) {
  std::string file;
  for (int i = 0; i < 100000; ++i) {
    file += "hit={source} v" + std::to_string(i) + " {target} for {n} damage!\r\n";
    // Every hundredth rule again with more asked of the line, hidden by the one before it.
    if (i % 100 == 0)
      file += "miss={source} v" + std::to_string(i) + " {target} for {n} damage!!\r\n";
  }
  file += "player=You\r\n";
  TTempDir dir;
  WriteFile(dir.File("data.txt"), file);
  const TRuleCheck check = CheckRules(dir.Path(), TFileSystem::Real());
  EXPECT_LE(check.Looked, 32 * check.Rules);
  const Lines findings = Written(check, dir.Path());
  ASSERT_EQ(findings.size(), 1000u);
  EXPECT_EQ(findings[1],
            "D/data.txt:103: warning: hidden by D/data.txt:102 \"hit={source} v100 {target} for "
            "{n} damage!\": that earlier rule matches every line this one matches");
}

TEST(CheckRules, NearestClassIsWithinTwoEdits) {
  EXPECT_EQ(NearestClass("hti"), "hit");
  EXPECT_EQ(NearestClass("mis"), "miss");
  EXPECT_EQ(NearestClass("spell_hti_room"), "spell_hit_room");
  EXPECT_EQ(NearestClass("movment"), "movement");
  EXPECT_EQ(NearestClass("spelll"), "spell");
  EXPECT_EQ(NearestClass("fireball"), "");
}

}  // namespace
}  // namespace tavrix
