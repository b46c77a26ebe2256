// The damage accounting of one combat line.
#include <charconv>
#include <functional>
#include <iterator>

#include "core/bytes.h"
#include "core/converter.h"

namespace tavrix {

namespace {

// The minus signs and digits among the up to ten characters in front of a keyword.
struct TDigits {
  char Text[2 * 11];
  std::size_t Size = 0;
};

void CollectDigits(std::string_view line, const TNeedle& keyword, TDigits& digits) {
  const std::size_t p = Pos(keyword, line);
  if (p == 0) return;
  const std::size_t from = p > 10 ? p - 10 : 1;
  for (std::size_t i = from; i <= p; ++i) {
    const char c = line[i - 1];
    if (c == '-' || (c >= '0' && c <= '9')) digits.Text[digits.Size++] = c;
  }
}

// The damage number; a digit string that is no 32-bit integer (a stray "-" of a hyphenated name,
// say) counts as 0 rather than ending the conversion.
std::int32_t DamageNumber(std::string_view line) {
  static constexpr TNeedle kDamage("damage"), kLife("life!");
  TDigits digits;
  CollectDigits(line, kDamage, digits);
  CollectDigits(line, kLife, digits);
  if (digits.Size == 0) return 0;
  std::int32_t value = 0;
  const char* first = digits.Text;
  const char* last = digits.Text + digits.Size;
  auto [end, err] = std::from_chars(first, last, value);
  if (err != std::errc() || end != last) return 0;
  return value;
}

// Whether the two names are the same once their letters a to z are upper-cased; compared in
// place, since this runs for every slot of every combat line.
bool SameUpper(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (upper(a[i]) != upper(b[i])) return false;
  }
  return true;
}

}  // namespace

int TCaptureConverter::GetSlot(std::string_view name) {
  for (int slot = 1;; ++slot) {
    player_rec& rec = Combatants[slot];  // raises "Range check error" past slot 50
    if (rec.Name.empty()) {
      rec.Name = std::string(name);
      rec.Kind = isplayer(name);
      return slot;
    }
    if (SameUpper(rec.Name, name)) return slot;
  }
}

int TCaptureConverter::FindSlot(std::string_view name) {
  // A name keeps its slot until the table is cleared, so the slot found for a spelling is
  // remembered along with the table's generation.
  TSlotMemo& memo = slotMemo_[std::hash<std::string_view>()(name) % std::size(slotMemo_)];
  if (memo.Slot != 0 && memo.Generation == Combatants.Generation() && memo.Name == name) {
    return memo.Slot;
  }
  const int slot = GetSlot(name);
  memo.Name.assign(name);
  memo.Slot = slot;
  memo.Generation = Combatants.Generation();
  return slot;
}

void TCaptureConverter::AddDmgToKind(int kind, std::int32_t amount) {
  for (int slot = 1; slot <= player_var::kSlots; ++slot) {
    if (Combatants[slot].Kind == kind) AddTo(Combatants[slot].DamageTaken, amount);
  }
}

void TCaptureConverter::CountDmg(std::string_view sourceName, std::string_view target,
                                 std::string_view /*pattern*/, std::string_view cls) {
  const TDamageKind kind = DamageKindOf(cls);
  CountDmgAs(ReadStrike(CurLine, kind), sourceName, target, kind);
}

int TCaptureConverter::RosterSlot(std::size_t roster, std::string_view name) {
  auto& [generation, slot] = rosterSlots_[roster];
  if (slot == 0 || generation != Combatants.Generation()) {
    slot = FindSlot(name);
    generation = Combatants.Generation();
  }
  return slot;
}

