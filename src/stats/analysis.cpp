/*
 * Turns damage, heal and death lines into figures per combatant, for the part of the capture under
 * way and for the whole. Damage and Event reduce the names in a line to numbers through IdOf and
 * keep the figures under those numbers; text comes back only in the results. Damage also records
 * who hurt whom last, which Event reads through KillerOf when a death line names no killer, so
 * lines must arrive in capture order. EndPart hands over the part's figures and empties them,
 * while Breakdown, Players, Heals and Killers read the whole-capture ones and change nothing.
 */
#include "stats/analysis.h"

#include <algorithm>
#include <cstring>

#include "rules/placeholders.h"

namespace tavrix {

// A field added to TCombatCounts needs a line here and a test in NoCounts, or sums drop it and a
// combatant with nothing else passes for one without counts.
TCombatCounts& operator+=(TCombatCounts& into, const TCombatCounts& more) {
  AddTo(into.HealingDone, more.HealingDone);
  AddTo(into.HealingReceived, more.HealingReceived);
  into.HealsCast += more.HealsCast;
  into.HealsReceived += more.HealsReceived;
  into.KillingBlows += more.KillingBlows;
  into.Deaths += more.Deaths;
  return into;
}

bool NoCounts(const TCombatCounts& c) {
  return c.HealingDone == 0 && c.HealingReceived == 0 && c.HealsCast == 0 && c.HealsReceived == 0 &&
         c.KillingBlows == 0 && c.Deaths == 0;
}

TCombatAnalysis::TId TCombatAnalysis::IdOf(std::string_view name) {
  return IdOf(name, TKind::Neither);
}

std::uint64_t TCombatAnalysis::FoldedHash(std::string_view name) {
  // Eight bytes at a time, their letters a to z upper-cased together: a byte of them has its
  // high bit clear, and its low seven bits reach 'a' and not past 'z'.
  constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
  // The length goes into the hash because the last word is padded with zero bytes, which alone
  // would not tell a short name from one that ends in zeros.
  std::uint64_t hash = 0x9E3779B97F4A7C15ull ^ name.size();
  for (std::size_t at = 0; at < name.size(); at += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, name.data() + at, std::min<std::size_t>(8, name.size() - at));
    const std::uint64_t low = word & ~kHigh;
    // The addends are 0x1F here and 0x05 below: 0x61 + 0x1F and 0x7B + 0x05 both give 0x80, so the
    // high bit shows the bound was reached. With low at most 0x7F, no sum carries into the next
    // byte.
    const std::uint64_t fromA = low + kOnes * (0x80 - 'a');
    const std::uint64_t pastZ = low + kOnes * (0x80 - 'z' - 1);
    // For 'a' the mask leaves 0x80, shifted to 0x20, and 0x61 ^ 0x20 is 0x41, 'A'. The ~word term
    // keeps bytes above 0x7F as they are.
    word ^= (fromA & ~pastZ & ~word & kHigh) >> 2;
    hash = (hash ^ word) * 0xFF51AFD7ED558CCDull;
    // Multiplying carries differences only upwards, while Find picks a place by the low bits, so
    // the high half is folded back down.
    hash ^= hash >> 32;
  }
  return hash;
}

TCombatAnalysis::TId TCombatAnalysis::Find(std::string_view name, std::uint64_t hash,
                                           std::size_t& at) const {
  // The mask stands for a modulo only because the size is a power of two, and places_ must not be
  // empty here. The search ends at a match or a free place, so at least one place has to stay
  // free.
  const std::size_t mask = places_.size() - 1;
  for (at = hash & mask; places_[at].Id != kNobody; at = (at + 1) & mask) {
    // A different hash rules the place out without reading its name; an equal one still needs the
    // texts compared, since two names can share a hash.
    if (places_[at].Hash != hash) continue;
    // Most lines write a name as it was first seen.
    const std::string& text = names_[places_[at].Id].Text;
    if (text == name || SameLetters(text, name)) {
      return places_[at].Id;
    }
  }
  return kNobody;
}

