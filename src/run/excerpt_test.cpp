// Excerpts: a fight, the best or the last one, several, a range of lines, the figures alone, in
// every form. An excerpt's lines are those of the whole document with the same numbers, and its
// report's fights those of the whole report.
#include "run/excerpt.h"

#include <gtest/gtest.h>

#include <map>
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

// Three fights, the second with the most damage; colours that carry from one line to the next
// (the heading's end), a listing and a prompt between them.
constexpr char kCapture[] =
    "Town Square\r\n"
    "*Combat Engaged*\r\n"
    "Bob hits the orc for 5 damage!\r\n"
    "The orc hits Bob for 3 damage!\r\n"
    "You gain 10 experience.\r\n"
    "*Combat Off*\r\n"
    "Ann says \"hi <there> & [you]\"\r\n"
    "*Combat Engaged*\r\n"
    "Ann hits the rat for 20 damage!\r\n"
    "Ann hits the rat for 22 damage!\r\n"
    "The mage casts a bolt at the rat for 4 damage!\r\n"
    "You gain 5 experience.\r\n"
    "*Combat Off*\r\n"
    "[HP=40/MA=10]:\r\n"
    "You are carrying a torch, a rope\r\n"
    "*Combat Engaged*\r\n"
    "Bob hits the bat for 1 damage!\r\n"
    "*Combat Off*\r\n"
    "Obvious exits: north\r\n";
constexpr std::uint64_t kLines = 19;
constexpr char kRules[] =
    "hit={source} hits {target} for\r\nspell_hit={source} casts a bolt at {target} for\r\n"
    "combat=*Combat\r\nplayer=Bob\r\nplayer=Ann\r\nmonster=orc\r\nmonster=rat\r\n";

// The output lines of a document, in order: the classic document's lines, forum markup's breaks,
// the page's list items (each cut where it ends), the posts' lines.
std::vector<std::string> OutputLines(const std::string& document, TForm form) {
  std::vector<std::string> lines;
  auto split = [&](std::string_view text, std::string_view end) {
    for (std::size_t at = 0; at < text.size();) {
      std::size_t next = text.find(end, at);
      if (next == std::string_view::npos) next = text.size();
      lines.emplace_back(text.substr(at, next - at));
      at = next + end.size();
    }
  };
  switch (form) {
    case TForm::Html:
      split(std::string_view(document).substr(document.find("\r\n", document.find("<body")) + 2),
            "\r\n");
      break;
    case TForm::Forum:
      split(document, "[br]");
      break;
    case TForm::Page:
      for (std::size_t at = document.find("<li id=L"); at != std::string::npos;
           at = document.find("<li id=L", at + 1)) {
        std::size_t end = document.size();
        for (std::string_view stop : {"\n", "</ol>", "</table>"}) {
          end = std::min(end, document.find(stop, at));
        }
        lines.push_back(document.substr(at, end - at));
      }
      break;
    case TForm::BBCode:
      split(document, "\n");
      break;
    case TForm::Discord:
      split(std::string_view(document).substr(document.find("```ansi\n") + 8), "\n");
      break;
    case TForm::Markdown:
      split(std::string_view(document).substr(document.find("```text\n") + 8), "\n");
      break;
  }
  return lines;
}

// The report's fight of that number in the capture, as written: none when it has none.
std::string FightOf(const std::string& report, std::uint64_t number) {
  const std::size_t at = report.find("\"number\": " + std::to_string(number) + ",");
  if (at == std::string::npos) return "";
  return report.substr(at, report.find("\n    }", at) - at);
}

