/*
 * Runs the suggester from start to end on small captures written to a temporary folder, and checks
 * the counts, the rule lines and the text made of them. Each test writes its rule files and
 * captures first, then calls SuggestFor, which turns the file names into a request and reads them
 * through the real file system. Expected line numbers and totals are those of kCapture, which two
 * tests share, so a line added to or taken from it changes what both expect.
 */
#include "suggest/suggest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testutil.h"

namespace tavrix {
namespace {

using test::TTempDir;
using test::WriteFile;

// A room as the game shows it, a fight, chat, a shop's table and messages no rule takes; the
// knight is named only in the last line.
constexpr char kCapture[] =
    "Town Square\r\n"
    "    You stand in a wide square paved with old cobbles, where a fountain\r\n"
    "murmurs at its centre and the inn lies to the east, its door wide open to the\r\n"
    "evening air.\r\n"
    "Obvious exits: north, east\r\n"
    "[HP=40]:\r\n"
    "The mire toad hits you for 5 damage!\r\n"
    "The mire toad spits at you!\r\n"
    "The hollow knight spits at Bob!\r\n"
    "Bob gossips: hello\r\n"
    "Item        Quantity    Price\r\n"
    "You sit down to rest.\r\n"
    "You sit down to rest.\r\n"
    "Also here: hollow knight, Bob.\r\n";

TRuleSuggestions SuggestFor(const TTempDir& dir, const std::vector<std::string>& captures,
                            TInputMode input = TInputMode::Auto) {
  TSuggestRequest request;
  for (const std::string& capture : captures) request.Captures.push_back(dir.File(capture));
  // The rule files are looked for in the same folder as the captures, so a test chooses its rules
  // by what it writes there.
  request.RuleFolder = dir.File("");
  request.Input = input;
  return SuggestRules(request, TFileSystem::Real());
}

TEST(SuggestRules, GameMessagesNoRuleClassifies) {
  TTempDir dir;
  WriteFile(dir.File("data.txt"), "hit={source} hits {target} for\r\n");
  WriteFile(dir.File("QVZdata.txt"), "player=Bob\r\n");
  WriteFile(dir.File("capture.txt"), kCapture);
  const TRuleSuggestions got = SuggestFor(dir, {"capture.txt"});
  EXPECT_EQ(got.Lines, 14u);
  EXPECT_EQ(got.Left, 4u);
  EXPECT_EQ(got.Layout, 3u);  // the room's description and the shop's table
  // The monsters, named by the rule's attacker and by "Also here:", fold as the parties do.
  EXPECT_EQ(SuggestionsText(got),
            "** Rules for the game's messages that no rule classified in the capture: 4 of 14 "
            "lines (3 more lay\r\n"
            "** out rooms, lists and tables and are left out). Most damage first, then the most "
            "lines; each takes\r\n"
            "** the lines counted above it when pasted after the rule files in this order. They "
            "take 100.0% of\r\n"
            "** the 4.\r\n"
            "** 2 lines; line 8: The mire toad spits at you!\r\n"
            "miss={source} spits at {target}!\r\n"
            "** 2 lines; line 12: You sit down to rest.\r\n"
            "grey={source} sit down to rest.\r\n");

  // Without the lines that name them, the monsters' names stay as the lines write them.
  std::string unnamed = kCapture;
  // 38 is the whole combat line: 36 characters up to its "!" and the CR LF. Rewording that line in
  // kCapture means counting again.
  unnamed.erase(unnamed.find("The mire toad hits"), 38);
  // Erases to the end of the text, which is just this line as long as it stays the last.
  unnamed.erase(unnamed.find("Also here:"));
  WriteFile(dir.File("unnamed.txt"), unnamed);
  const TRuleSuggestions plain = SuggestFor(dir, {"unnamed.txt"});
  ASSERT_EQ(plain.Rules.size(), 2u);
  // "mire toad" and "hollow knight" now differ as plain words between "The" and "spits", so they
  // become a span; it neither starts the template nor follows "at", hence {text} and not {source}.
  EXPECT_EQ(plain.Rules[0].Rule, "miss=The {text} spits at {target}!");
}

TEST(SuggestRules, CapturesThatCannotBeReadAreToldOf) {
  TTempDir dir;
  WriteFile(dir.File("data.txt"), "hit={source} hits {target} for\r\n");
  WriteFile(dir.File("capture.txt"), kCapture);
  const TRuleSuggestions got = SuggestFor(dir, {"missing.txt", "capture.txt"});
  ASSERT_EQ(got.Captures.size(), 2u);
  EXPECT_EQ(got.Captures[0].Failure, "File not found");
  EXPECT_EQ(got.Captures[1].Failure, "");
  EXPECT_EQ(got.Lines, 14u);
  ASSERT_FALSE(got.Rules.empty());
  // An index into the captures as requested: the missing file keeps entry 0.
  EXPECT_EQ(got.Rules[0].Capture, 1u);
  const std::string text = SuggestionsText(got);
  EXPECT_TRUE(
      text.starts_with("** Rules for the game's messages that no rule classified in the "
                       "capture: 4 of 14 lines"))
      << text;
  // With two captures requested the place names the file too, where a single capture gives the
  // line number alone.
  EXPECT_NE(text.find("** 2 lines; line 8 of " + dir.File("capture.txt") +
                      ": The mire toad spits at you!\r\n"),
            std::string::npos)
      << text;
}

TEST(SuggestRules, ReadsTerminalStreamsAsTheConversionDoes) {
  TTempDir dir;
  // The five backspaces go back over "bites" and "spits" overwrites it, so on a terminal both
  // lines read the same. No rule file is written here.
  WriteFile(dir.File("stream.txt"),
            "\x1b[1;31mThe orc bites\b\b\b\b\bspits at you!\x1b[0m\r\n"
            "\x1b[1;31mThe orc spits at you!\x1b[0m\r\n");
  const TRuleSuggestions got = SuggestFor(dir, {"stream.txt"});
  EXPECT_TRUE(got.NoRuleFile);
  ASSERT_EQ(got.Rules.size(), 1u);
  EXPECT_EQ(got.Rules[0].Rule, "miss=The orc spits at {target}!");
  EXPECT_EQ(got.Rules[0].Lines, 2u);
  // Read as text, the two lines differ in what the terminal would have done.
  const TRuleSuggestions text = SuggestFor(dir, {"stream.txt"}, TInputMode::Text);
  ASSERT_FALSE(text.Rules.empty());
  // The backspaces and the overwritten word stay in the first line, so the two no longer fold
  // together.
  EXPECT_EQ(text.Rules[0].Lines, 1u);
}

TEST(SuggestRules, NothingLeft) {
  TTempDir dir;
  // Each line is accounted for in a different way: the title by built-in recognition, the second
  // by this rule, the third as layout for its leading blanks.
  WriteFile(dir.File("data.txt"), "grey=You sit down to rest.\r\n");
  WriteFile(
      dir.File("capture.txt"),
      "Town Square\r\nYou sit down to rest.\r\n    You stand in a square, by a fountain.\r\n");
  const TRuleSuggestions got = SuggestFor(dir, {"capture.txt"});
  EXPECT_TRUE(got.Rules.empty());
  EXPECT_EQ(SuggestionsText(got),
            "** Every line of the capture (3 in all) has a rule or a built-in recognition, or "
            "lays out a room, a\r\n"
            "** list or a table (1 of them).\r\n");
}

}  // namespace
}  // namespace tavrix
