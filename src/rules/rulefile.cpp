// Loading "data.txt" and then "QVZdata.txt" into the rule and roster lists.
#include <cerrno>

#include "core/bytes.h"
#include "core/converter.h"
#include "core/failure.h"

namespace tavrix {

namespace {

// An empty folder gives the bare name, and a trailing slash is not doubled: "rules" and "rules/"
// both lead to "rules/data.txt".
std::string InFolder(const std::string& folder, const char* name) {
  if (folder.empty()) return name;
  if (folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

}  // namespace

// Appends to Rules and Roster, so both lists must exist before the call.
void TCaptureConverter::ReadRuleFile(const std::string& path) {
  TTextInput file(fs_);
  try {
    file.Open(path);
  } catch (const TIOFailure& failure) {
    // A missing rule file is simply not used.
    if (failure.Code() == ENOENT || failure.Code() == ENOTDIR) return;
    throw;
  }
  std::string line;
  while (!file.AtEnd()) {
    file.ReadLine(line);
    if (line.empty() || Contains(line, "**")) continue;
    // The key may stand anywhere in the line, so "x=y player=Bob" goes to the roster as well.
    if (Contains(line, "player=") || Contains(line, "monster=")) {
      Roster->push_back(line);
    } else {
      Rules->push_back(line);
    }
  }
  file.Close();
}

void TCaptureConverter::ReaddataFile() {
  Combatants.Clear();
  Rules = std::make_unique<std::vector<std::string>>();
  Roster = std::make_unique<std::vector<std::string>>();
  // Indexing the new, still empty lists keeps entries of an earlier load from staying indexed if
  // reading throws.
  IndexRules();
  ReadRuleFile(InFolder(RuleFolder, "data.txt"));
  ReadRuleFile(InFolder(RuleFolder, "QVZdata.txt"));
  IndexRules();
}

// ruleFacts_ runs parallel to index_, and rosterNames_ and rosterSlots_ to Roster, so all are
// rebuilt together whenever the lists change.
void TCaptureConverter::IndexRules() {
  index_.Clear();
  rosterNames_.clear();
  ruleFacts_.clear();
  if (Rules) index_.Build(*Rules);
  for (std::size_t i = 0; i < index_.Size(); ++i) {
    const TCutRule& rule = index_.Rule(i);
    ruleFacts_.push_back({TNeedle(rule.Fragments.First), LineKindOf(rule.Class),
                          DamageKindOf(rule.Class), CountsDamage(rule.Class),
                          Contains(rule.Pattern, "{source}"), Contains(rule.Pattern, "{target}")});
  }
  if (Roster) {
    for (const std::string& entry : *Roster) {
      // Pos counts from 1, so its result is the offset just after the "=": for "player=Bob" it is
      // 7, and substr(7) gives "Bob".
      const std::size_t e = Pos("=", entry);
      rosterNames_.push_back(entry.substr(e));
    }
  }
  rosterIndex_.Build(rosterNames_);
  rosterSlots_.assign(rosterNames_.size(), {0, 0});
}

}  // namespace tavrix
