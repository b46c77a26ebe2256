// The damage ledger: per combatant, what the combat lines of a capture did. Each counted line
// adds to the slots of its parties, found by name (ASCII letters compared without case); a name
// new to the table gets a new slot after the last, with the kind the roster gives it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "rules/classes.h"
#include "rules/classifier.h"
#include "rules/roster.h"
#include "stats/combatants.h"

namespace tavrix {

class TDamageLedger {
 public:
  explicit TDamageLedger(const TRoster& roster);
  TDamageLedger(const TDamageLedger&) = delete;
  TDamageLedger& operator=(const TDamageLedger&) = delete;

  // Whom a counted line credited: the slot of its actor and of the one struck, 0 for none; of a
  // monster's room spell, every player took its damage.
  struct TTally {
    int Actor = 0, Struck = 0;
    bool EveryPlayer = false;
  };
  // Counts one line of a rule whose class names a hit or a miss: the branch of its class, and
  // its parties and strike as the classifier found them.
  TTally Count(TDamageKind kind, TNameId source, TNameId target, const TStrike& strike);
  // A line of such a rule that an excerpt leaves out: it counts nothing, but who acted in it
  // carries on, and its parties have their slots as the whole capture's count gives them (a
  // monster's room spell strikes every player of the table).
  void Pass(TDamageKind kind, TNameId source, TNameId target);
  // Whether a counted line named the slot: every slot but those only Pass gave.
  bool Counted(int slot) const {
    const auto i = static_cast<std::size_t>(slot - 1);
    return i < counted_.size() && counted_[i];
  }

  const TRoster& Roster() const { return roster_; }
  player_var& Combatants() { return combatants_; }
  const player_var& Combatants() const { return combatants_; }
  // The last actor named by a counted line; spells and special attacks without one are its.
  const std::string& LastSource() const { return lastSource_; }

  // Stretches of the capture (a fight, the time between fights): from BeginStretch on, the
  // ledger keeps the record each slot had before its first change, so that what the lines of
  // the stretch added to a slot is its record now less that one. A new stretch forgets the last.
  struct TBefore {
    int Slot;
    player_rec Record;
  };
  void BeginStretch();
  // The slots changed since the stretch began, in the order of their first change.
  const std::vector<TBefore>& Changed() const { return changed_; }

 private:
  // The slot of a name, claimed when the name is new; roster: the position the name was taken
  // from, -1 for none.
  int GetSlot(std::string_view name, long roster);
  // GetSlot, remembering the slot of each name it has been asked for.
  int FindSlot(std::string_view name, long roster);
  // FindSlot for a name taken from the roster, remembered by its roster position.
  int RosterSlot(std::size_t roster, std::string_view name);
  void AddDmgToKind(TKind kind, std::int64_t amount);
  // Before a slot changes: keeps its record when it is the first change of the stretch.
  void Touch(int slot) {
    if (stretch_ == 0) return;
    const auto i = static_cast<std::size_t>(slot - 1);
    if (i >= stretchOf_.size() || stretchOf_[i] != stretch_) TouchInStretch(slot);
  }
  void TouchInStretch(int slot);
  void MarkCounted(int slot);

  const TRoster& roster_;
  player_var combatants_;
  std::string lastSource_;
  TNameId lastSourceId_ = kNoName;  // the party lastSource_ was taken from
  struct TSlotMemo {
    std::string Name;
    int Slot = 0;
  };
  TSlotMemo slotMemo_[256];
  std::vector<int> rosterSlots_;          // by roster position; 0 until looked up
  std::uint64_t stretch_ = 0;             // 0 while no stretch is kept
  std::vector<std::uint64_t> stretchOf_;  // by slot: the stretch of its last kept record
  std::vector<TBefore> changed_;
  std::vector<char> counted_;  // by slot
};

}  // namespace tavrix
