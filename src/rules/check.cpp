/*
 * Loads the rule files of a folder and turns what looks wrong in them into sorted findings.
 * CheckRules builds a new TChecker for each call, and its Check reads file 0 and then file 1 into
 * shared lists of rules and roster entries. Reading must finish first, since the passes over
 * rules, roster and players work on those lists across both files. The passes add findings in
 * their own order, so Check sorts them before handing them out. FindingLine and NearestClass keep
 * no state and can be called on their own.
 */
#include "rules/check.h"

#include <algorithm>
#include <cerrno>
#include <unordered_map>

#include "rules/checker.h"
#include "rules/classes.h"
#include "rules/literals.h"
#include "rules/pattern.h"
#include "rules/ruleset.h"
#include "text/bytes.h"
#include "text/failure.h"
#include "text/paths.h"
#include "text/textfile.h"

namespace tavrix {

namespace {

// The order matters for ties: NearestClass keeps the first of several equally near classes.
constexpr std::string_view kBuiltInClasses[] = {"hit",
                                                "miss",
                                                "spell_miss",
                                                "spell_hit",
                                                "spell_hit_room",
                                                "special_hit_red",
                                                "special_hit_blue",
                                                "special_hit_grey",
                                                "special_hit_yellow",
                                                "red",
                                                "combat",
                                                "brown",
                                                "spell",
                                                "spell_heal",
                                                "grey",
                                                "yellow",
                                                "spell_resist",
                                                "white",
                                                "action",
                                                "movement",
                                                "heal",
                                                "death",
                                                "???"};

}  // namespace

namespace rulecheck {

// Returns false only for a missing file. One that exists but fails to open or read gives true with
// an error finding, so Check doesn't also report that the folder has no rule files.
bool TChecker::ReadFile(std::string_view folder, std::uint32_t f) {
  paths_[f] = RuleFilePath(folder, f);
  TTextInput file(watch_);
  try {
    file.Open(paths_[f], false);  // as the rule set reads it: nothing waits for a FIFO
  } catch (const TIOFailure& failure) {
    // A missing rule file is simply not used.
    if (failure.Code() == ENOENT || failure.Code() == ENOTDIR) return false;
    Error(f, failure.Code() == EISDIR ? std::string(failure.what()) + ": it is a folder"
                                      : failure.what());
    return true;
  }
  std::uint32_t number = 0, firstLf = 0;
  bool nul = false;
  try {
    std::string line;
    while (!file.AtEnd()) {
      file.ReadLine(line);
      // Skipped lines count too, so with "** x" first and "hit=a" next, the rule gets number 2.
      ++number;
      if (!nul && line.find('\0') != std::string::npos) {
        nul = true;
        Warn(static_cast<int>(f), number,
             "the file holds NUL bytes, the first on this line: is it a rule file?");
      }
      // With "hit=a\r\nmiss=b\nspell=c\r\n" the second line read is "miss=b\nspell=c", so firstLf
      // becomes 2.
      if (firstLf == 0 && line.find('\n') != std::string::npos) firstLf = number;
      switch (EntryKindOf(line)) {
        case TEntryKind::Skipped:
          break;
        case TEntryKind::Roster:
          roster_.push_back({line, f, number});
          break;
        case TEntryKind::Rule:
          rules_.push_back({line, f, number});
          break;
      }
    }
    file.Close();
  } catch (const TIOFailure& failure) {
    // The number is that of the last line read whole; entries gathered before the failure stay in
    // the lists and are still checked.
    Error(f, std::string(failure.what()) +
                 (number > 0 ? " after line " + std::to_string(number) : std::string()));
    return true;
  }
  // Said as the file was read: the reader keeps an LF alone within its line, or ends the line.
  if (watch_.Mixed() && firstLf != 0) {
    Warn(static_cast<int>(f), firstLf,
         "line ends mix CR LF and LF alone: lines end at CR (with an LF right after it), and an "
         "LF alone, as on this line, stays part of its line");
  } else if (watch_.Mixed()) {
    Warn(static_cast<int>(f), 1,
         "line ends mix CR LF and LF alone: both end a line, as the first line end is an LF");
  }
  return true;
}

// Meant for one call per object: the lists are filled here and not cleared.
TRuleCheck TChecker::Check(std::string_view folder) {
  folder_ = folder.empty() ? "." : std::string(folder);
  found_[0] = ReadFile(folder, 0);
  found_[1] = ReadFile(folder, 1);
  if (!found_[0] && !found_[1]) {
    std::string shown;
    AppendVisible(shown, folder_);
    // File -1 stands for the folder itself and sorts ahead of both files.
    Warn(-1, 0,
         "no data.txt or QVZdata.txt in this folder (tavrix2html --init-rules NAME --rules " +
             shown + " writes the starter rules into it)");
  }
  for (const TEntry& rule : rules_) CheckClass(rule);
  for (const TEntry& rule : rules_) CheckPattern(rule);
  CheckHidden();
  CheckRoster();
  // The players of a file that could not be read are not known.
  if ((found_[0] || found_[1]) && !unread_) CheckPlayers();

  TRuleCheck check;
  check.Rules = rules_.size();
  check.RosterNames = roster_.size();
  check.Looked = looked_;
  std::stable_sort(findings_.begin(), findings_.end(), [](const TOrdered& a, const TOrdered& b) {
    if (a.File != b.File) return a.File < b.File;
    if (a.Line != b.Line) return a.Line < b.Line;
    return a.Order < b.Order;
  });
  check.Findings.reserve(findings_.size());
  for (TOrdered& f : findings_) check.Findings.push_back(std::move(f.Finding));
  return check;
}

}  // namespace rulecheck

using namespace rulecheck;

TRuleCheck CheckRules(std::string_view folder, TFileSystem& fs) {
  TChecker checker(fs);
  return checker.Check(folder);
}

std::string FindingLine(const TRuleFinding& finding) {
  std::string line;
  AppendVisible(line, finding.File);
  if (finding.Line > 0) line += ":" + std::to_string(finding.Line);
  line += finding.Error ? ": error: " : ": warning: ";
  line += finding.Text;
  return line;
}

std::string_view NearestClass(std::string_view cls) {
  std::string_view nearest;
  // One more than the two edits allowed, so a distance of 3 or more is never taken.
  std::size_t best = 3;
  for (const std::string_view known : kBuiltInClasses) {
    const std::size_t d = Edits(cls, known, 2);
    // Not a class of one or two letters for one that shares none of them.
    if (d < best && d < cls.size()) {
      best = d;
      nearest = known;
    }
  }
  return nearest;
}

}  // namespace tavrix
