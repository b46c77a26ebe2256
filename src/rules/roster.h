// The roster: the players and monsters the rule files name, and who acted and who was acted upon
// in a combat line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "rules/literals.h"
#include "text/bytes.h"
#include "text/lines.h"

namespace tavrix {

// What the roster makes of a name.
enum class TKind { Neither = 0, Player = 1, Monster = 2 };

// A party of a combat line as found: a roster position, or one of these.
using TNameId = long;
inline constexpr TNameId kNoName = -1;   // nobody found
inline constexpr TNameId kYouName = -2;  // "You": the capturing player

class TRoster {
 public:
  // Roster lines as the rule files hold them ("player=NAME", "monster=NAME", whole).
  explicit TRoster(TLineList entries);
  TRoster(const TRoster&) = delete;
  TRoster& operator=(const TRoster&) = delete;

  std::size_t Size() const { return entries_.size(); }
  const TLineList& Entries() const { return entries_; }
  // The name of a roster line: everything after its first "=", blanks included.
  std::string_view Name(std::size_t i) const { return entries_[i].substr(nameAt_[i]); }
  // The text of a party: its roster name, "You", or empty.
  std::string_view NameOf(TNameId name) const {
    if (name == kYouName) return "You";
    if (name < 0) return {};
    return Name(static_cast<std::size_t>(name));
  }

  // Whether the roster lists the name as a player or a monster. Each line is looked at whole,
  // key included, in roster order: a line that holds the name as written and "player" makes a
  // player; one that holds it in any case and "monster" a monster.
  TKind KindOf(std::string_view name) const;
  // KindOf the name at a roster position, worked out for every position at once.
  TKind KindAt(std::size_t i) const { return kinds_[i]; }

  // Where names were found in a line: by roster position and first byte. Scratch space of the
  // caller, reused from line to line.
  struct TSpan {
    std::size_t Roster;
    std::size_t Start;
  };
  // The parties of a combat line matched by a pattern whose first fragment is matched and which
  // names a source ("{source}") or a target ("{target}"). The source is the first roster name
  // (letters compared without case) in front of the first fragment, unless that part holds
  // "Young" or "you"; the target the first name after the source that is not the source itself,
  // or, for a pattern without a source, the first name anywhere, else "You" for a line that holds
  // "you" but not "young".
  void FindParties(std::string_view line, const TNeedle& matched, bool hasSource, bool hasTarget,
                   TNameId& source, TNameId& target, std::vector<TSpan>& spans) const;

 private:
  // Calls found(i, start) for every occurrence of the name at each roster position i in the text,
  // with the place of its first byte.
  template <typename F>
  void ScanNames(std::string_view text, F&& found) const {
    if (distinct_) {
      names_.Scan(text, [&](std::uint32_t name, std::size_t start) { found(name, start); });
      return;
    }
    names_.Scan(text, [&](std::uint32_t name, std::size_t start) {
      for (std::uint32_t k = begin_[name]; k < begin_[name + 1]; ++k) found(positions_[k], start);
    });
  }
  void WorkOutKinds();
  void WorkOutDistinctKinds();
  // The kind a roster line gives the name at position, which it holds: player when it says
  // "player" and holds the name as spelt, else monster when it says "monster".
  TKind KindIn(std::string_view entry, std::size_t position, bool player, bool monster) const;

  TLineList entries_;
  std::vector<std::uint32_t> nameAt_;  // where each entry's name starts in it
  // The distinct names, letters folded, and the positions holding each, in roster order. When
  // every position holds a name and no two alike (distinct_), a name's number is its position
  // and the lists are left empty: a long roster of names spelt once takes less room.
  TLiteralSet names_{TLiteralSet::TCase::Folded};
  bool distinct_ = false;
  std::vector<std::uint32_t> begin_;
  std::vector<std::uint32_t> positions_;
  std::vector<TKind> kinds_;
};

}  // namespace tavrix
