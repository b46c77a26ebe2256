// The page's sections of the session's figures through a real run: which sections and charts a
// capture gets, and the choice of bars when there are more fights than the chart shows.
#include "markup/charts.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "run/run.h"
#include "testutil.h"

namespace tavrix {
namespace {

constexpr char kRules[] =
    "player=You\r\nplayer=Bob\r\nmonster=rat\r\n"
    "hit={source} hits {target} for\r\nhit={source} bites {target} for\r\n";

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
    ++n;
  }
  return n;
}

TOptions Page() {
  TOptions options;
  options.Form = TForm::Page;
  return options;
}

TEST(PageSections, OnlyWhatThereIsToShow) {
  TOptions noCharts = Page(), noDamage = Page();
  noCharts.Charts = false;
  noDamage.CountDamage = false;
  const std::string fight =
      "*Combat Engaged*\r\nBob hits the rat for 5 damage!\r\nThe rat bites you for 2 "
      "damage!\r\n*Combat Off*\r\n";
  const std::string prompts = "[HP=20/MA=4]:\r\n[HP=18]:\r\n";
  struct Case {
    const char* name;
    std::string capture;
    TOptions options;
    bool summary, fights, damageChart, hitPoints, hitPointsChart;
  } cases[] = {
      {"no fight, no prompt", "a\r\nb\r\n[HP=4\r\n", Page(), false, false, false, false, false},
      {"fights and prompts", prompts + fight, Page(), true, true, true, true, true},
      {"prompts only", prompts, Page(), true, false, false, true, true},
      // One prompt is no line: what it shows is said in words.
      {"a single prompt", "[HP=7]:\r\n", Page(), true, false, false, true, false},
      // No damage dealt by a player: the fight's table, no bars.
      {"only a monster's damage", "*Combat Engaged*\r\nThe rat bites you for 2 damage!\r\n", Page(),
       true, true, false, false, false},
      {"no charts", prompts + fight, noCharts, true, true, false, false, false},
      {"no damage", prompts + fight, noDamage, true, true, false, true, true},
  };
  for (const Case& c : cases) {
    const std::string page = test::Convert(c.capture, c.options, kRules);
    EXPECT_EQ(Count(page, "<section id=summary"), c.summary ? 1u : 0u) << c.name;
    EXPECT_EQ(Count(page, "<h2 id=fights>"), c.fights ? 1u : 0u) << c.name;
    // The damage chart twice, the second for a narrow screen.
    EXPECT_EQ(Count(page, ">Damage per fight</title>"), c.damageChart ? 2u : 0u) << c.name;
    EXPECT_EQ(Count(page, "<h2 id=hp>"), c.hitPoints ? 1u : 0u) << c.name;
    EXPECT_EQ(Count(page, "<svg"), (c.damageChart ? 2u : 0u) + (c.hitPointsChart ? 1u : 0u))
        << c.name;
    // The links at the top name the sections there are, and the stylesheet has the charts'
    // rules only with a chart.
    EXPECT_EQ(Count(page, "<a href=#summary>"), c.summary ? 1u : 0u) << c.name;
    EXPECT_EQ(Count(page, "<a href=#fights>Fights</a>"), c.fights ? 1u : 0u) << c.name;
    EXPECT_EQ(Count(page, "<a href=#hp>"), c.hitPoints ? 1u : 0u) << c.name;
    EXPECT_EQ(Count(page, "<a href=#damage>"), c.options.CountDamage ? 1u : 0u) << c.name;
    EXPECT_EQ(Count(page, ".c-fig{margin"), c.damageChart || c.hitPointsChart ? 1u : 0u) << c.name;
    EXPECT_EQ(Count(page, "<th scope=col>Players' damage"),
              c.fights && c.options.CountDamage ? 1u : 0u)
        << c.name;
  }
  // Without figures to show the page has no sections and no links to them.
  TOptions plainOptions = Page();
  plainOptions.CountDamage = false;
  const std::string plain = test::Convert("a\r\n", plainOptions, kRules);
  EXPECT_EQ(plain.find("<section"), std::string::npos);
  EXPECT_EQ(plain.find("<nav"), std::string::npos);
  EXPECT_EQ(plain.find(".c-fig"), std::string::npos);
}

