#include "rules/ruleset.h"

#include <cerrno>

#include "text/bytes.h"
#include "text/failure.h"
#include "text/paths.h"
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

void TRuleSet::Take(std::string_view line, TRuleOrigin origin, TRead& read) {
  switch (EntryKindOf(line)) {
    case TEntryKind::Skipped:
      break;
    case TEntryKind::Roster:
      read.Roster.Add(line);
      break;
    case TEntryKind::Rule: {
      read.Rules.Add(line);
      const TRuleText rule = SplitRule(line);
      facts_.push_back({LineKindOf(rule.Class), DamageKindOf(rule.Class), CountsDamage(rule.Class),
                        EventKindOf(rule.Class), Contains(rule.Pattern, "{source}"),
                        Contains(rule.Pattern, "{target}"), origin});
      break;
    }
  }
}

void TRuleSet::Index(TRead read) {
  index_.Build(std::move(read.Rules));
  roster_ = std::make_unique<TRoster>(std::move(read.Roster));
}

std::unique_ptr<const TRuleSet> TRuleSet::Load(std::string_view folder, TFileSystem& fs) {
  std::unique_ptr<TRuleSet> set(new TRuleSet);
  TRead read;
  std::string line;
  for (std::uint32_t f = 0; f < 2; ++f) {
    const std::string path = RuleFilePath(folder, kRuleFileNames[f]);
    // Past its limit a rule file fails as a file that cannot be read, named.
    TRuleFileReads limited(fs);
    TTextInput file(limited);
    try {
      // Never waiting: a FIFO gives what its writer has written when the run reads it.
      file.Open(path, false);
    } catch (const TIOFailure& failure) {
      // A missing rule file is simply not used.
      if (failure.Code() == ENOENT || failure.Code() == ENOTDIR) continue;
      throw Naming(path, failure);
    }
    TRuleFileRead& done = set->files_[f];
    done.Found = true;
    try {
      // Room for the whole file at once: its lines are kept as one text, rules and roster apart,
      // and room never touched costs nothing.
      struct stat info;
      if (fs.FStat(file.Fd(), &info) != 0) throw TIOFailure::FromErrno(errno);
      if (info.st_size > 0) {
        const auto size = static_cast<std::size_t>(info.st_size);
        read.Rules.Reserve(read.Rules.Text().size() + size);
        read.Roster.Reserve(read.Roster.Text().size() + size);
      }
      while (!file.AtEnd()) {
        file.ReadLine(line);
        set->Take(line, {f, ++done.Lines}, read);
      }
      file.Close();
    } catch (const TIOFailure& failure) {
      throw Naming(path, failure);
    }
  }
  set->Index(std::move(read));
  return set;
}

std::unique_ptr<const TRuleSet> TRuleSet::FromLines(const std::vector<std::string>& lines) {
  std::unique_ptr<TRuleSet> set(new TRuleSet);
  TRead read;
  std::uint32_t number = 0;
  for (const std::string& line : lines) set->Take(line, {0, ++number}, read);
  set->files_[0] = {true, number};
  set->Index(std::move(read));
  return set;
}

bool TRuleSetCache::StampOf(const std::string& path, TFileSystem& fs, TStamp& stamp) {
  stamp = TStamp{};
  struct stat info;
  if (fs.Stat(path.c_str(), &info) != 0) return errno == ENOENT || errno == ENOTDIR;
  stamp.Found = true;
  stamp.Device = info.st_dev;
  stamp.File = info.st_ino;
  stamp.Size = info.st_size;
  stamp.Seconds = info.st_mtim.tv_sec;
  stamp.Nanoseconds = info.st_mtim.tv_nsec;
  return true;
}

std::shared_ptr<const TRuleSet> TRuleSetCache::Get(std::string_view folder, TFileSystem& fs) {
  std::lock_guard lock(mutex_);
  TStamp stamps[2];
  bool known = true;
  for (std::size_t f = 0; f < 2; ++f) {
    known = StampOf(RuleFilePath(folder, kRuleFileNames[f]), fs, stamps[f]) && known;
  }
  if (set_ && known && folder == folder_ && stamps[0] == stamps_[0] && stamps[1] == stamps_[1]) {
    return set_;
  }
  // Taken before the files are read: a change made while they are read shows at the next run.
  std::shared_ptr<const TRuleSet> set = TRuleSet::Load(folder, fs);
  if (known) {
    folder_ = folder;
    stamps_[0] = stamps[0];
    stamps_[1] = stamps[1];
    set_ = set;
  } else {
    set_.reset();
  }
  return set;
}

}  // namespace tavrix
