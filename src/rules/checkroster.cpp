// The rule check's findings of the roster: the players listed or not, names empty, with blanks
// at their ends, or listed twice.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "rules/checker.h"
#include "rules/ruleset.h"
#include "text/bytes.h"

namespace tavrix::rulecheck {

void TChecker::CheckPlayers() {
  // The summary has a row for each player listed; the game writes the capturing player's own
  // lines "You ...".
  bool players = false, you = false;
  for (const TEntry& entry : roster_) {
    if (!Contains(entry.Text, "player")) continue;
    const std::string_view name =
        TrimBlanks(std::string_view(entry.Text).substr(Pos("=", entry.Text)));
    if (name.empty()) continue;
    players = true;
    you = you || LowerAscii(name) == "you";
  }
  if (you) return;
  const int file = found_[0] ? 0 : 1;
  Warn(file, 0,
       players
           ? "player=You is not listed: your own blows (the game's \"You slash ...\") count for "
             "nobody in the damage summary, and your spells for the last attacker: add "
             "player=You"
           : "no player is listed: the damage summary will be empty: add player=You, and "
             "player=NAME for each other player of your party");
}

void TChecker::CheckRoster() {
  struct TListed {
    std::size_t Entry;
    bool Player;
  };
  std::unordered_map<std::string, TListed> listed;
  for (std::size_t i = 0; i < roster_.size(); ++i) {
    const TEntry& entry = roster_[i];
    const std::string_view name = std::string_view(entry.Text).substr(Pos("=", entry.Text));
    const int file = static_cast<int>(entry.File);
    if (name.empty()) {
      Warn(file, entry.Line, "empty roster name: the line names nobody");
      continue;
    }
    if (const std::string_view trimmed = TrimBlanks(name); trimmed.size() != name.size()) {
      // A name is found in a line as written, blanks and all.
      const std::string_view key = std::string_view(entry.Text).substr(0, Pos("=", entry.Text));
      Warn(file, entry.Line,
           trimmed.empty()
               ? "the roster name " + Quoted(name) +
                     " is blanks only, which every line with a blank holds (did you mean to write "
                     "a name after \"=\"?)"
               : "the roster name " + Quoted(name) + (Blank(name.front()) ? " begins" : " ends") +
                     " with a blank, which a line must hold too for the name to be found (did you "
                     "mean " +
                     Quoted(std::string(key) + std::string(trimmed)) + "?)");
    }
    // Names are found in lines with letters compared without case, so "Bob" and "BOB" are one.
    const bool player = Contains(entry.Text, "player");
    const auto [at, added] = listed.try_emplace(UpperAscii(name), TListed{i, player});
    if (added) continue;
    const TEntry& first = roster_[at->second.Entry];
    const std::string_view firstName = std::string_view(first.Text).substr(Pos("=", first.Text));
    std::string as = firstName == name ? "" : " as " + Quoted(firstName);
    if (at->second.Player == player) {
      Warn(file, entry.Line,
           "the roster name " + Quoted(name) + " is listed twice (first" + as + " at " +
               Where(first) + ")");
    } else {
      Warn(file, entry.Line,
           "the roster name " + Quoted(name) + " is listed as a " +
               (player ? "player" : "monster") + " here and as a " +
               (player ? "monster" : "player") + as + " at " + Where(first) +
               "; the first listing decides");
    }
  }
}

}  // namespace tavrix::rulecheck