TCaptureConverter::TStrike TCaptureConverter::ReadStrike(std::string_view line, TDamageKind kind) {
  static constexpr TNeedle kCritically("critically"), kSurprise("surprise"), kDodge("dodge"),
      kDeflects("deflects"), kGlances("glances");
  TStrike strike;
  switch (kind) {
    case TDamageKind::None:
      break;
    case TDamageKind::Hit:
      strike.Damage = DamageNumber(line);
      strike.Critical = Contains(line, kCritically);
      strike.Surprise = !strike.Critical && Contains(line, kSurprise);
      break;
    case TDamageKind::Miss:
      // A miss carries no damage number.
      strike.Dodged = Contains(line, kDodge);
      strike.Deflected = !strike.Dodged && (Contains(line, kDeflects) || Contains(line, kGlances));
      break;
    case TDamageKind::Spell:
    case TDamageKind::RoomSpell:
    case TDamageKind::Special:
      strike.Damage = DamageNumber(line);
      break;
  }
  return strike;
}

void TCaptureConverter::CountDmgAs(const TStrike& strike, std::string_view sourceName,
                                   std::string_view target, TDamageKind kind, long sourceRoster,
                                   long targetRoster) {
  if (!sourceName.empty()) LastSource.assign(sourceName);
  if (kind == TDamageKind::None) return;
  const std::int32_t d = strike.Damage;

  // The two parties of the line, each with the roster position its name was taken from (-1 for
  // none), by which its slot is known without looking the name up.
  struct TParty {
    std::string_view Name;
    long Roster;
  };
  const TParty actor{sourceName, sourceRoster}, struck{target, targetRoster};

  // An empty name has no slot: its updates are left out and the line's others still count. A
  // name keeps the slot it got first, so the two names of the line are looked up once each.
  std::string_view seen[2];
  int seenSlot[2] = {0, 0};
  auto tally = [&](const TParty& party, auto update) {
    const std::string_view name = party.Name;
    if (name.empty()) return;
    int slot = 0;
    for (int k = 0; k < 2 && slot == 0; ++k) {
      if (seenSlot[k] != 0 && seen[k] == name) slot = seenSlot[k];
    }
    if (slot == 0) {
      slot = party.Roster >= 0 ? RosterSlot(static_cast<std::size_t>(party.Roster), name)
                               : FindSlot(name);
      const int k = seenSlot[0] == 0 ? 0 : 1;
      seen[k] = name;
      seenSlot[k] = slot;
    }
    update(Combatants[slot]);
  };

  switch (kind) {
    case TDamageKind::Hit: {
      const TParty& src = actor;
      if (strike.Critical) {
        tally(src, [&](player_rec& r) { AddTo(r.Crits, 1); });
        tally(src, [&](player_rec& r) { AddTo(r.CritDamage, d); });
      } else if (strike.Surprise) {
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
      const TParty& src = actor;
      if (strike.Dodged) {
        tally(src, [&](player_rec& r) { AddTo(r.Misses, 1); });
        tally(struck, [&](player_rec& r) { AddTo(r.TimesDodged, 1); });
      } else if (strike.Deflected) {
        tally(src, [&](player_rec& r) { AddTo(r.Hits, 1); });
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
      const TParty src = sourceName.empty() ? TParty{LastSource, -1} : actor;
      if (kind == TDamageKind::Special) {
        tally(src, [&](player_rec& r) { AddTo(r.SpecialDamage, d); });
      } else {
        if (d > 0) tally(src, [&](player_rec& r) { AddTo(r.SpellHits, 1); });
        tally(src, [&](player_rec& r) { AddTo(r.SpellDamage, d); });
      }
      bool byMonster = false;
      if (kind == TDamageKind::RoomSpell)
        tally(src, [&](player_rec& r) { byMonster = r.Kind == 2; });
      if (byMonster) {
        // A monster's room spell strikes every player.
        AddDmgToKind(1, d);
      } else {
        tally(struck, [&](player_rec& r) { AddTo(r.DamageTaken, d); });
      }
      tally(src, [&](player_rec& r) { AddTo(r.TotalDamage, d); });
      break;
    }
    case TDamageKind::None:
      break;
  }
}

}  // namespace tavrix
