// How the index reads a capture besides its conversion (its players, its banner's time and the
// words of its lines, each as its run reads the capture) and what it takes of its report.
#include "index/captures.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <map>
#include <string_view>

#include "index/search.h"
#include "run/stages.h"
#include "run/stretch.h"
#include "text/decode.h"
#include "text/terminal.h"
#include "text/textfile.h"

namespace tavrix::indexread {

namespace {

// The size passed to ReadStretch. The login screen and the banner are looked for in the first
// stretch alone, so this also affects how far down they can be found.
constexpr std::size_t kStretchBytes = std::size_t{64} * 1024;
// The lowest prompts of a session that the search's filter of hit points finds.
constexpr std::size_t kLows = 200;

// The line source of a capture opened for reading, as its run reads it.
struct TCaptureLines {
  // The input is opened first, since ReadsAsTerminal is given it to decide on. When it says yes,
  // the terminal reader is laid over the same input, and lines must then come through Lines().
  TCaptureLines(const TRequest& run, TFileSystem& fs) : input(fs) {
    input.Open(run.Capture, false);
    if (ReadsAsTerminal(run, input)) terminal.emplace(input);
  }
  TLineSource& Lines() { return terminal ? static_cast<TLineSource&>(*terminal) : input; }
  // Declared before the terminal reader that is built on it, so it is made first and destroyed
  // last.
  TTextInput input;
  std::optional<TTerminalLines> terminal;
};

// The result holds views, not copies; both callers are done with it before they fill `read` again.
std::vector<std::string_view> HeadOf(const TReadLines& read) {
  std::vector<std::string_view> head;
  for (std::size_t i = 0; i < read.Lines(); ++i) head.push_back(read.Line(i));
  return head;
}

}  // namespace

// The pseudonyms are const here and what is found goes into the result, so BuildIndex can spot
// several captures against one set and take the findings in afterwards.
TSpotted SpotCapture(const TRequest& run, const TPseudonyms& names, TFileSystem& fs) {
  TSpotted spotted;
  TCaptureLines capture(run, fs);
  TReadLines read;
  ReadStretch(capture.Lines(), kStretchBytes, read);
  if (const std::optional<TLoginScreen> login = FindLoginScreen(HeadOf(read))) {
    spotted.Own = login->Player;
  }
  // Runs on across stretches, so a line's number is its place in the capture, from 1.
  std::uint64_t number = 0;
  for (;;) {
    for (std::size_t i = 0; i < read.Lines(); ++i) names.Spot(read.Line(i), ++number, spotted.Seen);
    // Checked before Last, so that a failed read is not taken for the end of the capture.
    if (read.Failure) std::rethrow_exception(read.Failure);
    if (read.Last) break;
    ReadStretch(capture.Lines(), kStretchBytes, read);
  }
  capture.input.Close();
  return spotted;
}

TScan ScanCapture(const TRequest& run, const TPseudonyms* names, TFileSystem& fs) {
  TScan scan;
  TCaptureLines capture(run, fs);
  TReadLines read;
  ReadStretch(capture.Lines(), kStretchBytes, read);
  const std::vector<std::string_view> head = HeadOf(read);
  // Taken from the lines as read, before any are left out, so a hidden login still dates the
  // session.
  scan.Banner = FindBannerTime(head);
  const bool redacted = !run.Options.Explain && run.Redact.Any();
  // Line numbers start at 1, so 0 hides nothing.
  std::uint64_t hiddenTo = 0;
  if (redacted && run.Redact.Login) {
    if (const std::optional<TLoginScreen> login = FindLoginScreen(head)) hiddenTo = login->LastLine;
  }
  // Stays null unless names are to be renamed; the loop tests it before use.
  const TPseudonyms* renamer = redacted && run.Redact.Names ? names : nullptr;
  TSessionWords words;
  std::string renamed, decoded;
  std::uint32_t number = 0;
  for (;;) {
    for (std::size_t i = 0; i < read.Lines(); ++i) {
      ++number;
      std::string_view line = read.Line(i);
      if (number <= hiddenTo || (redacted && LeavesOut(run.Redact, line))) continue;
      // From here `line` may view `renamed`, which the next round reuses, so it must be decoded
      // within this one.
      if (renamer && renamer->Replace(line, renamed)) line = renamed;
      decoded.clear();
      AppendDecoded(line, decoded);
      words.Add(number, decoded);
    }
    if (read.Failure) std::rethrow_exception(read.Failure);
    if (read.Last) break;
    ReadStretch(capture.Lines(), kStretchBytes, read);
  }
  capture.input.Close();
  scan.Words = words.Encoded();
  return scan;
}

// The record may come from the manifest with an earlier run's figures, so sums are reset and lists
// cleared before they are filled.
void TakeFigures(const TSessionReport& report, TSessionRecord& r) {
  r.Lines = report.Lines;
  r.Fights = report.Fights.size();
  r.Kills = report.Kills;
  r.Deaths = report.Deaths;
  r.Experience = report.Experience;
  r.Minutes = report.DurationMinutes;
  r.ExperiencePerHour = report.ExperiencePerHour;
  r.Coins = 0;
  for (const TCoinFigures& coin : report.Coins) r.Coins += coin.Amount;
  r.TopPlayer.clear();
  r.TopDamage = 0;
  r.Players.clear();
  for (const TPlayerFigures& player : report.Players) {
    // The test for an empty name lets a first player with no damage become the top one; on a tie
    // the earlier player stays.
    if (r.TopPlayer.empty() || player.Counts.TotalDamage > r.TopDamage) {
      r.TopPlayer = player.Counts.Name;
      r.TopDamage = player.Counts.TotalDamage;
    }
    TSessionRecord::TPlayer p;
    p.Name = player.Counts.Name;
    p.Damage = player.Counts.TotalDamage;
    p.Deaths = player.Combat.Deaths;
    for (const TFight& fight : report.Fights) {
      for (const TPlayerFigures& in : fight.Players) {
        // Slot and name must both match, so one name in two slots is counted apart.
        if (in.Slot == player.Slot && in.Counts.Name == player.Counts.Name) ++p.Fights;
      }
    }
    r.Players.push_back(std::move(p));
  }
  r.BestFight = r.BestFightLine = 0;
  // Below any sum of 0, so a first fight without damage can still be the best; with no fights,
  // number and line stay 0.
  std::int64_t best = -1;
  r.Monsters.clear();
  r.DeathLines.clear();
  std::map<std::string, std::size_t> monsters;
  auto death = [&r](const TDeathFigures& d) {
    r.DeathLines.push_back(
        TSessionRecord::TDeath{d.Line, d.Dead.Name.value_or(""), d.Killer.Name.value_or("")});
  };
  for (const TFight& fight : report.Fights) {
    std::int64_t damage = 0;
    for (const TPlayerFigures& player : fight.Players) damage += player.Counts.TotalDamage;
    // The first of those with the most damage, as --fight best picks it.
    if (damage > best) {
      best = damage;
      r.BestFight = fight.Number;
      r.BestFightLine = fight.FirstLine;
    }
    for (const TMonsterFigures& monster : fight.Monsters) {
      // Maps a name to its place in r.Monsters. The row is added at the first meeting, which fixes
      // its line; later ones just raise its count.
      const auto [at, added] = monsters.try_emplace(monster.Name, r.Monsters.size());
      if (added) r.Monsters.push_back(TSessionRecord::TMonster{monster.Name, 0, fight.FirstLine});
      ++r.Monsters[at->second].Fights;
    }
    for (const TDeathFigures& d : fight.Deaths) death(d);
  }
  for (const TDeathFigures& d : report.OutsideDeaths) death(d);
  // Deaths within fights were gathered first and those outside after them, so line order has to be
  // restored.
  std::sort(r.DeathLines.begin(), r.DeathLines.end(),
            [](const auto& a, const auto& b) { return a.Line < b.Line; });
  std::vector<TPromptPoint> prompts =
      report.Prompts.empty() ? report.PromptOutline : report.Prompts;
  // Sorted by hit points to pick the lowest, stably, so that among equals the cut keeps those
  // earlier in the report: of 250 prompts, the last 50 in this order go. The sort after the cut
  // puts the rest back in line order.
  std::stable_sort(prompts.begin(), prompts.end(),
                   [](const TPromptPoint& a, const TPromptPoint& b) { return a.Hp < b.Hp; });
  if (prompts.size() > kLows) prompts.resize(kLows);
  std::sort(prompts.begin(), prompts.end(),
            [](const TPromptPoint& a, const TPromptPoint& b) { return a.Line < b.Line; });
  r.Lows.clear();
  for (const TPromptPoint& p : prompts) r.Lows.push_back(TSessionRecord::TLow{p.Line, p.Hp});
}

}  // namespace tavrix::indexread