// The page is made from the same figures whether a report file is written (and every figure
// kept) or not (and only what the page shows).
TEST(PageSections, TheSameWithAReportOrWithout) {
  test::TTempDir dir;
  std::string capture;
  for (int i = 0; i < 30; ++i) {
    capture += "*Combat Engaged*\r\n[HP=" + std::to_string(50 - i) +
               "/MA=3]:\r\nBob hits the rat for " + std::to_string(i) +
               " damage!\r\nThe rat bites you for 2 damage!\r\n" +
               (i % 2 ? "You hits the rat for 4 damage!\r\n" : "") +
               "*Combat Off*\r\nBob hits the rat for 1 damage!\r\n";
  }
  test::WriteFile(dir.File("data.txt"), kRules);
  test::WriteFile(dir.File("capture.txt"), capture);
  std::string pages[2];
  for (const bool report : {false, true}) {
    TRequest request = test::RequestIn(dir, Page());
    if (report) {
      request.Report = TReportForm::Json;
      request.ReportPath = dir.File("capture.report.json");
    }
    const TOutcome outcome = tavrix::Convert(request, TFileSystem::Real());
    ASSERT_TRUE(outcome.Converted) << outcome.Message;
    pages[report] = test::ReadFile(request.Output);
  }
  EXPECT_EQ(pages[0], pages[1]);
  EXPECT_EQ(Count(pages[0], "Combat Off<td"), 30u);
  EXPECT_NE(pages[0].find("<a href=#F2 aria-label=\"Fight 2 \xC2\xB7 L7: 5 damage\">"),
            std::string::npos);
}

// Of more fights than the chart has bars, those of the most damage, in capture order, the first of
// equal ones (fewer of them on a narrow screen); the chart says so and the fights' table lists
// every fight.
TEST(PageSections, TheFightsOfTheMostDamage) {
  const std::size_t fights = kMostBars + 15;
  std::string capture;
  std::vector<int> damage;
  for (std::size_t i = 0; i < fights; ++i) {
    damage.push_back(static_cast<int>((i * 37) % 50) + 1);
    capture += "*Combat Engaged*\r\nBob hits the rat for " + std::to_string(damage.back()) +
               " damage!\r\n*Combat Off*\r\n";
  }
  const std::string page = test::Convert(capture, Page(), kRules);
  auto most = [&](std::size_t bars) {
    std::vector<std::size_t> want(fights);
    for (std::size_t i = 0; i < fights; ++i) want[i] = i;
    std::stable_sort(want.begin(), want.end(),
                     [&](std::size_t a, std::size_t b) { return damage[a] > damage[b]; });
    want.resize(bars);
    std::sort(want.begin(), want.end());
    return want;
  };
  // The fights of a chart's bars, each checked against its label.
  auto barsOf = [&](const std::string& figure) {
    const std::size_t from = page.find("<figure class=\"c-fig " + figure + "\">");
    const std::string chart = page.substr(from, page.find("</figure>", from) - from);
    std::vector<std::size_t> got;
    const std::regex bar(
        "<a href=#F([0-9]+) aria-label=\"Fight ([0-9]+) \xC2\xB7 L([0-9]+): ([0-9]+) damage\"");
    for (std::sregex_iterator it(chart.begin(), chart.end(), bar), end; it != end; ++it) {
      const std::size_t number = std::stoul((*it)[2]);
      got.push_back(number - 1);
      EXPECT_EQ(std::stoul((*it)[1]), number);
      EXPECT_EQ(std::stoul((*it)[3]), 3 * (number - 1) + 1);
      EXPECT_EQ(std::stoi((*it)[4]), damage[number - 1]);
    }
    return got;
  };
  EXPECT_EQ(barsOf("c-wid"), most(kMostBars));
  EXPECT_EQ(barsOf("c-nar"), most(kMostNarrowBars));
  EXPECT_NE(page.find("<p>The 60 fights of the most damage, of 75, in the order they were "
                      "fought; the table of the fights lists them all.</p>"),
            std::string::npos);
  EXPECT_EQ(Count(page, "Combat Off<td"), fights);
  // Each fight has its anchor, where its bars and its row's number link to.
  for (std::size_t i = 1; i <= fights; ++i) {
    EXPECT_EQ(Count(page, "<tr id=F" + std::to_string(i) + "><th scope=row><a href=#F" +
                              std::to_string(i) + ">"),
              1u);
  }
}

}  // namespace
}  // namespace tavrix