TEST(Excerpt, TheLinesAndFightsOfTheWholeDocument) {
  TTempDir dir;
  WriteFile(dir.File("capture.txt"), kCapture);
  WriteFile(dir.File("data.txt"), kRules);
  auto convert = [&](TForm form, const TExcerpt& excerpt) {
    TOptions options = test::Html();
    options.Form = form;
    TRequest request = RequestIn(dir, options);
    request.Excerpt = excerpt;
    request.Output = dir.File("doc");
    request.Report = TReportForm::Json;
    request.ReportPath = dir.File("doc.report.json");
    const TOutcome outcome = Convert(request, TFileSystem::Real());
    EXPECT_TRUE(outcome.Converted) << outcome.Message;
    return std::make_pair(ReadFile(request.Output), ReadFile(request.ReportPath));
  };
  auto fights = [](std::vector<std::int64_t> asked) {
    TExcerpt e;
    e.Kind = TExcerpt::TKind::Fights;
    e.Fights = std::move(asked);
    return e;
  };
  TExcerpt lines;
  lines.Kind = TExcerpt::TKind::Lines;
  lines.FirstLine = 3;
  lines.LastLine = 10;
  struct TCase {
    TExcerpt Excerpt;
    std::vector<TLineRange> Parts;
    std::vector<std::uint64_t> Fights;  // in the report, by their numbers in the capture
  };
  const TCase cases[] = {
      {fights({2}), {{8, 13}}, {2}},
      {fights({TExcerpt::kBestFight}), {{8, 13}}, {2}},
      {fights({TExcerpt::kLastFight}), {{16, 18}}, {3}},
      {fights({3, 1}), {{2, 6}, {16, 18}}, {1, 3}},
      {lines, {{3, 10}}, {1, 2}},
  };
  for (const TForm form : {TForm::Html, TForm::Forum, TForm::Page, TForm::BBCode, TForm::Discord}) {
    const auto [whole, wholeReport] = convert(form, TExcerpt{});
    const std::vector<std::string> all = OutputLines(whole, form);
    ASSERT_GE(all.size(), kLines) << FormRow(form).Name;
    for (const TCase& c : cases) {
      const std::string what = std::string(FormRow(form).Name) + " " + c.Excerpt.NameTag();
      const auto [part, partReport] = convert(form, c.Excerpt);
      // The lines shown, one part after the other: each as in the whole document, then nothing
      // else of the capture's lines.
      const std::vector<std::string> got = OutputLines(part, form);
      std::size_t k = 0;
      std::uint64_t shown = 0;
      for (const TLineRange& range : c.Parts) {
        for (std::uint64_t n = range.First; n <= range.Last; ++n, ++k) {
          ASSERT_LT(k, got.size()) << what << " line " << n;
          EXPECT_EQ(got[k], all[n - 1]) << what << " line " << n;
        }
        shown += range.Last - range.First + 1;
      }
      for (; k < got.size(); ++k) {
        for (std::uint64_t n = 1; n <= kLines; ++n) {
          EXPECT_NE(got[k], all[n - 1]) << what << " after the excerpt: line " << n;
        }
      }
      // Its figures: those of its lines alone, the fights as the whole report has them.
      EXPECT_NE(partReport.find("\"lines\": " + std::to_string(shown) + ","), std::string::npos)
          << what;
      EXPECT_NE(partReport.find("\"excerpt\""), std::string::npos) << what;
      for (std::uint64_t number = 1; number <= 3; ++number) {
        const bool in = std::find(c.Fights.begin(), c.Fights.end(), number) != c.Fights.end();
        if (!in) {
          EXPECT_EQ(FightOf(partReport, number), "") << what << " fight " << number;
        } else if (c.Excerpt.Kind == TExcerpt::TKind::Fights) {
          EXPECT_EQ(FightOf(partReport, number), FightOf(wholeReport, number))
              << what << " fight " << number;
        }
      }
    }
  }
}

