// The rule set of a run: the rule and roster lines of "data.txt" and then "QVZdata.txt", cut and
// indexed once, with what each rule's class means worked out once.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "rules/classes.h"
#include "rules/roster.h"
#include "rules/ruleindex.h"
#include "text/filesystem.h"
#include "text/lines.h"

namespace tavrix {

// The two rule files, in the order they are read.
inline constexpr const char* kRuleFileNames[] = {"data.txt", "QVZdata.txt"};
// The path of a rule file in the folder.
std::string RuleFilePath(std::string_view folder, const char* name);

// The path of a rule file in a folder.
std::string RuleFilePath(std::string_view folder, std::size_t file);

// What a line of a rule file is, tested in this order: empty or a comment (holding "**"), both
// skipped; a roster line (holding "player=" or "monster="); else a rule.
enum class TEntryKind { Skipped, Roster, Rule };
TEntryKind EntryKindOf(std::string_view line);

// Where a rule line came from: which rule file, and its line there (counted from 1 as the file's
// lines are read, empty lines and comments included).
struct TRuleOrigin {
  std::uint32_t File = 0;  // into kRuleFileNames
  std::uint32_t Line = 0;
};

// What the dispatch needs of a rule, worked out from its class and pattern once.
struct TRuleFacts {
  TLineKind Kind;
  TDamageKind Damage;
  bool Counts;       // the class names a hit or a miss: the line goes to the accounting
  TEventKind Event;  // a heal or a death, for the combat analysis
  bool HasSource, HasTarget;
  TRuleOrigin Origin;
};

// A rule file as read: found or not, and how many lines it had.
struct TRuleFileRead {
  bool Found = false;
  std::uint32_t Lines = 0;
};

class TRuleSet {
 public:
  // Reads "data.txt", then "QVZdata.txt", from the folder through fs. A missing file is not
  // used; one that cannot be read raises its I/O failure, its message led by the file's path.
  static std::unique_ptr<const TRuleSet> Load(std::string_view folder, TFileSystem& fs);
  // From lines as a rule file holds them, each sorted into rules and roster as a file's are.
  static std::unique_ptr<const TRuleSet> FromLines(const std::vector<std::string>& lines);

  TRuleSet(const TRuleSet&) = delete;
  TRuleSet& operator=(const TRuleSet&) = delete;

  // Rule lines exactly as read, in file order, "data.txt" first.
  const TLineList& Rules() const { return index_.Lines(); }
  const TRuleIndex& Index() const { return index_; }
  TCutRule Rule(std::size_t i) const { return index_.Rule(i); }
  std::string_view Class(std::size_t i) const { return index_.Class(i); }
  std::string_view Pattern(std::size_t i) const { return index_.Pattern(i); }
  const TRuleFacts& Facts(std::size_t i) const { return facts_[i]; }
  const TRoster& Roster() const { return *roster_; }
  const TRuleFileRead& File(std::size_t i) const { return files_[i]; }

 private:
  TRuleSet() = default;
  // The lines read so far, sorted into rules and roster.
  struct TRead {
    TLineList Rules, Roster;
  };
  // Sorts one line read from a rule file into the rules or the roster; of a rule, what its class
  // and pattern mean is worked out at once.
  void Take(std::string_view line, TRuleOrigin origin, TRead& read);
  void Index(TRead read);

  TRuleIndex index_;
  std::vector<TRuleFacts> facts_;
  std::unique_ptr<TRoster> roster_;
  TRuleFileRead files_[2];
};

// The rule set of a folder as last loaded, handed to every run that asks for that folder while its
// rule files are as they were (the same device, file, size and time of the last change, or still
// missing), and loaded anew once they are not. A batch of captures so shares one set instead of
// loading one for each. Safe to ask from several threads: one loads while the others wait for it.
class TRuleSetCache {
 public:
  std::shared_ptr<const TRuleSet> Get(std::string_view folder, TFileSystem& fs);

 private:
  // What a rule file looked like when its set was loaded.
  struct TStamp {
    bool Found = false;
    dev_t Device = 0;
    ino_t File = 0;
    off_t Size = 0;
    std::int64_t Seconds = 0, Nanoseconds = 0;
    bool operator==(const TStamp&) const = default;
  };
  // False when a rule file can be stated neither as there nor as missing.
  static bool StampOf(const std::string& path, TFileSystem& fs, TStamp& stamp);

  std::mutex mutex_;
  std::string folder_;
  TStamp stamps_[2];
  std::shared_ptr<const TRuleSet> set_;
};

}  // namespace tavrix
