#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/converter.h"
#include "core/failure.h"
#include "testutil.h"

namespace tavrix {
namespace {

using test::TTempDir;
using test::WriteFile;
using Lines = std::vector<std::string>;

struct TLoaded {
  Lines rules, roster;
};

// Loads the two files (an empty optional: no such file) the way a run does.
TLoaded Load(const std::optional<std::string>& data, const std::optional<std::string>& qvz) {
  TTempDir dir;
  if (data) WriteFile(dir.File("data.txt"), *data);
  if (qvz) WriteFile(dir.File("QVZdata.txt"), *qvz);
  TCaptureConverter converter;
  converter.RuleFolder = dir.Path();
  converter.ReaddataFile();
  return {*converter.Rules, *converter.Roster};
}

TEST(RuleFile, ClassifiesLines) {
  struct Case {
    std::string data;
    Lines rules, roster;
  } cases[] = {
      {"hit={source} hits {target}\r\n\r\n** a comment\r\nplayer=Bob\r\nmonster=orc\r\n",
       {"hit={source} hits {target}"},
       {"player=Bob", "monster=orc"}},
      {"** player=Bob\r\n", {}, {}},                                   // the comment wins
      {"player=Bob monster=Bob\r\n", {}, {"player=Bob monster=Bob"}},  // one entry
      {" \r\n", {" "}, {}},                                            // blanks are no empty line
      {"a=b=c\r\n=x\r\nhit=\r\n", {"a=b=c", "=x", "hit="}, {}},
      {"Player=Bob\r\n", {"Player=Bob"}, {}},        // keys are case-sensitive
      {"hit=a\nmiss=b\n", {"hit=a\nmiss=b\n"}, {}},  // LF alone: one line
      {"hit=a\nplayer=Bob\n", {}, {"hit=a\nplayer=Bob\n"}},
      {"hit=a\n** b\n", {}, {}},
      {"hit=a\r\nmi\x1ass=b\r\nlost=c\r\n", {"hit=a", "mi"}, {}},
      {"hit = a \r\nhit=a\r\nhit=a", {"hit = a ", "hit=a", "hit=a"}, {}},
  };
  for (const Case& c : cases) {
    const TLoaded loaded = Load(c.data, std::nullopt);
    EXPECT_EQ(loaded.rules, c.rules) << c.data;
    EXPECT_EQ(loaded.roster, c.roster) << c.data;
  }
}

TEST(RuleFile, ReadsBothFilesInOrder) {
  EXPECT_EQ(Load("hit=a\r\n", "hit=a\r\nmiss=b\r\n").rules, (Lines{"hit=a", "hit=a", "miss=b"}));
  EXPECT_EQ(Load(std::nullopt, "miss=b\r\nplayer=Al\r\n").rules, Lines{"miss=b"});
  EXPECT_EQ(Load(std::nullopt, "miss=b\r\nplayer=Al\r\n").roster, Lines{"player=Al"});
  const TLoaded none = Load(std::nullopt, std::nullopt);
  EXPECT_TRUE(none.rules.empty());
  EXPECT_TRUE(none.roster.empty());
}

TEST(RuleFile, ClearsTheCombatantsFirst) {
  TTempDir dir;
  TCaptureConverter converter;
  converter.Combatants[1].Name = "Bob";
  converter.Combatants[1].Hits = 3;
  converter.RuleFolder = dir.Path();
  converter.ReaddataFile();
  EXPECT_EQ(converter.Combatants[1].Name, "");
  EXPECT_EQ(converter.Combatants[1].Hits, 0);
}

TEST(RuleFile, AnUnreadableRuleFileEndsTheRunBeforeTheCapture) {
  // A folder in the rule file's place cannot be read, even by root.
  TTempDir dir;
  ASSERT_EQ(mkdir(dir.File("data.txt").c_str(), 0755), 0);
  WriteFile(dir.File("cap.txt"), "line\r\n");
  test::TTestHost host;
  host.Rules = dir.Path();
  host.Capture = dir.File("cap.txt");
  TCaptureConverter converter;
  try {
    converter.RunConversion(test::DefaultOptions(), host);
    FAIL() << "the run went on";
  } catch (const TIOFailure& failure) {
    EXPECT_STREQ(failure.what(), "File access denied");
  }
  EXPECT_EQ(host.LastFilter, "");  // the capture was never asked for
  EXPECT_TRUE(host.CursorCalls.empty());
  EXPECT_FALSE(test::FileExists(dir.File("cap.html")));
}

}  // namespace
}  // namespace tavrix