void TCombatAnalysis::Grow() {
  std::vector<TPlace> old = std::move(places_);
  places_.assign(old.empty() ? 256 : 2 * old.size(), TPlace{});
  const std::size_t mask = places_.size() - 1;
  // The wider mask moves entries, so each is placed anew from its stored hash. The names are
  // already distinct, so no texts are compared.
  for (const TPlace& place : old) {
    if (place.Id == kNobody) continue;
    std::size_t at = place.Hash & mask;
    while (places_[at].Id != kNobody) at = (at + 1) & mask;
    places_[at] = place;
  }
}

TCombatAnalysis::TId TCombatAnalysis::IdOf(std::string_view name, TKind kind) {
  if (name.empty()) return kNobody;
  // At most half the places are taken, so that a search ends soon.
  if (2 * (names_.size() + 1) > places_.size()) Grow();
  const std::uint64_t hash = FoldedHash(name);
  std::size_t at = 0;
  const TId found = Find(name, hash, at);
  // A known name keeps the spelling and kind it was first given; the kind passed now is ignored.
  if (found != kNobody) return found;
  const auto id = static_cast<TId>(names_.size());
  // A name of the ledger's comes with its kind; any other is looked up in the roster once.
  if (kind == TKind::Neither) kind = roster_.KindOf(name);
  names_.push_back(TName{std::string(name), kind});
  places_[at] = TPlace{hash, id};
  return id;
}

TCombatAnalysis::TId TCombatAnalysis::PartyOf(std::string_view text, TNameId found) {
  const std::string_view name = CombatantName(text);
  return IdOf(name.empty() ? roster_.NameOf(found) : name);
}

TParty TCombatAnalysis::PartyFor(TId id) const {
  if (id == kNobody) return {};
  return TParty{names_[id].Text, names_[id].Kind};
}

bool TCombatAnalysis::IsPlayer(TId id) const {
  // The capturing player counts as a player whatever kind the roster gave "You".
  return id != kNobody && (names_[id].Kind == TKind::Player || names_[id].Text == "You");
}

void TCombatAnalysis::Taken(TId player, TId source, std::int64_t damage) {
  // A source of kNobody gets a share too, shown later without a name, so that damage from an
  // unnamed source is not lost from the player's breakdown.
  TShare& share = takenFrom_[Key(player, source)];
  ++share.Times;
  AddTo(share.Damage, damage);
  if (source != kNobody && !IsPlayer(source)) AddTo(partMonsters_[source].DamageDealt, damage);
}

void TCombatAnalysis::Struck(TId victim, TId attacker, std::int64_t damage, bool landed) {
  if (victim == kNobody) return;
  // This comes before the test for players because a player's last attacker is needed too, should
  // that player die. A blow of 0 damage leaves the earlier attacker in place.
  if (damage > 0 && attacker != kNobody) Damaged(victim, attacker);
  if (!landed || IsPlayer(victim)) return;
  TMonster& monster = partMonsters_[victim];
  ++monster.TimesStruck;
  AddTo(monster.DamageTaken, damage);
}

void TCombatAnalysis::Damaged(TId victim, TId attacker) {
  // A number is an index into names_, so resizing to that length makes room for victim.
  if (lastAttacker_.size() <= victim) lastAttacker_.resize(names_.size());
  // The count is raised before it is stored, so a real blow is 1 or more and 0 can mean never
  // struck.
  lastAttacker_[victim] = TLastAttacker{attacker, ++blows_};
}

TCombatAnalysis::TId TCombatAnalysis::SlotId(int slot, const player_var& table) {
  const auto i = static_cast<std::size_t>(slot);
  if (slotIds_.size() <= i) slotIds_.resize(i + 1, kNobody);
  // The number is kept once found, so a slot must go on naming the same combatant. An empty name
  // gives kNobody and is looked up again next time.
  if (slotIds_[i] == kNobody) slotIds_[i] = IdOf(table[slot].Name, table[slot].Kind);
  return slotIds_[i];
}

