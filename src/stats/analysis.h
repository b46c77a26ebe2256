// The combat analysis: beyond the damage summary, who healed whom, who died and who landed the
// killing blow, what each player's blows and spells did and to whom, and who hurt each player. It
// is fed the lines the ledger counts, after the ledger, and the heal and death lines, in order;
// the session report asks it for what each part of the capture (a fight, the time between fights)
// added, and for the whole capture at the end.
//
// Names: a party the ledger credited is named as the ledger names it, so that a player's
// breakdowns add up to the ledger's figures; any other party as its line writes it where the
// rule's pattern has {source} or {target} (see CombatantName), else as the roster found it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "rules/classes.h"
#include "rules/classifier.h"
#include "rules/roster.h"
#include "stats/ledger.h"

namespace tavrix {

// What a combatant's heals, deaths and killing blows came to in a part of the capture.
struct TCombatCounts {
  std::int64_t HealingDone = 0, HealingReceived = 0;
  std::uint64_t HealsCast = 0, HealsReceived = 0;
  std::uint64_t KillingBlows = 0, Deaths = 0;
};
TCombatCounts& operator+=(TCombatCounts& into, const TCombatCounts& more);
bool NoCounts(const TCombatCounts& counts);

// A party of the analysis: a name, or none when the line names nobody there.
struct TParty {
  std::optional<std::string> Name;
  TKind Kind = TKind::Neither;
};

// The heals of one healer on one target with one spell.
struct THealFigures {
  TParty Healer, Target;
  std::string Spell;
  std::uint64_t Casts = 0;
  std::int64_t Healing = 0;
};

struct TDeathFigures {
  std::uint64_t Line = 0;  // the death line's, in the capture
  TParty Dead;
  TParty Killer;  // named in the line, else the last to damage the one who died; may be none
};

struct TKillerFigures {
  TParty Killer;
  std::uint64_t KillingBlows = 0;
};

// A combatant a fight was against: whoever is no player and struck, was struck or died.
struct TMonsterFigures {
  std::string Name;
  TKind Kind = TKind::Neither;
  std::int64_t DamageTaken = 0, DamageDealt = 0;  // dealt: to players
  std::uint64_t TimesStruck = 0, Deaths = 0;
};

// One blow or spell of a player's (see AbilityOf): what its lines did.
struct TAbilityFigures {
  std::string Name;
  std::uint64_t Uses = 0, Hits = 0, Crits = 0, Misses = 0;
  std::int64_t Damage = 0, Best = 0;
};

// What a player dealt to one target, or took from one source: the lines and their damage.
struct TShareFigures {
  TParty Other;
  std::uint64_t Times = 0;
  std::int64_t Damage = 0;
};

// A player's breakdowns over the whole capture: its abilities (their damage adds up to its total
// damage), its targets (the same) and the sources of the damage it took (they add up to its
// damage taken); each the most damage first.
struct TPlayerBreakdown {
  std::vector<TAbilityFigures> Abilities;
  std::vector<TShareFigures> Targets, TakenFrom;
};

// What the lines of one part of the capture added.
struct TPartAnalysis {
  std::vector<std::pair<std::string, TCombatCounts>> Players;  // by name, in the order first seen
  std::vector<THealFigures> Heals;
  std::vector<TDeathFigures> Deaths;
  std::vector<TMonsterFigures> Monsters;  // the most damage taken first
};

// Sorts items stably by before: a part's few in place, without the buffer std::stable_sort
// takes for them.
template <typename T, typename Before>
void StableSort(std::vector<T>& items, Before before) {
  if (items.size() > 32) {
    std::stable_sort(items.begin(), items.end(), before);
    return;
  }
  for (std::size_t i = 1; i < items.size(); ++i) {
    if (!before(items[i], items[i - 1])) continue;
    T moving = std::move(items[i]);
    std::size_t j = i;
    for (; j > 0 && before(moving, items[j - 1]); --j) items[j] = std::move(items[j - 1]);
    items[j] = std::move(moving);
  }
}

class TCombatAnalysis {
 public:
  explicit TCombatAnalysis(const TRoster& roster) : roster_(roster) {}
  TCombatAnalysis(const TCombatAnalysis&) = delete;
  TCombatAnalysis& operator=(const TCombatAnalysis&) = delete;

  // A line of a rule that counts damage, once the ledger has counted it (tally, of table); not
  // counted: a line an excerpt leaves out, which only says who struck whom last.
  void Damage(std::string_view line, std::size_t rule, std::string_view pattern,
              const TFinding& finding, TDamageKind kind, const TDamageLedger::TTally& tally,
              const player_var& table, bool counted);
  // A line of a heal or death rule, numbered in the capture.
  void Event(std::uint64_t number, std::string_view line, std::string_view pattern,
             const TFinding& finding, TEventKind kind);

  // What the lines since the last part ended added; the next part starts empty.
  TPartAnalysis EndPart();

  // Of the whole capture: the players' counts (those the ledger lists as players, and "You"), by
  // name, in the order first seen.
  std::vector<std::pair<std::string, TCombatCounts>> Players() const;
  // A player's breakdowns, by its name as the ledger has it.
  TPlayerBreakdown Breakdown(std::string_view player) const;
  std::vector<THealFigures> Heals() const;      // the most healing first
  std::vector<TKillerFigures> Killers() const;  // the most killing blows first
  std::uint64_t Deaths() const { return deaths_; }

