#include "stats/ledger.h"

#include <algorithm>
#include <functional>
#include <iterator>

#include "text/bytes.h"

namespace tavrix {

TDamageLedger::TDamageLedger(const TRoster& roster)
    : roster_(roster), rosterSlots_(roster.Size(), 0) {}

int TDamageLedger::GetSlot(std::string_view name, long roster) {
  for (int slot = 1; slot <= combatants_.Size(); ++slot) {
    if (SameLetters(combatants_[slot].Name, name)) return slot;
  }
  player_rec rec;
  rec.Name = std::string(name);
  rec.Kind = roster >= 0 ? roster_.KindAt(static_cast<std::size_t>(roster)) : roster_.KindOf(name);
  return combatants_.Add(std::move(rec));
}

int TDamageLedger::FindSlot(std::string_view name, long roster) {
  // A name keeps its slot for the whole run, so the slot found for a spelling is remembered.
  TSlotMemo& memo = slotMemo_[std::hash<std::string_view>()(name) % std::size(slotMemo_)];
  if (memo.Slot != 0 && memo.Name == name) return memo.Slot;
  const int slot = GetSlot(name, roster);
  memo.Name.assign(name);
  memo.Slot = slot;
  return slot;
}

void TDamageLedger::AddDmgToKind(TKind kind, std::int64_t amount) {
  for (int slot = 1; slot <= combatants_.Size(); ++slot) {
    if (combatants_[slot].Kind != kind) continue;
    MarkCounted(slot);
    Touch(slot);
    AddTo(combatants_[slot].DamageTaken, amount);
  }
}

void TDamageLedger::BeginStretch() {
  ++stretch_;
  changed_.clear();
}

void TDamageLedger::TouchInStretch(int slot) {
  const auto i = static_cast<std::size_t>(slot - 1);
  if (stretchOf_.size() <= i) stretchOf_.resize(i + 1, 0);
  if (stretchOf_[i] == stretch_) return;
  stretchOf_[i] = stretch_;
  changed_.push_back(TBefore{slot, combatants_[slot]});
}

int TDamageLedger::RosterSlot(std::size_t roster, std::string_view name) {
  int& slot = rosterSlots_[roster];
  if (slot == 0) slot = FindSlot(name, static_cast<long>(roster));
  return slot;
}

void TDamageLedger::MarkCounted(int slot) {
  const auto i = static_cast<std::size_t>(slot - 1);
  if (counted_.size() <= i) counted_.resize(i + 1, 0);
  counted_[i] = 1;
}

void TDamageLedger::Pass(TDamageKind kind, TNameId sourceId, TNameId targetId) {
  const std::string_view sourceName = roster_.NameOf(sourceId);
  const std::string_view target = roster_.NameOf(targetId);
  // The actor the count would credit: of a spell or special attack without one, the last seen.
  std::string_view actor = sourceName;
  long actorRoster = sourceId >= 0 ? sourceId : -1;
  if (actor.empty() && CreditsLastSource(kind)) {
    actor = lastSource_;
    actorRoster = lastSourceId_ >= 0 ? lastSourceId_ : -1;
  }
  auto claim = [this](std::string_view name, long roster) {
    if (name.empty()) return 0;
    return roster >= 0 ? RosterSlot(static_cast<std::size_t>(roster), name) : FindSlot(name, -1);
  };
  if (kind != TDamageKind::None) {
    const int slot = claim(actor, actorRoster);
    const bool roomByMonster =
        kind == TDamageKind::RoomSpell && slot > 0 && combatants_[slot].Kind == TKind::Monster;
    if (!roomByMonster) claim(target, targetId >= 0 ? targetId : -1);
  }
  if (!sourceName.empty() && (sourceId != lastSourceId_ || sourceId < 0)) {
    lastSource_.assign(sourceName);
    lastSourceId_ = sourceId;
  }
}

TDamageLedger::TTally TDamageLedger::Count(TDamageKind kind, TNameId sourceId, TNameId targetId,
                                           const TStrike& strike) {
  const std::string_view sourceName = roster_.NameOf(sourceId);
  const std::string_view target = roster_.NameOf(targetId);
  const long sourceRoster = sourceId >= 0 ? sourceId : -1;
  const long targetRoster = targetId >= 0 ? targetId : -1;
  // Most lines name the actor of the line before: the name is kept only when it changes.
  if (!sourceName.empty() && (sourceId != lastSourceId_ || sourceId < 0)) {
    lastSource_.assign(sourceName);
    lastSourceId_ = sourceId;
  }
  if (kind == TDamageKind::None) return {};
  const std::int64_t d = strike.Damage;

  // The two parties of the line, each with the roster position its name was taken from (-1 for
  // none), by which its slot is known without looking the name up. A name keeps the slot it got
  // first, so each party is looked up once, when it is first counted; an empty name has no slot:
  // its updates are left out and the line's others still count.
  struct TParty {
    std::string_view Name;
    long Roster;
    int Slot = -1;  // not looked up yet; 0: none
  };
  TParty actor{sourceName, sourceRoster}, struck{target, targetRoster};
  auto tally = [&](TParty& party, auto update) {
    if (party.Slot < 0) {
      party.Slot = party.Name.empty() ? 0
                   : party.Roster >= 0
                       ? RosterSlot(static_cast<std::size_t>(party.Roster), party.Name)
                       : FindSlot(party.Name, -1);
    }
    if (party.Slot == 0) return;
    MarkCounted(party.Slot);
    Touch(party.Slot);
    update(combatants_[party.Slot]);
  };

  switch (kind) {
    case TDamageKind::Hit: {
      TParty& src = actor;
      if (strike.Critical) {
        tally(src, [&](player_rec& r) { AddTo(r.Crits, 1); });
        tally(src, [&](player_rec& r) { AddTo(r.CritDamage, d); });
      } else if (strike.Surprise) {
        tally(src, [&](player_rec& r) { AddTo(r.Surprises, 1); });
        tally(src, [&](player_rec& r) { AddTo(r.SurpriseDamage, d); });
      } else {
        tally(src, [&](player_rec& r) { AddTo(r.Hits, 1); });
        tally(src, [&](player_rec& r) { AddTo(r.HitDamage, d); });
      }
      tally(struck, [&](player_rec& r) { AddTo(r.TimesStruck, 1); });
      tally(struck, [&](player_rec& r) { AddTo(r.DamageTaken, d); });
      tally(src, [&](player_rec& r) { AddTo(r.TotalDamage, d); });
      break;
    }
    case TDamageKind::Miss: {
      TParty& src = actor;
      if (strike.Dodged) {
        tally(src, [&](player_rec& r) { AddTo(r.Misses, 1); });
        tally(src, [&](player_rec& r) { AddTo(r.DodgedMisses, 1); });
        tally(struck, [&](player_rec& r) { AddTo(r.TimesDodged, 1); });
      } else if (strike.Deflected) {
        tally(src, [&](player_rec& r) { AddTo(r.Hits, 1); });
        tally(src, [&](player_rec& r) { AddTo(r.GlancingHits, 1); });
        tally(struck, [&](player_rec& r) { AddTo(r.TimesStruck, 1); });
      } else {
        tally(src, [&](player_rec& r) { AddTo(r.Misses, 1); });
        tally(struck, [&](player_rec& r) { AddTo(r.TimesMissed, 1); });
      }
      break;
    }
    case TDamageKind::Spell:
    case TDamageKind::RoomSpell:
    case TDamageKind::Special: {
      // Spells and special attacks whose line names no actor belong to the last one seen.
      TParty lastSeen{lastSource_, lastSourceId_ >= 0 ? lastSourceId_ : -1};
      TParty& src = sourceName.empty() ? lastSeen : actor;
      if (kind == TDamageKind::Special) {
        tally(src, [&](player_rec& r) { AddTo(r.Specials, 1); });
        tally(src, [&](player_rec& r) { AddTo(r.SpecialDamage, d); });
      } else {
        if (d > 0) tally(src, [&](player_rec& r) { AddTo(r.SpellHits, 1); });
        tally(src, [&](player_rec& r) { AddTo(r.SpellDamage, d); });
      }
      bool byMonster = false;
      if (kind == TDamageKind::RoomSpell)
        tally(src, [&](player_rec& r) { byMonster = r.Kind == TKind::Monster; });
      if (byMonster) {
        // A monster's room spell strikes every player.
        AddDmgToKind(TKind::Player, d);
      } else {
        tally(struck, [&](player_rec& r) { AddTo(r.DamageTaken, d); });
      }
      tally(src, [&](player_rec& r) { AddTo(r.TotalDamage, d); });
      return TTally{std::max(src.Slot, 0), std::max(struck.Slot, 0), byMonster};
    }
    case TDamageKind::None:
      break;
  }
  return TTally{std::max(actor.Slot, 0), std::max(struck.Slot, 0), false};
}

}  // namespace tavrix