// Of a range cutting fights, the fights keep their numbers and only the lines in the range; the
// damage of the lines left out counts nowhere, but who acted last carries into the range: the
// bolt of a caster not on the roster is Ann's, who hit the rat on the line before the range.
// The fights a run lists to pick one from are counted alike whatever else it counts: with or
// without a report, by a form that shows the session or not; without damage counted, none.
TEST(Excerpt, TheFightsListedToPickOne) {
  TTempDir dir;
  WriteFile(dir.File("capture.txt"), kCapture);
  WriteFile(dir.File("data.txt"), kRules);
  struct TCase {
    TForm Form;
    TReportForm Report;
    bool CountDamage;
  };
  const TCase cases[] = {
      {TForm::Html, TReportForm::None, true},  {TForm::Html, TReportForm::Json, true},
      {TForm::Page, TReportForm::None, true},  {TForm::Discord, TReportForm::Csv, true},
      {TForm::Html, TReportForm::None, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << FormRow(c.Form).Name << ", report "
                                    << static_cast<int>(c.Report) << ", damage " << c.CountDamage);
    TOptions options = test::Html();
    options.Form = c.Form;
    options.CountDamage = c.CountDamage;
    TRequest request = RequestIn(dir, options);
    request.Output = dir.File("doc");
    request.Report = c.Report;
    if (c.Report != TReportForm::None) request.ReportPath = dir.File("doc.report");
    request.ListFights = true;
    const TOutcome outcome = Convert(request, TFileSystem::Real());
    ASSERT_TRUE(outcome.Converted) << outcome.Message;
    const std::int64_t d = c.CountDamage ? 1 : 0;
    const std::vector<std::vector<std::int64_t>> expected = {
        {1, 2, 6, 5 * d, 10}, {2, 8, 13, 46 * d, 5}, {3, 16, 18, 1 * d, 0}};
    std::vector<std::vector<std::int64_t>> got;
    for (const TFightSpan& fight : outcome.Fights) {
      got.push_back({static_cast<std::int64_t>(fight.Number),
                     static_cast<std::int64_t>(fight.Lines.First),
                     static_cast<std::int64_t>(fight.Lines.Last), fight.Damage, fight.Experience});
    }
    EXPECT_EQ(got, expected);
  }
  // Not asked for, none.
  TRequest request = RequestIn(dir, test::Html());
  request.Output = dir.File("doc");
  EXPECT_TRUE(Convert(request, TFileSystem::Real()).Fights.empty());
}

// On a capture of many stretches the first reading, which finds the fights, is cut and examined
// by the helpers, and of fights asked for by number ends soon after them: the fights it finds, the
// best of them by their damage too, are those one thread finds reading it all.
TEST(Excerpt, TheFightsFoundByTheHelpersAreThoseOfOneThread) {
  TTempDir dir;
  std::string capture;
  for (int copy = 1; copy <= 30; ++copy) {
    std::string one = kCapture;
    // The 17th copy's second fight, fight 50, is the best.
    if (copy == 17) one.replace(one.find("for 20 damage"), 13, "for 90 damage");
    capture += one;
  }
  WriteFile(dir.File("capture.txt"), capture);
  WriteFile(dir.File("data.txt"), kRules);
  for (const std::int64_t fight : {TExcerpt::kBestFight, TExcerpt::kLastFight, std::int64_t{41}}) {
    SCOPED_TRACE(fight);
    std::vector<std::string> documents;
    for (const bool ahead : {false, true}) {
      TRequest request = RequestIn(dir, test::Html());
      request.Excerpt.Kind = TExcerpt::TKind::Fights;
      request.Excerpt.Fights = {fight};
      request.ReadAhead = ahead;
      request.ReadAheadBytes = 128;  // many stretches
      request.Output = dir.File(ahead ? "ahead.html" : "one.html");
      request.Report = TReportForm::Json;
      request.ReportPath = request.Output + ".json";
      const TOutcome outcome = Convert(request, TFileSystem::Real());
      ASSERT_TRUE(outcome.Converted) << outcome.Message;
      documents.push_back(ReadFile(request.Output) + ReadFile(request.ReportPath));
    }
    EXPECT_EQ(documents[0], documents[1]);
    const std::int64_t number = fight == TExcerpt::kBestFight   ? 50
                                : fight == TExcerpt::kLastFight ? 90
                                                                : fight;
    EXPECT_NE(documents[1].find("\"number\": " + std::to_string(number) + ","), std::string::npos)
        << documents[1].substr(documents[1].find("\"fights\""), 200);
    // Fight 41, the 14th copy's second, whole although the reading ends soon after it.
    if (fight == 41) {
      EXPECT_NE(documents[1].find("\"first_line\": 255,"), std::string::npos);
      EXPECT_NE(documents[1].find("\"last_line\": 260,"), std::string::npos);
    }
  }
}

