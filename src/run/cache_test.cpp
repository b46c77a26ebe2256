// A run that takes what the last run of the same request kept makes the document and the report
// that converting the whole capture makes, however the capture grew since: cut anywhere (inside
// a line, between a CR and its LF, inside a table or a terminal's sequence), and in every form.
#include "run/cache.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/run.h"
#include "testutil.h"

namespace tavrix {
namespace {

using test::ReadFile;
using test::RequestIn;
using test::TTempDir;
using test::WriteFile;

const char kRules[] =
    "hit={source} hits {target} for\r\nmiss={source} misses {target}\r\n"
    "spell={source} casts a bolt at {target} for\r\nyellow=The sky\r\nplayer=Bob\r\nplayer=Ann\r\n"
    "monster=orc\r\n";

// Lines that carry colours, listings and tables over to the lines after them.
std::string Session(bool terminal) {
  const std::string kinds[] = {"Bob hits the orc for 5 damage!",
                               "The orc hits Ann for 3 damage!",
                               "Ann misses the orc",
                               "Ann casts a bolt at the orc for 12 damage!",
                               "[HP=40/MA=10]:",
                               "Also here: Bob, Ann, orc.",
                               "You say \"<b> & [b]\"",
                               "   Bob                   (Warrior) [ 20/ 40  50%] - Frontrank",
                               "   Ann                   (Priest)  [ 20/ 40  50%] - Backrank",
                               "You are carrying a rusty dagger, a torch,\r\na coil of rope",
                               "The sky darkens.",
                               "*Combat Engaged*",
                               "*Combat Off*",
                               "You gain 20 experience.",
                               "Name: Bob Ironhand                 Lives/CP:      9/0\r\n"
                               "Race: Human       Exp: 12345       Perception:     50"};
  std::string capture;
  std::uint32_t random = 11;
  for (int i = 0; i < 700; ++i) {
    random = random * 1103515245u + 12345u;
    std::string line = kinds[(random >> 16) % std::size(kinds)];
    if (terminal) line = "[HP=40]:\x1b[8D\x1b[K\x1b[1;3" + std::to_string(i % 8) + "m" + line;
    capture += line + ((random >> 8) % 5 == 0 ? "\r" : "\r\n");
  }
  return capture;
}

TEST(Run, KeptLinesChangeNothing) {
  struct TCase {
    TForm Form;
    bool Terminal = false;
    bool TerminalFont = false;
    std::size_t MaxChars = 0;
  };
  for (const TCase& c :
       {TCase{TForm::Html}, TCase{TForm::Forum}, TCase{TForm::Html, false, true},
        TCase{TForm::Page}, TCase{TForm::Page, true}, TCase{TForm::BBCode},
        TCase{TForm::BBCode, false, false, 150}, TCase{TForm::Discord}, TCase{TForm::Html, true}}) {
    SCOPED_TRACE(std::string(FormRow(c.Form).Name) + (c.Terminal ? " terminal" : "") +
                 (c.TerminalFont ? " terminal font" : ""));
    TTempDir followed, whole;
    for (const TTempDir* dir : {&followed, &whole}) WriteFile(dir->File("data.txt"), kRules);
    TOptions options = test::Html();
    options.Form = c.Form;
    options.TerminalFont = c.TerminalFont;
    options.MaxChars = c.MaxChars;
    auto request = [&](const TTempDir& dir) {
      TRequest r = RequestIn(dir, options);
      r.ReadAheadBytes = 700;
      r.Input = c.Terminal ? TInputMode::Terminal : TInputMode::Text;
      if (c.Form == TForm::Html || c.Form == TForm::Page) {
        r.Report = TReportForm::Json;
        r.ReportPath = dir.File("capture.report.json");
      }
      return r;
    };
    TRunCache cache;
    TRequest kept = request(followed);
    kept.Cache = &cache;
    const TRequest plain = request(whole);
    const std::string capture = Session(c.Terminal);
    // Cut at every kind of place, and once more after nothing changed.
    std::vector<std::size_t> cuts = {0, 1, 9, 300, 301, 2000, 2000};
    for (std::size_t at = 2500; at < capture.size(); at += 1777) cuts.push_back(at);
    for (std::size_t i = 0; i + 1 < capture.size(); ++i) {
      if (capture[i] == '\r' && capture[i + 1] == '\n' && i > 20000) {
        cuts.push_back(i + 1);  // between a CR and its LF
        break;
      }
    }
    cuts.push_back(capture.size());
    std::sort(cuts.begin(), cuts.end());
    for (const std::size_t cut : cuts) {
      SCOPED_TRACE("capture cut at " + std::to_string(cut));
      WriteFile(kept.Capture, capture.substr(0, cut));
      WriteFile(plain.Capture, capture.substr(0, cut));
      const TOutcome a = Convert(kept, TFileSystem::Real());
      const TOutcome b = Convert(plain, TFileSystem::Real());
      ASSERT_TRUE(a.Converted && b.Converted) << a.Message << b.Message;
      EXPECT_EQ(a.Lines, b.Lines);
      ASSERT_EQ(ReadFile(kept.Output), ReadFile(plain.Output));
      if (!kept.ReportPath.empty()) {
        ASSERT_EQ(ReadFile(kept.ReportPath), ReadFile(plain.ReportPath));
      }
    }
    // The runs took most of the capture as kept, rather than converting it again.
    std::size_t bytes = 0;
    for (const TKeptStretch& stretch : cache.Stretches) bytes += stretch.Read;
    EXPECT_GT(bytes, capture.size() * 9 / 10);
  }
}

// What was kept is let go when it is no longer of the capture as the run reads it: a capture
// written over with other lines, other rule files, the capture read the other way.
TEST(Run, KeptLinesOfAnotherCaptureAreLetGo) {
  TTempDir followed, whole;
  for (const TTempDir* dir : {&followed, &whole}) WriteFile(dir->File("data.txt"), kRules);
  TRunCache cache;
  // The rule set comes from a cache, as a follower's does: loaded again only when it changes.
  TRuleSetCache rules;
  TRequest kept = RequestIn(followed, test::Html());
  kept.ReadAheadBytes = 500;
  kept.Cache = &cache;
  kept.RuleSets = &rules;
  TRequest plain = RequestIn(whole, test::Html());
  plain.ReadAheadBytes = 500;
  const std::string session = Session(false);
  std::string other = session;
  // The same line ends throughout, other words in the middle.
  for (std::size_t at = other.find("Bob hits", 9000); at != std::string::npos;
       at = other.find("Bob hits", at + 1)) {
    other.replace(at, 3, "Ann");
  }
  struct TStep {
    const char* What;
    std::string Capture;
    std::string Rules;
    TInputMode Input = TInputMode::Auto;
  };
  for (const TStep& step : {TStep{"the first", session.substr(0, 20000), kRules},
                            TStep{"other lines", other.substr(0, 25000), kRules},
                            TStep{"other rules", other.substr(0, 25000), "hit={source} hits\r\n"},
                            TStep{"read as a terminal", other, kRules, TInputMode::Terminal}}) {
    SCOPED_TRACE(step.What);
    for (TRequest* r : {&kept, &plain}) {
      WriteFile(r->Capture, step.Capture);
      // Written again only when they change, which has the rule set read again.
      if (ReadFile(r->RuleFolder + "/data.txt") != step.Rules) {
        WriteFile(r->RuleFolder + "/data.txt", step.Rules);
      }
      r->Input = step.Input;
    }
    ASSERT_TRUE(Convert(kept, TFileSystem::Real()).Converted);
    ASSERT_TRUE(Convert(plain, TFileSystem::Real()).Converted);
    EXPECT_EQ(ReadFile(kept.Output), ReadFile(plain.Output));
    EXPECT_FALSE(cache.Stretches.empty());
  }
}

}  // namespace
}  // namespace tavrix
