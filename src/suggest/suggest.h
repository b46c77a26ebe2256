// Rules suggested for what no rule of a rule folder classifies in some captures: the captures are
// read as a conversion reads them, each line classified as for the classic HTML document, and
// the game's messages among the lines no rule took and no built-in recognition wrote are folded
// into their shapes (see shapes.h). Those are the lines --explain calls "default", but for the
// ones that lay something out rather than tell what happened: lines that start with a blank
// (a room's description, a who list), hold a run of three blanks (a shop's table), have no two
// letters in a row (a rule of "=-=-="), or go on a paragraph left out, whose line filled the
// screen. The names a capture gives monsters and players are learned from all of the captures
// first: the names "Also here:" lists, the first word of each row of the party display, and who
// the combat lines the rules classify name as attacker and as the one attacked.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "suggest/shapes.h"
#include "text/filesystem.h"
#include "text/terminal.h"

namespace tavrix {

struct TSuggestRequest {
  std::vector<std::string> Captures;
  std::string RuleFolder;
  TInputMode Input = TInputMode::Auto;  // as --input reads a capture
};

struct TSuggestedCapture {
  std::string Path;
  std::string Failure;  // why it could not be read; empty when it was
};

struct TRuleSuggestions {
  std::vector<TSuggestedCapture> Captures;
  bool NoRuleFile = false;   // neither rule file was in the folder
  std::uint64_t Lines = 0;   // of the captures read
  std::uint64_t Left = 0;    // lines no rule classified, of game messages
  std::uint64_t Layout = 0;  // lines no rule classified that lay something out, not looked at
  std::vector<TSuggestion> Rules;
};

// The suggestions for the captures with the rule files of the request's folder, read through fs.
// A rule file that cannot be read raises its failure; a capture that cannot be read is told of
// in its entry, and the others are looked at all the same.
TRuleSuggestions SuggestRules(const TSuggestRequest& request, TFileSystem& fs);

// The suggestions as lines of a rule file (CR LF, which a rule file of LF line ends reads as one
// line end too): a comment of what was looked at, then each rule with its count, damage and
// first line in a comment above it; rules of a single line without damage are only counted.
std::string SuggestionsText(const TRuleSuggestions& suggestions);

}  // namespace tavrix