TEST(Excerpt, ARangeCountsItsLinesAlone) {
  TTempDir dir;
  WriteFile(dir.File("capture.txt"), kCapture);
  WriteFile(dir.File("data.txt"), kRules);
  TRequest request = RequestIn(dir, test::Html());
  request.Excerpt.Kind = TExcerpt::TKind::Lines;
  request.Excerpt.FirstLine = 11;
  request.Excerpt.LastLine = 17;
  request.Report = TReportForm::Csv;
  request.ReportPath = dir.File("capture.report.csv");
  const TOutcome outcome = Convert(request, TFileSystem::Real());
  ASSERT_TRUE(outcome.Converted) << outcome.Message;
  const std::string csv = ReadFile(request.ReportPath);
  // Fight 2 from line 11 (the bolt, a spell of 4), fight 3 to line 17 (Bob's 1).
  EXPECT_NE(csv.find("fight,2,11,13,combat_off,5,1,Ann,0,0,0,0,0,0,1,0,0,0,0,4,0,4,"),
            std::string::npos)
      << csv;
  EXPECT_NE(csv.find("fight,3,16,17,combat_off,0,0,Bob,1,"), std::string::npos) << csv;
  EXPECT_EQ(csv.find("fight,1,"), std::string::npos) << csv;
  EXPECT_NE(csv.find("capture,,11,17,,5,1,Ann,0,0,0,0,0,0,1,0,0,0,0,4,0,4,"), std::string::npos)
      << csv;
}

// Discord messages of a fight start with one of its figures: who dealt what, who took the most,
// what it was against.
TEST(Excerpt, DiscordStartsWithTheFightsFigures) {
  TTempDir dir;
  WriteFile(dir.File("capture.txt"), kCapture);
  WriteFile(dir.File("data.txt"), kRules);
  TOptions options = test::Html();
  options.Form = TForm::Discord;
  TRequest request = RequestIn(dir, options);
  request.Excerpt.Kind = TExcerpt::TKind::Fights;
  request.Excerpt.Fights = {TExcerpt::kBestFight};
  const TOutcome outcome = Convert(request, TFileSystem::Real());
  ASSERT_TRUE(outcome.Converted) << outcome.Message;
  const std::string document = ReadFile(request.Output);
  EXPECT_EQ(document.substr(0, document.find("```ansi")),
            "```\nFight 2, lines 8-13: 5 experience, 1 kill\nPlayer  Damage\nAnn         46\n"
            "Took the most: rat (46)\nAgainst rat\n```\n\n");
  EXPECT_NE(document.find("Ann hits the rat for 22 damage!"), std::string::npos);
}

// The figures alone: no line of the capture, every line counted.
TEST(Excerpt, TheSummaryAlone) {
  TTempDir dir;
  WriteFile(dir.File("capture.txt"), kCapture);
  WriteFile(dir.File("data.txt"), kRules);
  for (const TForm form : {TForm::Html, TForm::Page, TForm::BBCode, TForm::Discord}) {
    TOptions options = test::Html();
    options.Form = form;
    TRequest request = RequestIn(dir, options);
    request.Excerpt.Kind = TExcerpt::TKind::SummaryOnly;
    const TOutcome outcome = Convert(request, TFileSystem::Real());
    ASSERT_TRUE(outcome.Converted) << outcome.Message;
    const std::string document = ReadFile(request.Output);
    EXPECT_EQ(document.find("hits the rat"), std::string::npos) << FormRow(form).Name;
    EXPECT_NE(document.find("Ann"), std::string::npos) << FormRow(form).Name;
    if (form == TForm::Discord) {
      // One message, the session's summary: a code block of its own, Ann's damage in it.
      EXPECT_EQ(document.find("```\nSession: "), 0u);
      EXPECT_EQ(document.find("```ansi"), std::string::npos);
      EXPECT_EQ(document.find("\n\n"), std::string::npos);
      EXPECT_NE(document.find("Ann         46"), std::string::npos);
    } else {
      EXPECT_NE(document.find("52"), std::string::npos) << FormRow(form).Name;  // the grand total
    }
    if (form == TForm::Page) {
      EXPECT_NE(document.find("id=fights"), std::string::npos);
    }
  }
}

