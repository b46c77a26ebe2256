// What a rule's class means to the colourizer and to the damage accounting. A class is a text of
// the rule file; what it stands for is worked out once per rule instead of by comparing texts for
// every line the rule matches.
#pragma once

#include <cstdint>
#include <string_view>

namespace tavrix {

// The colourizer's branch for a class.
enum class TLineKind : std::uint8_t {
  Miss,       // miss, spell_miss
  Hit,        // hit, spell_hit, special_hit_red, red, spell_hit_room
  Olive,      // combat, brown
  Blue,       // spell, special_hit_blue, spell_heal
  Silver,     // grey, special_hit_grey
  Yellow,     // yellow, special_hit_yellow
  Cyan,       // spell_resist
  White,      // white
  Green,      // action
  Movement,   // movement
  Unmatched,  // "???": no rule matched
  Other,      // any other class: plain silver
};

inline TLineKind LineKindOf(std::string_view cls) {
  using K = TLineKind;
  if (cls == "miss" || cls == "spell_miss") return K::Miss;
  if (cls == "hit" || cls == "spell_hit" || cls == "special_hit_red" || cls == "red" ||
      cls == "spell_hit_room") {
    return K::Hit;
  }
  if (cls == "combat" || cls == "brown") return K::Olive;
  if (cls == "spell" || cls == "special_hit_blue" || cls == "spell_heal") return K::Blue;
  if (cls == "grey" || cls == "special_hit_grey") return K::Silver;
  if (cls == "yellow" || cls == "special_hit_yellow") return K::Yellow;
  if (cls == "spell_resist") return K::Cyan;
  if (cls == "white") return K::White;
  if (cls == "action") return K::Green;
  if (cls == "movement") return K::Movement;
  if (cls == "???") return K::Unmatched;
  return K::Other;
}

// The accounting's branch for a class.
enum class TDamageKind : std::uint8_t {
  Hit,        // hit
  Miss,       // miss
  Spell,      // spell_hit
  RoomSpell,  // spell_hit_room
  Special,    // any class holding "special_hit"
  None,       // counts nothing
};

inline TDamageKind DamageKindOf(std::string_view cls) {
  using D = TDamageKind;
  if (cls == "hit") return D::Hit;
  if (cls == "miss") return D::Miss;
  if (cls == "spell_hit") return D::Spell;
  if (cls == "spell_hit_room") return D::RoomSpell;
  if (cls.find("special_hit") != std::string_view::npos) return D::Special;
  return D::None;
}

// Whether a line of the branch that names no attacker counts for the last attacker a combat line
// named before it: spells and special attacks do, as the classic accounting has it.
inline bool CreditsLastSource(TDamageKind kind) {
  return kind == TDamageKind::Spell || kind == TDamageKind::RoomSpell ||
         kind == TDamageKind::Special;
}

// What a line of the class tells the combat analysis, beside any damage: a heal ("spell_heal",
// "heal": {source} heals {target}, by the number before "damage") or a death ("death": {target}
// dies, else {source}, else the capturing player).
enum class TEventKind : std::uint8_t { None, Heal, Death };

inline TEventKind EventKindOf(std::string_view cls) {
  if (cls == "spell_heal" || cls == "heal") return TEventKind::Heal;
  if (cls == "death") return TEventKind::Death;
  return TEventKind::None;
}

// Which of the built-in recognitions of unmatched lines gave a line its form: the last of them
// that set the line. None: none did, and the line has the default form.
enum class TRecognition {
  None,
  Heading,        // a short line without punctuation: a room's name, a heading
  HeardMovement,  // " hear movement "
  Encumbrance,    // "Encumberance:"
  Wealth,         // "Wealth:"
  Status,         // "HP=", "MA=", "KAI=": a status line
  Inventory,      // "You are carrying"
  Keys,           // "You have", which ends an inventory listing
  Continuation,   // a wrapped line of an open listing
  Broadcast,      // "Broadcast from"
  Chat,           // "gossips:", "auctions:"
  GangChat,       // "gangpaths:"
  Telepath,       // "telepaths:"
  Notice,         // "You notice"
  AlsoHere,       // "Also here:"
  Exits,          // "Obvious exits"
  PartyRow,       // a rank line of the party display
  StatsRow,       // a line of the statistics screen
};

// The name of a recognition, as the program shows it.
inline std::string_view RecognitionName(TRecognition r) {
  constexpr std::string_view kNames[] = {
      "default",   "room name", "movement heard", "encumbrance", "wealth",    "status line",
      "inventory", "keys",      "listing",        "broadcast",   "chat",      "gang chat",
      "telepath",  "notice",    "also here",      "exits",       "party row", "statistics row"};
  return kNames[static_cast<int>(r)];
}

// Whether a line of the class goes to the accounting at all: its class holds "hit" or "miss".
inline bool CountsDamage(std::string_view cls) {
  return cls.find("hit") != std::string_view::npos || cls.find("miss") != std::string_view::npos;
}

}  // namespace tavrix
