// What the rule check's parts share: TChecker, which reads the rule files and gathers the findings
// of each kind, the watch on their line ends, and the small text helpers of its messages.
#pragma once

#include <sys/types.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "rules/check.h"
#include "rules/ruleset.h"
#include "text/bytes.h"
#include "text/filesystem.h"
#include "text/paths.h"

namespace tavrix::rulecheck {

// Edits between two texts, neighbours swapped counting as one; anything above limit as limit + 1.
inline std::size_t Edits(std::string_view a, std::string_view b, std::size_t limit) {
  const std::size_t n = a.size(), m = b.size();
  if ((n > m ? n - m : m - n) > limit) return limit + 1;
  // Three rows of the table: two back, one back, this one.
  std::vector<std::size_t> before(m + 1), last(m + 1), row(m + 1);
  for (std::size_t j = 0; j <= m; ++j) last[j] = j;
  for (std::size_t i = 1; i <= n; ++i) {
    row[0] = i;
    std::size_t least = row[0];
    for (std::size_t j = 1; j <= m; ++j) {
      const std::size_t change = last[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
      row[j] = std::min({last[j] + 1, row[j - 1] + 1, change});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        row[j] = std::min(row[j], before[j - 2] + 1);
      }
      least = std::min(least, row[j]);
    }
    if (least > limit) return limit + 1;
    std::swap(before, last);
    std::swap(last, row);
  }
  return std::min(last[m], limit + 1);
}

// A text for a message: in quotes, control bytes escaped.
inline std::string Quoted(std::string_view text) {
  std::string out = "\"";
  AppendVisible(out, text);
  out += '"';
  return out;
}

inline bool Blank(char c) { return c == ' ' || c == '\t'; }

inline std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && Blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && Blank(text.back())) text.remove_suffix(1);
  return text;
}

inline std::string LowerAscii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

// Watches the bytes a rule file is read with, up to its first byte 26, for the kinds of line end
// it uses.
class TLineEndWatch : public TFileSystem {
 public:
  explicit TLineEndWatch(TFileSystem& fs) : fs_(fs) {}

  int Open(const char* path, int flags, mode_t mode) override {
    crLf_ = loneLf_ = afterCr_ = ended_ = false;
    return fs_.Open(path, flags, mode);
  }
  ssize_t Read(int fd, void* buffer, size_t size) override {
    const ssize_t got = fs_.Read(fd, buffer, size);
    if (got > 0) Watch(static_cast<const char*>(buffer), static_cast<std::size_t>(got));
    return got;
  }
  ssize_t Write(int fd, const void* buffer, size_t size) override {
    return fs_.Write(fd, buffer, size);
  }
  int Close(int fd) override { return fs_.Close(fd); }
  int Stat(const char* path, struct stat* info) override { return fs_.Stat(path, info); }
  int FStat(int fd, struct stat* info) override { return fs_.FStat(fd, info); }

  bool Mixed() const { return crLf_ && loneLf_; }

 private:
  void Watch(const char* bytes, std::size_t size) {
    for (std::size_t i = 0; i < size && !ended_; ++i) {
      const char c = bytes[i];
      if (c == 26) {
        ended_ = true;
      } else if (c == '\n') {
        (afterCr_ ? crLf_ : loneLf_) = true;
      }
      afterCr_ = c == '\r';
    }
  }

  TFileSystem& fs_;
  bool crLf_ = false, loneLf_ = false, afterCr_ = false, ended_ = false;
};

class TChecker {
 public:
  explicit TChecker(TFileSystem& fs) : limited_(fs), watch_(limited_) {}

  TRuleCheck Check(std::string_view folder);

 private:
  struct TEntry {
    std::string Text;
    std::uint32_t File, Line;
  };
  struct TOrdered {
    int File;  // -1 for the folder
    std::uint32_t Line;
    std::size_t Order;
    TRuleFinding Finding;
  };

  // Whether the file is there, readable or not.
  bool ReadFile(std::string_view folder, std::uint32_t f);
  void Warn(int file, std::uint32_t line, std::string text) {
    const std::string& path = file < 0 ? folder_ : paths_[file];
    findings_.push_back({file, line, findings_.size(), {path, line, false, std::move(text)}});
  }
  void Error(std::uint32_t file, std::string text) {
    unread_ = true;
    findings_.push_back(
        {static_cast<int>(file), 0, findings_.size(), {paths_[file], 0, true, std::move(text)}});
  }
  // Where a rule or roster line is, for a message about another one.
  std::string Where(const TEntry& entry) const {
    std::string where;
    AppendVisible(where, paths_[entry.File]);
    return where + ":" + std::to_string(entry.Line);
  }
  void CheckClass(const TEntry& rule);
  void CheckPattern(const TEntry& rule);
  void CheckPlayers();
  std::string ClassFinding(std::string_view cls) const;
  void CheckRoster();
  void CheckHidden();

  TRuleFileReads limited_;  // as the rule set reads them: up to the limit of a rule file
  TLineEndWatch watch_;
  std::string folder_;
  std::string paths_[2];
  bool found_[2] = {false, false};
  bool unread_ = false;  // a rule file could not be read whole
  std::vector<TEntry> rules_, roster_;
  std::vector<TOrdered> findings_;
  std::unordered_map<std::string, std::string> classFindings_;  // by class; empty: none
  std::uint64_t compared_ = 0;  // texts found within a rule's own, and rules compared with it
  std::uint64_t looked_ = 0;    // the work of the search for hidden rules
};

}  // namespace tavrix::rulecheck