// What the capture does not have is the caller's mistake, and no document is written.
TEST(Excerpt, WhatTheCaptureDoesNotHave) {
  TTempDir dir;
  WriteFile(dir.File("capture.txt"), kCapture);
  WriteFile(dir.File("none.txt"), "Town Square\r\nObvious exits: north\r\n");
  WriteFile(dir.File("data.txt"), kRules);
  struct TCase {
    const char* Capture;
    TExcerpt::TKind Kind;
    std::vector<std::int64_t> Fights;
    std::uint64_t First, Last;
    const char* Message;
  } cases[] = {
      {"capture.txt", TExcerpt::TKind::Fights, {4}, 1, 0, "--fight 4: the capture has 3 fights"},
      {"none.txt",
       TExcerpt::TKind::Fights,
       {TExcerpt::kLastFight},
       1,
       0,
       "--fight: the capture has no fights"},
      {"capture.txt", TExcerpt::TKind::Lines, {}, 5, 40, "--lines 5-40: the capture has 19 lines"},
      {"capture.txt", TExcerpt::TKind::Lines, {}, 30, 0, "--lines 30-: the capture has 19 lines"},
      {"capture.txt",
       TExcerpt::TKind::Lines,
       {},
       9,
       4,
       "--lines 9-4: no lines from the first to the last"},
  };
  for (const TCase& c : cases) {
    TRequest request = RequestIn(dir, test::Html());
    request.Capture = dir.File(c.Capture);
    request.Output = dir.File("doc.html");
    request.Excerpt.Kind = c.Kind;
    request.Excerpt.Fights = c.Fights;
    request.Excerpt.FirstLine = c.First;
    request.Excerpt.LastLine = c.Last;
    const TOutcome outcome = Convert(request, TFileSystem::Real());
    EXPECT_FALSE(outcome.Converted) << c.Message;
    EXPECT_TRUE(outcome.UsageError) << c.Message;
    EXPECT_EQ(outcome.Message, c.Message);
    EXPECT_FALSE(test::FileExists(request.Output)) << c.Message;
  }
}

TEST(Excerpt, NamedAfterItsPart) {
  TExcerpt e;
  EXPECT_EQ(DocumentName("fight.txt", TForm::Html, e.NameTag()), "fight.html");
  e.Kind = TExcerpt::TKind::Fights;
  e.Fights = {3};
  EXPECT_EQ(DocumentName("fight.txt", TForm::Html, e.NameTag()), "fight.f3.html");
  EXPECT_EQ(DocumentName("fight.txt", TForm::Forum, e.NameTag()), "fight.txt.f3.mfc");
  EXPECT_EQ(DocumentName("logs/fight", TForm::BBCode, e.NameTag()), "logs/fight.f3.bbcode.txt");
  e.Fights = {3, 7, TExcerpt::kBestFight};
  EXPECT_EQ(DocumentName("fight.txt", TForm::Discord, e.NameTag()), "fight.f3_7_best.discord.txt");
  e.Kind = TExcerpt::TKind::Lines;
  e.FirstLine = 120;
  e.LastLine = 180;
  EXPECT_EQ(DocumentName("fight.txt", TForm::Page, e.NameTag()), "fight.L120-180.html");
  EXPECT_EQ(ReportName("fight.txt", "", TReportForm::Json, e.NameTag()),
            "fight.L120-180.report.json");
  e.Kind = TExcerpt::TKind::SummaryOnly;
  EXPECT_EQ(DocumentName("fight.txt", TForm::Html, e.NameTag()), "fight.summary.html");
}

}  // namespace
}  // namespace tavrix