TCombatAnalysis::TId TCombatAnalysis::InternAbility(std::string_view name) {
  // Reusing one string as the key avoids building a new one per call; the map copies it only when
  // the name is new.
  folded_.assign(name);
  const auto [at, added] = abilityIds_.try_emplace(folded_, static_cast<TId>(abilities_.size()));
  if (added) abilities_.emplace_back(name);
  return at->second;
}

namespace {

// The words the game writes between an attacker and its weapon's word ("You critically slash",
// "The orc all-out slashes"): not part of either name.
bool Manner(std::string_view word) {
  return word == "critically" || word == "surprise" || word == "all-out";
}

// The one struck less what the line says it was struck with ("rips Laverne with its claws").
std::string_view LessWeapon(std::string_view name) {
  for (const std::string_view with :
       {" with its ", " with his ", " with her ", " with their ", " with your "}) {
    // The phrases are tried in list order, and a match at the very start is passed over since it
    // would leave no name.
    const std::size_t at = name.find(with);
    if (at != std::string_view::npos && at > 0) return CombatantName(name.substr(0, at));
  }
  return name;
}

// A name less a manner word at its end.
std::string_view LessManner(std::string_view name) {
  const std::size_t space = name.rfind(' ');
  // Needs a space, so a name that is itself a single manner word stays whole: "orc all-out"
  // becomes "orc", "critically" is unchanged.
  if (space != std::string_view::npos && Manner(name.substr(space + 1))) {
    return CombatantName(name.substr(0, space));
  }
  return name;
}

}  // namespace