 private:
  using TId = std::uint32_t;  // a name's number in the analysis
  static constexpr TId kNobody = ~TId{0};
  struct TName {
    std::string Text;
    TKind Kind;
  };
  // The number of a name (as a line writes it), given one the first time it is seen.
  TId IdOf(std::string_view name);
  TId IdOf(std::string_view name, TKind kind);
  // The number of a name seen before, found by the hash of its letters upper-cased (FoldedHash);
  // kNobody for a new one, whose place in places_ is then at.
  TId Find(std::string_view name, std::uint64_t hash, std::size_t& at) const;
  static std::uint64_t FoldedHash(std::string_view name);
  void Grow();
  // A party of a heal or death line: its text where the pattern has the placeholder, else the
  // roster's name.
  TId PartyOf(std::string_view text, TNameId found);
  TParty PartyFor(TId id) const;
  bool IsPlayer(TId id) const;
  void Taken(TId player, TId source, std::int64_t damage);
  void Struck(TId victim, TId attacker, std::int64_t damage, bool landed);
  void Damaged(TId victim, TId attacker);
  // The last to damage the one who died; dead becomes the one struck it was found as.
  TId KillerOf(TId& dead);
  TId InternAbility(std::string_view name);
  // The number of the name of a slot of the ledger's table.
  TId SlotId(int slot, const player_var& table);
  static std::uint64_t Key(TId a, TId b) { return (std::uint64_t{a} << 32) | b; }
  static std::uint64_t Key(TId a, TId b, TId c) {
    return (std::uint64_t{a} << 42) ^ (std::uint64_t{b} << 21) ^ c;
  }
  struct THealKey {
    TId Healer, Target, Spell;
    bool operator==(const THealKey&) const = default;
  };
  struct THealHash {
    std::size_t operator()(const THealKey& k) const { return Key(k.Healer, k.Target, k.Spell); }
  };
  struct THeal {
    std::uint64_t Casts = 0;
    std::int64_t Healing = 0;
  };
  struct TShare {
    std::uint64_t Times = 0;
    std::int64_t Damage = 0;
  };
  struct TAbility {
    std::uint64_t Uses = 0, Hits = 0, Crits = 0, Misses = 0;
    std::int64_t Damage = 0, Best = 0;
  };
  struct TMonster {
    std::int64_t DamageTaken = 0, DamageDealt = 0;
    std::uint64_t TimesStruck = 0, Deaths = 0;
  };
  // The figures of a map, in the order their keys were first seen.
  template <typename K, typename V, typename H = std::hash<K>>
  struct TOrdered {
    std::unordered_map<K, std::size_t, H> Index;
    std::vector<std::pair<K, V>> Items;
    V& operator[](const K& key) {
      auto [at, added] = Index.try_emplace(key, Items.size());
      if (added) Items.emplace_back(key, V{});
      return Items[at->second].second;
    }
    void Clear() {
      Index.clear();
      Items.clear();
    }
  };
  // The same by a name's number, found by the number itself: a part's figures are cleared for
  // the next without giving back their room.
  template <typename V>
  struct TById {
    std::vector<std::size_t> At;  // by number: 1 + its place in Items, 0 for none
    std::vector<std::pair<TId, V>> Items;
    V& operator[](TId id) {
      if (At.size() <= id) At.resize(std::max<std::size_t>(id + 1, 2 * At.size()), 0);
      if (At[id] == 0) {
        Items.emplace_back(id, V{});
        At[id] = Items.size();
      }
      return Items[At[id] - 1].second;
    }
    void Clear() {
      for (const auto& item : Items) At[item.first] = 0;
      Items.clear();
    }
  };
  std::vector<THealFigures> HealsOf(const TOrdered<THealKey, THeal, THealHash>& heals) const;

  const TRoster& roster_;
  std::vector<TName> names_;
  // The names' numbers, told apart by their letters upper-cased: open addressing over a power of
  // two places, each with its name's hash. A capture of many monsters names tens of thousands.
  struct TPlace {
    std::uint64_t Hash = 0;
    TId Id = kNobody;
  };
  std::vector<TPlace> places_;
  std::string folded_;  // scratch of InternAbility
  std::vector<std::string> abilities_;
  // The abilities' names, told apart as written; by pattern, what it names its blows.
  std::unordered_map<std::string, TId> abilityIds_;
  struct TPattern {
    TId Ability = kNobody;  // of a pattern without {spell} or {verb}
    bool VerbInTarget = false;
  };
  std::vector<TPattern> patterns_;  // by rule
  std::vector<bool> shaped_;        // by rule: whether its pattern's shape is known
  std::vector<TId> slotIds_;        // by the ledger's slot: its name's number
  // By the one struck: the last to damage it, and when (counted in blows; 0 for never).
  struct TLastAttacker {
    TId Attacker = kNobody;
    std::uint64_t Blow = 0;
  };
  std::vector<TLastAttacker> lastAttacker_;
  std::uint64_t blows_ = 0;

  // The part under way.
  TById<TCombatCounts> part_;
  TOrdered<THealKey, THeal, THealHash> partHeals_;
  std::vector<TDeathFigures> partDeaths_;
  TById<TMonster> partMonsters_;
  // The whole capture.
  TById<TCombatCounts> total_;
  TOrdered<THealKey, THeal, THealHash> heals_;
  TOrdered<std::uint64_t, TAbility> playerAbilities_;    // by player and ability
  TOrdered<std::uint64_t, TShare> targets_, takenFrom_;  // by player and the other
  TById<std::uint64_t> killers_;
  std::uint64_t deaths_ = 0;
};

}  // namespace tavrix
