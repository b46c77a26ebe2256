// The rule check: reads the rule files of a folder as a run does and reports what in them cannot
// be meant: rules that never match or never decide a line, classes that are not built in, roster
// names listed twice, files that are not plain rule text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "text/filesystem.h"

namespace tavrix {

struct TRuleFinding {
  std::string File;        // the rule file's path, or the folder's for a finding about it
  std::uint32_t Line = 0;  // from 1, as the file's lines are read; 0 for the file as a whole
  bool Error = false;      // the file could not be read
  std::string Text;
};

struct TRuleCheck {
  std::vector<TRuleFinding> Findings;  // by file and line
  std::size_t Rules = 0;
  std::size_t RosterNames = 0;
  // How many times the search for hidden rules looked at a text within a rule's own, found one
  // or compared an earlier rule with a later one: its work, for tests to bound.
  std::uint64_t Looked = 0;
};

// Reads "data.txt" and "QVZdata.txt" from the folder through fs, as a run would, and checks them.
// A file that cannot be read is an error finding; the other file is still checked.
TRuleCheck CheckRules(std::string_view folder, TFileSystem& fs);

// A finding as the program writes it: "FILE:LINE: warning: TEXT", "FILE: error: TEXT"; control
// bytes of the path are shown escaped.
std::string FindingLine(const TRuleFinding& finding);

// The built-in class nearest to a class that is not one, within two edits (a letter added,
// dropped, changed, or two neighbours swapped); empty when none is that near.
std::string_view NearestClass(std::string_view cls);

}  // namespace tavrix