void TCombatAnalysis::Damage(std::string_view line, std::size_t rule, std::string_view pattern,
                             const TFinding& finding, TDamageKind kind,
                             const TDamageLedger::TTally& tally, const player_var& table,
                             bool counted) {
  const TPlaceholderText text = PlaceholderTexts(finding.Places, pattern, line);
  // What the pattern names its blow, and whether the weapon's word is the first of {target}'s
  // text, as in "{source} critically {target} for {n} damage!".
  if (patterns_.size() <= rule) {
    patterns_.resize(rule + 1);
    shaped_.resize(rule + 1);
  }
  TPattern& shape = patterns_[rule];
  // The shape is learnt once per rule, from its first line without spell or verb text, so
  // AbilityOf need not run again for that rule.
  if (!shaped_[rule] && text.Spell.empty() && text.Verb.empty()) {
    shaped_[rule] = true;
    const std::string name = AbilityOf(pattern, text);
    shape.VerbInTarget = Manner(name);
    if (!shape.VerbInTarget) shape.Ability = InternAbility(name);
  }
  std::string_view target = LessWeapon(CombatantName(text.Target));
  std::string_view verb;
  if (shape.VerbInTarget) {
    // With "slash orc" as the target's text, verb becomes "slash" and the target "orc". A single
    // word is all verb and leaves an empty target, which IdOf turns into kNobody.
    const std::size_t space = target.find(' ');
    verb = target.substr(0, space);
    target =
        space == std::string_view::npos ? std::string_view() : CombatantName(target.substr(space));
  }
  // The ledger's parties, for the players' own figures; the line's own {source}, where it has
  // one, for who hurt whom, since the ledger gives a spell without a known caster to the last
  // actor seen.
  const std::string_view written = LessManner(CombatantName(text.Source));
  const TId actor = tally.Actor > 0 ? SlotId(tally.Actor, table) : IdOf(written);
  const TId attacker =
      written.empty() || (tally.Actor > 0 && SameLetters(written, table[tally.Actor].Name))
          ? actor
          : IdOf(written);
  const TId struck = tally.EveryPlayer  ? kNobody
                     : tally.Struck > 0 ? SlotId(tally.Struck, table)
                                        : IdOf(target);
  const std::int64_t d = finding.Strike.Damage;
  if (!counted) {
    // Who struck whom last carries on.
    if (d > 0 && attacker != kNobody && struck != kNobody) Damaged(struck, attacker);
    return;
  }
  if (kind == TDamageKind::None) return;
  // Whether the line added to the damage of its actor and to the damage taken of the one struck,
  // as the ledger counts them.
  const bool damages = kind != TDamageKind::Miss;
  // A deflected blow arrives as a Miss but counts as a hit of the ability and as a time struck,
  // with no damage.
  const bool glanced = kind == TDamageKind::Miss && finding.Strike.Deflected;
  const bool spell = kind == TDamageKind::Spell || kind == TDamageKind::RoomSpell;

  if (tally.Actor > 0 && table[tally.Actor].Kind == TKind::Player) {
    const TId ability =
        !text.Spell.empty() || !text.Verb.empty()
            ? InternAbility(CombatantName(text.Spell.empty() ? text.Verb : text.Spell))
        : shape.VerbInTarget ? InternAbility(verb.empty() ? "?" : verb)
                             : shape.Ability;
    TAbility& a = playerAbilities_[Key(actor, ability)];
    ++a.Uses;
    if (damages) {
      // A spell that does 0 damage is a use but neither a hit nor a miss, so Uses can exceed Hits
      // plus Misses. Other damaging kinds count as a hit even at 0.
      if (!spell || d > 0) ++a.Hits;
      if (kind == TDamageKind::Hit && finding.Strike.Critical) ++a.Crits;
      AddTo(a.Damage, d);
      a.Best = std::max(a.Best, d);
      // When a line strikes every player, struck is kNobody and the damage goes to a nameless
      // target, which keeps the targets adding up to the same total as the abilities.
      TShare& share = targets_[Key(actor, struck)];
      ++share.Times;
      AddTo(share.Damage, d);
    } else if (glanced) {
      ++a.Hits;
    } else {
      ++a.Misses;
    }
  }

  // Each player takes the full damage, not a split: 4 damage with three players listed adds 12 to
  // a monster's DamageDealt through Taken.
  if (tally.EveryPlayer) {
    for (int slot = 1; slot <= table.Size(); ++slot) {
      if (table[slot].Kind != TKind::Player) continue;
      const TId player = SlotId(slot, table);
      Taken(player, attacker, d);
      if (d > 0 && attacker != kNobody) Damaged(player, attacker);
    }
    return;
  }
  // Taken already adds to the attacker's DamageDealt, so the second branch must stay an
  // alternative or the damage would count twice.
  if (damages && tally.Struck > 0 && table[tally.Struck].Kind == TKind::Player) {
    Taken(struck, attacker, d);
  } else if (damages && attacker != kNobody && !IsPlayer(attacker) && IsPlayer(struck)) {
    // A player the ledger does not count (the capturing one, not listed): still hurt by it.
    AddTo(partMonsters_[attacker].DamageDealt, d);
  }
  // A plain miss passes 0 and false, and so changes nothing in Struck.
  Struck(struck, attacker, damages ? d : 0, damages || glanced);
}

TCombatAnalysis::TId TCombatAnalysis::KillerOf(TId& dead) {
  // The exact name wins if it was ever damaged. Otherwise the search below needs dead to be a real
  // number, since it indexes names_; Event checks that first.
  if (dead < lastAttacker_.size() && lastAttacker_[dead].Blow != 0) {
    return lastAttacker_[dead].Attacker;
  }
  // The game names one who dies by its kind ("The thug collapses") and one struck with its
  // manner ("thin thug"): the one struck last whose name ends with the dead one's.
  const std::string& name = names_[dead].Text;
  const TLastAttacker* best = nullptr;
  TId bestVictim = kNobody;
  for (TId victim = 0; victim < lastAttacker_.size(); ++victim) {
    const TLastAttacker& last = lastAttacker_[victim];
    if (last.Blow == 0) continue;
    const std::string& struck = names_[victim].Text;
    // For "thug" against "thin thug" the character at 9 - 4 - 1 = 4 must be a space, so "bigthug"
    // does not match. The length test keeps that index in range and asks for something before the
    // space.
    if (struck.size() <= name.size() + 1 || struck[struck.size() - name.size() - 1] != ' ')
      continue;
    if (!SameLetters(std::string_view(struck).substr(struck.size() - name.size()), name)) continue;
    // Blow numbers are unique, so there are no ties: with "thin thug" at blow 1 and "big thug" at
    // blow 2, the latter is taken.
    if (!best || last.Blow > best->Blow) {
      best = &last;
      bestVictim = victim;
    }
  }
  if (!best) return kNobody;
  dead = bestVictim;
  return best->Attacker;
}

