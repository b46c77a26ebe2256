#include "rules/ruleset.h"

#include <cerrno>

#include "text/failure.h"
#include "text/textfile.h"

namespace tavrix {

namespace {

// The failure of a rule file, told apart from the capture's by the file's path.
TIOFailure Naming(const std::string& path, const TIOFailure& failure) {
  return TIOFailure(failure.Code(), path + ": " + failure.what());
}

}  // namespace

std::string RuleFilePath(std::string_view folder, const char* name) {
  if (folder.empty()) return name;
  if (folder.back() == '/') return std::string(folder) + name;
  return std::string(folder) + "/" + name;
}

TEntryKind EntryKindOf(std::string_view line) {
  if (line.empty() || Contains(line, "**")) return TEntryKind::Skipped;
  if (Contains(line, "player=") || Contains(line, "monster=")) return TEntryKind::Roster;
  return TEntryKind::Rule;
}

std::string RuleFilePath(std::string_view folder, std::size_t file) {
  return RuleFilePath(folder, kRuleFileNames[file]);
}

void TRuleSet::Take(std::string line, TRuleOrigin origin, std::vector<std::string>& roster) {
  switch (EntryKindOf(line)) {
    case TEntryKind::Skipped:
      break;
    case TEntryKind::Roster:
      roster.push_back(std::move(line));
      break;
    case TEntryKind::Rule:
      rules_.push_back(std::move(line));
      origins_.push_back(origin);
      break;
  }
}

void TRuleSet::Index(std::vector<std::string> roster) {
  index_.Build(rules_);
  facts_.reserve(index_.Size());
  for (std::size_t i = 0; i < index_.Size(); ++i) {
    const TCutRule& rule = index_.Rule(i);
    facts_.push_back({TNeedle(rule.Fragments.First), LineKindOf(rule.Class),
                      DamageKindOf(rule.Class), CountsDamage(rule.Class),
                      Contains(rule.Pattern, "{source}"), Contains(rule.Pattern, "{target}"),
                      origins_[i]});
  }
  roster_ = std::make_unique<TRoster>(std::move(roster));
}

std::unique_ptr<const TRuleSet> TRuleSet::Load(std::string_view folder, TFileSystem& fs) {
  std::unique_ptr<TRuleSet> set(new TRuleSet);
  std::vector<std::string> roster;
  for (std::uint32_t f = 0; f < 2; ++f) {
    const std::string path = RuleFilePath(folder, kRuleFileNames[f]);
    TTextInput file(fs);
    try {
      // Never waiting: a FIFO gives what its writer has written when the run reads it.
      file.Open(path, false);
    } catch (const TIOFailure& failure) {
      // A missing rule file is simply not used.
      if (failure.Code() == ENOENT || failure.Code() == ENOTDIR) continue;
      throw Naming(path, failure);
    }
    TRuleFileRead& read = set->files_[f];
    read.Found = true;
    try {
      std::string line;
      while (!file.AtEnd()) {
        file.ReadLine(line);
        set->Take(line, {f, ++read.Lines}, roster);
      }
      file.Close();
    } catch (const TIOFailure& failure) {
      throw Naming(path, failure);
    }
  }
  set->Index(std::move(roster));
  return set;
}

std::unique_ptr<const TRuleSet> TRuleSet::FromLines(const std::vector<std::string>& lines) {
  std::unique_ptr<TRuleSet> set(new TRuleSet);
  std::vector<std::string> roster;
  std::uint32_t number = 0;
  for (const std::string& line : lines) set->Take(line, {0, ++number}, roster);
  set->files_[0] = {true, number};
  set->Index(std::move(roster));
  return set;
}

}  // namespace tavrix