void TCombatAnalysis::Event(std::uint64_t number, std::string_view line, std::string_view pattern,
                            const TFinding& finding, TEventKind kind) {
  const TPlaceholderText text = PlaceholderTexts(finding.Places, pattern, line);
  // The pattern is tested rather than the text, so a placeholder whose text gives no name can
  // still fall back on the roster's in PartyOf.
  const bool hasSource = pattern.find("{source}") != std::string_view::npos;
  const bool hasTarget = pattern.find("{target}") != std::string_view::npos;
  if (kind == TEventKind::Heal) {
    const TId healer = hasSource ? PartyOf(text.Source, finding.Source) : kNobody;
    // A heal whose pattern has no {target} falls on its healer, who then gets both the done and
    // the received figures.
    const TId target = hasTarget ? PartyOf(text.Target, finding.Target) : healer;
    const std::int64_t amount = std::max<std::int64_t>(finding.Strike.Damage, 0);
    const TId spell = InternAbility(AbilityOf(pattern, text));
    // The same heal goes into the part's and the capture's figures, because EndPart empties only
    // the first.
    for (auto* heals : {&partHeals_, &heals_}) {
      THeal& heal = (*heals)[THealKey{healer, target, spell}];
      ++heal.Casts;
      AddTo(heal.Healing, amount);
    }
    if (healer != kNobody) {
      for (TCombatCounts* c : {&part_[healer], &total_[healer]}) {
        ++c->HealsCast;
        AddTo(c->HealingDone, amount);
      }
    }
    if (target != kNobody) {
      for (TCombatCounts* c : {&part_[target], &total_[target]}) {
        ++c->HealsReceived;
        AddTo(c->HealingReceived, amount);
      }
    }
    return;
  }
  if (kind != TEventKind::Death) return;
  // The one who died: {target}, else the {source} of "{source} collapses", else the capturing
  // player ("You are dead").
  TId dead = hasTarget   ? PartyOf(text.Target, finding.Target)
             : hasSource ? PartyOf(text.Source, finding.Source)
                         : IdOf("You");
  // In a pattern with only {source}, that is the one who died, so it is taken as the killer only
  // beside a {target}.
  TId killer = hasTarget && hasSource ? PartyOf(text.Source, finding.Source) : kNobody;
  // KillerOf may change dead from "thug" to "big thug", so it has to run before the death is
  // recorded and counted below.
  if (killer == kNobody && dead != kNobody) killer = KillerOf(dead);
  partDeaths_.push_back(TDeathFigures{number, PartyFor(dead), PartyFor(killer)});
  ++deaths_;
  if (dead != kNobody) {
    ++part_[dead].Deaths;
    ++total_[dead].Deaths;
    // This makes an entry even for a monster no blow was counted on, so it still appears among the
    // part's monsters.
    if (!IsPlayer(dead)) ++partMonsters_[dead].Deaths;
  }
  if (killer != kNobody) {
    ++part_[killer].KillingBlows;
    ++total_[killer].KillingBlows;
    ++killers_[killer];
  }
}

std::vector<THealFigures> TCombatAnalysis::HealsOf(
    const TOrdered<THealKey, THeal, THealHash>& heals) const {
  std::vector<THealFigures> out;
  out.reserve(heals.Items.size());
  for (const auto& [key, heal] : heals.Items) {
    out.push_back(THealFigures{PartyFor(key.Healer), PartyFor(key.Target), abilities_[key.Spell],
                               heal.Casts, heal.Healing});
  }
  // Equal healing keeps the order in which the heals were first seen.
  StableSort(out,
             [](const THealFigures& a, const THealFigures& b) { return a.Healing > b.Healing; });
  return out;
}

TPartAnalysis TCombatAnalysis::EndPart() {
  TPartAnalysis part;
  // Only Event fills part_, so a player who did nothing but deal or take damage is not listed
  // here.
  for (const auto& [id, counts] : part_.Items) {
    if (IsPlayer(id)) part.Players.emplace_back(names_[id].Text, counts);
  }
  part.Heals = HealsOf(partHeals_);
  part.Deaths = std::move(partDeaths_);
  part.Monsters.reserve(partMonsters_.Items.size());
  for (const auto& [id, m] : partMonsters_.Items) {
    part.Monsters.push_back(TMonsterFigures{names_[id].Text, names_[id].Kind, m.DamageTaken,
                                            m.DamageDealt, m.TimesStruck, m.Deaths});
  }
  StableSort(part.Monsters, [](const TMonsterFigures& a, const TMonsterFigures& b) {
    return a.DamageTaken > b.DamageTaken;
  });
  // A moved-from vector has no promised contents, hence the clear of partDeaths_ too.
  // lastAttacker_ is kept, so a blow in one part can still name the killer in the next.
  part_.Clear();
  partHeals_.Clear();
  partDeaths_.clear();
  partMonsters_.Clear();
  return part;
}

TPlayerBreakdown TCombatAnalysis::Breakdown(std::string_view player) const {
  TPlayerBreakdown out;
  // Find cannot search an empty table. It is used instead of IdOf so that asking about an unknown
  // player adds no name and gives an empty breakdown.
  if (player.empty() || places_.empty()) return out;
  std::size_t at = 0;
  const TId id = Find(player, FoldedHash(player), at);
  if (id == kNobody) return out;
  for (const auto& [key, a] : playerAbilities_.Items) {
    // Key puts the player in the upper 32 bits and the ability or other party in the lower: player
    // 3 with ability 5 is (3 << 32) | 5, and the cast to TId gives back the 5.
    if (key >> 32 != id) continue;
    out.Abilities.push_back(TAbilityFigures{abilities_[static_cast<TId>(key)], a.Uses, a.Hits,
                                            a.Crits, a.Misses, a.Damage, a.Best});
  }
  auto shares = [&](const TOrdered<std::uint64_t, TShare>& from, std::vector<TShareFigures>& to) {
    for (const auto& [key, share] : from.Items) {
      if (key >> 32 != id) continue;
      to.push_back(TShareFigures{PartyFor(static_cast<TId>(key)), share.Times, share.Damage});
    }
    std::stable_sort(to.begin(), to.end(), [](const TShareFigures& a, const TShareFigures& b) {
      return a.Damage > b.Damage;
    });
  };
  shares(targets_, out.Targets);
  shares(takenFrom_, out.TakenFrom);
  std::stable_sort(
      out.Abilities.begin(), out.Abilities.end(),
      [](const TAbilityFigures& a, const TAbilityFigures& b) { return a.Damage > b.Damage; });
  return out;
}

std::vector<std::pair<std::string, TCombatCounts>> TCombatAnalysis::Players() const {
  std::vector<std::pair<std::string, TCombatCounts>> out;
  for (const auto& [id, counts] : total_.Items) {
    if (IsPlayer(id)) out.emplace_back(names_[id].Text, counts);
  }
  return out;
}

std::vector<THealFigures> TCombatAnalysis::Heals() const { return HealsOf(heals_); }

std::vector<TKillerFigures> TCombatAnalysis::Killers() const {
  std::vector<TKillerFigures> out;
  // Killers of any kind are listed, monsters included; deaths without a known killer are not in
  // killers_, so these can add up to less than Deaths().
  for (const auto& [id, kills] : killers_.Items) out.push_back(TKillerFigures{PartyFor(id), kills});
  std::stable_sort(out.begin(), out.end(), [](const TKillerFigures& a, const TKillerFigures& b) {
    return a.KillingBlows > b.KillingBlows;
  });
  return out;
}

}  // namespace tavrix
