// Makes up benchmark material: a capture of mixed game lines of any size, and rule folders of a
// given number of rules with a roster of players and monsters.
//
//   tavrix_gen capture MEGABYTES PATH [SEED]
//   tavrix_gen session MEGABYTES PATH [SEED]
//   tavrix_gen rules COUNT FOLDER [ROSTER]
//
// A session is a capture that starts with the system's login screen, its banner giving the time
// the session began ("AT 22:05 18-JUN-25", a day and a time of the seed's), as an index of many
// sessions dates them.
// Both are deterministic: the same arguments give the same bytes. The combat vocabulary of the
// capture is that of the 1,000-rule file, so a small rule file leaves more lines to the built-in
// recognitions and a large one classifies more of them; the rules past the first 1,000 are made of
// made-up words the capture never holds, so they change no line's class, only the work of finding
// it. ROSTER: a roster of that many distinct names instead of the usual 28: 10 names of the
// capture and made-up ones, which it never holds either.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

// WriteRules puts the first six of these names in a made-up roster, so reordering the table
// changes which players such a roster shares with the capture.
constexpr std::string_view kPlayers[] = {"Aldric", "Brennor", "Cassava", "Dunmore",
                                         "Elowen", "Fenwick", "Garrow",  "Hollis",
                                         "Isolde", "Jorund",  "Kestrel", "Lunara"};
// The first four names go into a made-up roster, as kMonsters[i - 6] for i from 6 to 9.
constexpr std::string_view kMonsters[] = {
    "cave orc",      "kobold thief", "giant rat",      "hill troll",
    "bone golem",    "marsh lizard", "goblin scout",   "dire wolf",
    "fire beetle",   "ghoul",        "stone gargoyle", "rock spider",
    "bandit archer", "swamp hag",    "carrion crow",   "iron sentinel"};
constexpr std::string_view kClasses[] = {"Warrior", "Ranger", "Priest",  "Mage",
                                         "Thief",   "Druid",  "Paladin", "Bard"};
// AdverbOf and VerbOf cut an index by the sizes of this table and the next, so adding a word to
// either changes rules and lines alike. Below kMaxSpecific only the first five verbs are reached,
// as 989 / 6 / 35 is 4; Combat picks from all 18.
constexpr std::string_view kVerbs[] = {"slash", "smash", "stab",  "bash",  "cleave", "pierce",
                                       "whack", "chop",  "crush", "slice", "pummel", "gouge",
                                       "claw",  "bite",  "jab",   "lash",  "maul",   "thump"};
constexpr std::string_view kAdverbs[] = {
    "savagely", "wildly",  "deftly",   "clumsily", "fiercely",   "quickly",   "viciously",
    "calmly",   "boldly",  "swiftly",  "grimly",   "recklessly", "neatly",    "brutally",
    "lazily",   "nimbly",  "sharply",  "heavily",  "lightly",    "madly",     "coldly",
    "cleverly", "bluntly", "sneakily", "proudly",  "angrily",    "gleefully", "sadly",
    "stoutly",  "keenly",  "gently",   "warily",   "dutifully",  "briskly",   "oddly"};
constexpr std::string_view kSpells[] = {
    "frost bolt",   "fire dart",  "lightning arc", "acid spray", "stone fist",
    "shadow lance", "holy smite", "thorn volley",  "wind blade", "mind spike"};
constexpr std::string_view kMoods[] = {"snarling", "wounded",  "hulking", "frenzied",
                                       "sickly",   "enormous", "cunning", "battle-scarred"};
constexpr std::string_view kWeapons[] = {"a notched longsword", "a heavy warhammer",
                                         "an ashwood spear",    "a pair of daggers",
                                         "a spiked mace",       "a rusty hand axe"};
constexpr std::string_view kGestures[] = {"grin",  "bow",   "nod",  "shrug", "wave", "sigh",
                                          "frown", "smile", "wink", "laugh", "yawn", "cheer"};
constexpr std::string_view kDirections[] = {"north",     "south",     "east", "west",
                                            "northeast", "southwest", "up",   "down"};
constexpr std::string_view kRooms[] = {
    "Crumbling Watchtower", "Muddy Riverbank",   "Old Mill Road",  "Damp Cellar",
    "Hall of Banners",      "Narrow Mine Shaft", "Village Green",  "Collapsed Tunnel",
    "Temple Courtyard",     "Moonlit Glade",     "Smugglers Cove", "Lower Sewers"};
constexpr std::string_view kDescriptions[] = {
    "    The walls here are slick with moss, and water drips steadily from cracks",
    "in the old stonework overhead. A faint draught carries the smell of smoke from",
    "somewhere further along the passage, where a dim orange glow flickers.",
    "    Wide flagstones, worn smooth by countless boots, lead towards a broad arch",
    "carved with the faded crests of forgotten houses. Tattered banners hang limp",
    "from iron poles, and the wind moans softly through the broken shutters.",
    "    Reeds crowd the edge of the slow brown river, and the mud underfoot sucks at",
    "every step. Somewhere out on the water a heron calls once and falls silent."};
constexpr std::string_view kItems[] = {
    "a rusty dagger", "3 copper farthings", "a wooden shield", "a torch",
    "a coil of rope", "12 silver nobles",   "a bone amulet",   "a leather cap",
    "a flask of oil", "a cracked lantern",  "some dried meat", "a small key"};
constexpr std::string_view kChatter[] = {
    "anyone selling a rope of climbing? paying well, meet me at the north gate",
    "need a healer at the old mill, bring potions",
    "lol that troll just ate my backpack",
    "selling chainmail leggings, tell me offers",
    "who wants to group for the sewers tonight",
    "thanks for the resurrect earlier",
    "is the ferry running again after the patch?",
    "brb dinner"};

// A small generator whose sequence does not depend on the standard library.
class TRandom {
 public:
  // An xorshift state of zero would stay zero for good, so 1 is added: seed 0 starts at 1. The odd
  // multiplier spreads neighbouring seeds over the 64 bits.
  explicit TRandom(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
  // Each call advances the state, so a draw added, removed or moved anywhere changes everything
  // made after it for the same seed.
  std::uint64_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return state_;
  }
  // Gives 0 to n - 1. n must not be zero, as it is the divisor.
  std::size_t Below(std::size_t n) { return static_cast<std::size_t>(Next() % n); }
  // Both ends are included: Between(3, 8) is 3 + Below(6), so 3 to 8. hi must not be less than lo,
  // or the difference turns into a huge unsigned bound.
  int Between(int lo, int hi) { return lo + static_cast<int>(Below(hi - lo + 1)); }
  // N is deduced from the array, so a table can grow without a change here. The view returned
  // points into the table's own text.
  template <typename T, std::size_t N>
  std::string_view Pick(const T (&items)[N]) {
    return items[Below(N)];
  }

 private:
  std::uint64_t state_;
};

// The length of kBase. WriteRules takes this many rules off the count it is asked for before it
// makes specific ones.
constexpr std::size_t kBaseRules = 11;
// The number of sentence shapes. It must agree with the cases of the switches in SpecificRule and
// SpecificLine, since k % kTemplates picks the shape and k / kTemplates the words.
constexpr std::size_t kTemplates = 6;
// Indexes below this use the capture's own words: 990 / 6 gives 165 pairs of adverb and verb, well
// within the 35 * 18 = 630 there are, so no pair comes twice.
constexpr std::size_t kMaxSpecific = 990;
// Keeps the made-up verbs from repeating: the last index gives 9,998,998 / 6 / 400 = 4166, and
// three syllables of 20 make 8000 combinations.
constexpr std::size_t kMostRules = 10000000;

// A made-up word, the k-th of those of so many syllables: syllables no word of the capture holds
// together, so that no line holds it.
std::string MadeUp(std::size_t k, std::size_t syllables) {
  static constexpr std::string_view kSyllables[] = {
      "zor", "qua", "vex", "kyr", "thu", "jex",  "ulm", "zyg", "wob", "quy",
      "xan", "yth", "pux", "kvo", "zef", "gryx", "vuq", "oxt", "ziv", "qel"};
  std::string word;
  // Reads k as a number in base 20, lowest digit first: k = 21 with two syllables gives "quaqua",
  // k = 1 gives "quazor". A k of 20 to the power of syllables or more starts over, as its higher
  // digits are dropped.
  for (std::size_t i = 0; i < syllables; ++i) {
    word += kSyllables[k % std::size(kSyllables)];
    k /= std::size(kSyllables);
  }
  return word;
}

// Six neighbouring indexes share an adverb, one for each shape: k = 12 to 17 all give "deftly".
std::string_view AdverbOf(std::size_t k) {
  return kAdverbs[(k / kTemplates) % std::size(kAdverbs)];
}
// The verb moves on once all 35 adverbs have been used, every 210 indexes: k = 209 still gives
// "slash", k = 210 gives "smash" with the first adverb again.
std::string_view VerbOf(std::size_t k) {
  return kVerbs[(k / kTemplates / std::size(kAdverbs)) % std::size(kVerbs)];
}

// The form after a third person: "slash" gives "slashes", "stab" gives "stabs".
std::string Third(std::string_view verb) {
  // The verb must not be empty, as back() needs a character. Made-up verbs come through here too,
  // so an ending in x, as in "vex", takes "es".
  const char last = verb.back();
  return std::string(verb) + (last == 's' || last == 'h' || last == 'x' ? "es" : "s");
}

std::string MonsterTarget(TRandom& r) {
  return "the " + std::string(r.Pick(kMoods)) + " " + std::string(r.Pick(kMonsters));
}

// The k-th rule, its class in front of the equals sign. It has to keep the words and shape
// SpecificLine gives the same k, or the capture's lines stop matching their rules: k = 0 is
// "hit={source} savagely slashes {target} for {n} damage!".
std::string SpecificRule(std::size_t k) {
  std::string adv(AdverbOf(k));
  std::string verb(VerbOf(k));
  if (k >= kMaxSpecific) {
    // 400 made-up adverbs, each with made-up verbs, in the same six shapes.
    const std::size_t j = k - kMaxSpecific;
    // The adverb changes every six rules and the verb every 2400: j = 0 gives "zorzorly" and
    // "zorzorzor", j = 6 "quazorly" with the same verb, and j = 2400 "zorzorly" with "quazorzor".
    // Two syllables of 20 give exactly the 400 adverbs.
    adv = MadeUp(j / kTemplates % 400, 2) + "ly";
    verb = MadeUp(j / kTemplates / 400, 3);
  }
  const std::string verbs = Third(verb);
  switch (k % kTemplates) {
    case 0:
      return "hit={source} " + adv + " " + verbs + " {target} for {n} damage!";
    case 1:
      return "miss={source} " + adv + " " + verbs + " at {target}, but misses!";
    case 2:
      return "special_hit_blue={source} " + adv + " channels a " + verb +
             " into {target} for {n} damage!";
    case 3:
      return "action={source} " + verbs + " the air " + adv + ".";
    case 4:
      return "miss={target} " + adv + " sidesteps the " + verb + " of {source}!";
    default:
      return "spell={source} chants " + adv + " over the " + verb + " totem.";
  }
}

// A line for the k-th rule to match, with names and a number in the places of its braces. k must
// be below kMaxSpecific, because the made-up words of SpecificRule are not made here.
std::string SpecificLine(std::size_t k, TRandom& r) {
  const std::string adv(AdverbOf(k));
  const std::string verb(VerbOf(k));
  const std::string verbs = Third(verb);
  const std::string player(r.Pick(kPlayers));
  // Drawn for every shape, though only two of them show it. Moving it into those cases would
  // change the rest of the capture for every seed.
  const std::string n = std::to_string(r.Between(1, 60));
  switch (k % kTemplates) {
    case 0:
      return player + " " + adv + " " + verbs + " " + MonsterTarget(r) + " for " + n + " damage!";
    case 1:
      return player + " " + adv + " " + verbs + " at " + MonsterTarget(r) + ", but misses!";
    case 2:
      return player + " " + adv + " channels a " + verb + " into " + MonsterTarget(r) + " for " +
             n + " damage!";
    case 3:
      return player + " " + verbs + " the air " + adv + ".";
    case 4:
      return "The " + std::string(r.Pick(kMonsters)) + " " + adv + " sidesteps the " + verb +
             " of " + player + "!";
    default:
      return player + " chants " + adv + " over the " + verb + " totem.";
  }
}

// The generic rules every rule file ends with; the specific ones in front of them win.
constexpr std::string_view kBase[kBaseRules] = {
    "hit={source} critically {verb} {target} for {n} damage!",
    "spell_hit={source} casts {spell} on {target} for {n} damage!",
    "spell_hit_room={source} over the room for {n} damage!",
    "special_hit_red={source} unleashes {move} at {target} for {n} damage!",
    "hit={source} for {n} damage!",
    "miss={source} at {target}, but misses",
    "miss={source} at you, but you dodge",
    "spell_heal={source} casts mend wounds on {target}.",
    "death={source} collapses with a gurgle.",
    "movement={source} walks into the room from the {dir}.",
    "yellow=You gain {n} experience.",
};

void WriteRules(std::size_t count, const std::string& folder, std::size_t roster) {
  // The folder must exist already, as opening a stream creates only the file. A data.txt in it is
  // overwritten. Binary mode keeps the CR LF written below as it is on every platform.
  const std::string path = folder + "/data.txt";
  std::ofstream out(path, std::ios::binary);
  if (!out) {
    std::fprintf(stderr, "tavrix_gen: cannot create %s\n", path.c_str());
    std::exit(1);
  }
  auto line = [&out](std::string_view text) {
    out << text;
    out << "\r\n";
  };
  line("** benchmark rules: " + std::to_string(count) + " rules");
  // The count includes the generic rules: 1000 gives 989 specific ones and 11 generic. The test
  // keeps the unsigned subtraction from wrapping when the count is small.
  const std::size_t specific = count > kBaseRules ? count - kBaseRules : 0;
  for (std::size_t k = 0; k < specific; ++k) line(SpecificRule(k));
  // A count below 11 writes only the first so many generic rules and no specific one.
  for (std::size_t i = 0; i < kBaseRules && i < count; ++i) line(kBase[i]);
  line("");
  line("** roster");
  // No size was asked for, so the roster is all 12 players and 16 monsters, the very names the
  // capture uses.
  if (roster == 0) {
    for (std::string_view p : kPlayers) line("player=" + std::string(p));
    for (std::string_view m : kMonsters) line("monster=" + std::string(m));
    return;
  }
  // Six players and four monsters of the capture, then made-up names: four syllables of a
  // consonant and a vowel and a closing consonant, the syllables of the k-th name those of a
  // number that k is mixed into, so that neighbouring names share few letters.
  constexpr std::string_view kConsonants = "bdfghjklmnprstvwxz";  // 18
  constexpr std::string_view kVowels = "aeiouy";                  // 6
  // There are 108 syllables, so four of them make 136,048,896 names. That is more than the largest
  // roster main accepts, which keeps the made-up names distinct.
  constexpr std::size_t kSyllables = 18 * 6,
                        kNames = kSyllables * kSyllables * kSyllables * kSyllables;
  // A roster under ten stops within the capture's names: 8 gives six players and two monsters.
  for (std::size_t i = 0; i < roster; ++i) {
    if (i < 6) {
      line("player=" + std::string(kPlayers[i]));
    } else if (i < 10) {
      line("monster=" + std::string(kMonsters[i - 6]));
    } else {
      // With no common factor, multiplying and adding modulo kNames only reorders the numbers, so
      // two different i never share a k. The product of the largest roster, about 4.8 * 10^12,
      // fits in 64 bits.
      std::size_t k = ((i - 10) * 48271 + 12345) % kNames;  // 48271 and kNames share no factor
      std::string name;
      // Each round uses the lowest base-108 digit of k and then drops it. For i = 10, k is 12345
      // and its digits are 33, 6, 1 and 0, which give "jo", "da", "be" and "ba".
      for (int s = 0; s < 4; ++s, k /= kSyllables) {
        // The digit divided by 6 picks one of 18 consonants, and its remainder one of 6 vowels.
        // The next line can take k % 6 directly because 108 is a multiple of 6.
        name += kConsonants[k % kSyllables / 6];
        name += kVowels[k % 6];
      }
      // The closing consonant follows i and not k: i = 10 adds "p", making "jodabebap".
      name += kConsonants[i % kConsonants.size()];
      // Works on ASCII and relies on the first letter being a lower-case one, which the consonant
      // table ensures.
      name[0] = static_cast<char>(name[0] - 'a' + 'A');
      // From the eleventh name on, every third is a monster and the others are players; i = 10
      // writes "player=Jodabebap".
      line((i % 3 == 0 ? "monster=" : "player=") + name);
    }
  }
}

// Appends the lines of one scene of the game to out, each ended by CR LF.
class TCapture {
 public:
  explicit TCapture(std::uint64_t seed) : r_(seed) {}

  void Scene(std::string& out) {
    // One roll from 0 to 99 is held against rising bounds, so a scene's share is the gap to the
    // bound before it: 40 in 100 are fights, 18 rooms, 12 chat, 10 moves, 8 status, 5 inventory, 4
    // party and 3 statistics. The bounds must stay in rising order.
    const std::size_t roll = r_.Below(100);
    if (roll < 40) {
      Combat(out);
    } else if (roll < 58) {
      Room(out);
    } else if (roll < 70) {
      Chat(out);
    } else if (roll < 80) {
      Moves(out);
    } else if (roll < 88) {
      Status(out);
    } else if (roll < 93) {
      Inventory(out);
    } else if (roll < 97) {
      Party(out);
    } else {
      Statistics(out);
    }
  }

 private:
  void Line(std::string& out, std::string_view text) {
    out += text;
    out += "\r\n";
  }
  std::string Prompt() {
    return "[HP=" + std::to_string(r_.Between(20, 211)) +
           "/MA=" + std::to_string(r_.Between(0, 60)) + "]:";
  }
  std::string Player() { return std::string(r_.Pick(kPlayers)); }
  std::string Monster() { return std::string(r_.Pick(kMonsters)); }
  std::string Number(int lo, int hi) { return std::to_string(r_.Between(lo, hi)); }

  // A fight as the game marks it, so that the session report has fights to count.
  void Combat(std::string& out) {
    Line(out, "*Combat Engaged*");
    const int rounds = r_.Between(3, 8);
    for (int i = 0; i < rounds; ++i) {
      // Three of the twelve kinds share the first case, so a quarter of the rounds, on average,
      // are lines of the specific rules.
      const std::size_t kind = r_.Below(12);
      // The words are drawn before the kind is looked at, so these draws happen even in the cases
      // that use none of them.
      const std::string p = Player(), n = Number(1, 45);
      const std::string m = std::string(r_.Pick(kMoods)) + " " + Monster();
      const std::string verb(r_.Pick(kVerbs));
      const std::string verbs = Third(verb);
      const std::string with = " with " + std::string(r_.Pick(kWeapons));
      switch (kind) {
        case 0:
        case 1:
        case 2:
          // Any of the 990 specific rules may be meant. A rule file of 100 rules holds only the
          // first 89 of them, so most of these lines find no rule of their own there.
          Line(out, SpecificLine(r_.Below(kMaxSpecific), r_));
          break;
        case 3:
          Line(out, p + " " + verbs + " the " + m + with + " for " + n + " damage!");
          break;
        case 4:
          Line(out, "You " + verb + " the " + m + with + " for " + n + " damage!");
          break;
        case 5:
          Line(out, "The " + m + " " + verbs + " " + p + " for " + n + " damage!");
          break;
        case 6:
          // From here to the last case the lines carry the fixed words of generic rules in kBase,
          // such as "critically", "but misses" and "over the room for". Change the wording in both
          // places.
          Line(out,
               p + " critically " + verbs + " the " + m + " for " + Number(30, 90) + " damage!");
          break;
        case 7:
          Line(out, p + " swings" + with + " at the " + m + ", but misses");
          break;
        case 8:
          Line(out, "The " + m + " lunges at you, but you dodge the blow!");
          break;
        case 9:
          Line(out, p + " casts " + std::string(r_.Pick(kSpells)) + " on the " + m + " for " + n +
                        " damage!");
          break;
        case 10:
          Line(out, "The " + m + " spews acid over the room for " + n + " damage!");
          break;
        default:
          Line(out, p + " unleashes a whirlwind strike at the " + m + " for " + Number(20, 70) +
                        " damage!");
      }
      // About one round in six is followed by a prompt, so prompts also turn up in the middle of a
      // fight.
      if (r_.Below(6) == 0) Line(out, Prompt());
    }
    // Half of the fights end in a death, and the experience line comes only together with it.
    if (r_.Below(2) == 0) {
      Line(out, "The " + Monster() + " collapses with a gurgle.");
      Line(out, "You gain " + Number(10, 400) + " experience.");
    }
    // Every fight that is opened is closed here, as nothing returns earlier. Only the cut at the
    // end of WriteCapture can part the two marks.
    Line(out, "*Combat Off*");
  }

  void Room(std::string& out) {
    Line(out, r_.Pick(kRooms));
    const std::size_t first = r_.Below(std::size(kDescriptions) - 3);
    for (std::size_t i = first; i < first + 4; ++i) Line(out, kDescriptions[i]);
    if (r_.Below(2) == 0) {
      Line(out, "You notice " + std::string(r_.Pick(kItems)) + " and " +
                    std::string(r_.Pick(kItems)) + " here.");
    }
    // Two rooms in three have company. Each name is drawn on its own, so the same player can be
    // listed twice.
    if (r_.Below(3) != 0) {
      Line(out, "Also here: " + Player() + ", " + Player() + ", " + Player() + ", " + Monster() +
                    ", " + Monster() + ".");
    }
    Line(out, "Obvious exits: " + std::string(r_.Pick(kDirections)) + ", " +
                  std::string(r_.Pick(kDirections)) + ", " + std::string(r_.Pick(kDirections)));
    if (r_.Below(2) == 0) Line(out, Prompt());
  }

  void Chat(std::string& out) {
    const std::size_t kind = r_.Below(4);
    const std::string p = Player();
    const std::string text(r_.Pick(kChatter));
    if (kind == 0) {
      Line(out, p + " auctions: " + text);
    } else if (kind == 1) {
      Line(out, p + " telepaths: " + text);
    } else if (kind == 2) {
      Line(out, p + " gangpaths: " + text);
    } else {
      Line(out, p + " gossips: " + text);
    }
  }

  void Moves(std::string& out) {
    const std::size_t kind = r_.Below(6);
    const std::string p = Player();
    const std::string dir(r_.Pick(kDirections));
    if (kind == 0) {
      // This is the wording of the generic movement rule, down to the full stop.
      Line(out, p + " walks into the room from the " + dir + ".");
    } else if (kind == 1) {
      Line(out, p + " just left to the " + dir + ".");
    } else if (kind == 2) {
      Line(out, "A " + Monster() + " moves into the room from the " + dir + ".");
    } else if (kind == 3) {
      Line(out, "You hear movement to the " + dir + ".");
    } else if (kind == 4) {
      // The only kind that gives two lines: a healing in the words of the generic spell_heal rule,
      // then a gesture.
      Line(out, p + " casts mend wounds on " + Player() + ".");
      Line(out, p + " " + Third(r_.Pick(kGestures)) + " at " + Player() + " and says nothing.");
    } else {
      Line(out, "Broadcast from " + p + ": the arena opens at dusk, bring friends");
    }
  }

  void Status(std::string& out) {
    // The prompt and the command typed after it share one line, as do those of the inventory,
    // party and statistics scenes.
    Line(out, Prompt() + "rest");
    Line(out, "You settle down to rest, and your wounds begin to close slowly.");
  }

  void Inventory(std::string& out) {
    Line(out, Prompt() + "i");
    // The list is wrapped over two lines, hence the comma at the end of this one.
    Line(out, "You are carrying " + std::string(r_.Pick(kItems)) + ", " +
                  std::string(r_.Pick(kItems)) + ", " + std::string(r_.Pick(kItems)) + ",");
    Line(out,
         std::string(r_.Pick(kItems)) + " (Worn), " + std::string(r_.Pick(kItems)) + " (Wielded)");
    Line(out, "You have no keys.");
    Line(out, "Wealth: " + Number(0, 9000) + " copper farthings");
    Line(out, "Encumberance: " + Number(100, 2000) + "/2400 - Light [" + Number(1, 60) + "%]");
  }

  void Party(std::string& out) {
    Line(out, Prompt() + "par");
    Line(out, "The following people are in your travel party:");
    static constexpr std::string_view kRanks[] = {"Frontrank", "Midrank", "Backrank"};
    const int members = r_.Between(2, 5);
    for (int i = 0; i < members; ++i) {
      std::string name = Player();
      // Pads the name so that the classes line up. The longest player name has 7 letters, so 12
      // never cuts one off.
      name.resize(12, ' ');
      Line(out, "  " + name + "(" + std::string(r_.Pick(kClasses)) + ") " + Number(10, 100) +
                    "% Hp  M - " + std::string(r_.Pick(kRanks)));
    }
  }

  void Statistics(std::string& out) {
    Line(out, Prompt() + "st");
    // Widens a text to the column with spaces but never shortens it: a text already wider keeps
    // its own length, where a plain resize would cut it.
    auto pad = [](std::string text, std::size_t width) {
      text.resize(width < text.size() ? text.size() : width, ' ');
      return text;
    };
    Line(out, pad("Name: " + Player() + " Ironvale", 39) + "Lives/CP:      " + Number(1, 9) + "/" +
                  Number(0, 40));
    Line(out, pad("Race: Half-Elf    Exp: " + Number(1000, 9999999), 39) +
                  "Perception:     " + Number(10, 90));
    Line(out, pad("Class: " + std::string(r_.Pick(kClasses)) + "     Level: " + Number(1, 40), 39) +
                  "Stealth:        " + Number(0, 90));
    Line(out,
         pad("Hits:   " + Number(20, 300) + "/300   Armour Class:  " + Number(1, 40) + "/4", 39) +
             "Thievery:       " + Number(0, 90));
    Line(out, pad("Mana:    " + Number(0, 80) + "/80    Spellcasting: " + Number(0, 120), 39) +
                  "Traps:          " + Number(0, 90));
    // Nothing stands on the left here, so the pad is 39 spaces and the right column keeps its
    // place.
    Line(out, pad("", 39) + "Picklocks:      " + Number(0, 90));
    Line(out, pad("Strength:  " + Number(30, 99) + "     Agility: " + Number(30, 99), 39) +
                  "Tracking:       " + Number(0, 90));
    Line(out, pad("Intellect: " + Number(30, 99) + "     Health:  " + Number(30, 99), 39) +
                  "Martial Arts:   " + Number(0, 90));
    Line(out, pad("Willpower: " + Number(30, 99) + "     Charm:   " + Number(30, 99), 39) +
                  "MagicRes:       " + Number(0, 90));
  }

  // The one source of chance for all scenes. Each scene goes on from where the one before left it,
  // so the capture depends on the seed and on the order of the calls.
  TRandom r_;
};

// The login screen of a session: its banner's time a day of 2024 to 2026 and a time of the evening.
std::string LoginScreen(std::uint64_t seed) {
  static constexpr std::string_view kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                 "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  // A generator of its own, started from a changed seed. The login takes no draws from the scenes,
  // so a session has the same scenes in the same order as a capture of that seed.
  TRandom r(seed ^ 0x5E55104ull);
  char banner[96];
  // Days stop at 28 so that each is valid in every month. The text comes to 40 characters, well
  // within the buffer. The temporary string behind c_str() lives until the call is over.
  std::snprintf(banner, sizeof banner, "Realm of Legends BBS  AT %02d:%02d %02d-%s-%02d",
                r.Between(17, 23), r.Between(0, 59), r.Between(1, 28),
                std::string(r.Pick(kMonths)).c_str(), r.Between(24, 26));
  const std::string player(r.Pick(kPlayers));
  return std::string(banner) +
         "\r\n\r\nIf you already have a User-ID on this system, type it in and press ENTER.\r\n"
         "Otherwise type \"new\": " +
         player + "\r\nEnter your password: ********\r\nGreetings, " + player +
         ", glad to see you back again.\r\n";
}

void WriteCapture(double megabytes, const std::string& path, std::uint64_t seed,
                  bool session = false) {
  // Binary mode, so that the CR LF of the lines reaches the file unchanged and the sizes counted
  // below are those of the file.
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    std::fprintf(stderr, "tavrix_gen: cannot create %s\n", path.c_str());
    std::exit(1);
  }
  // Megabytes are of 1,048,576 bytes and may be fractions: 0.5 gives 524,288.
  const auto target = static_cast<std::uint64_t>(megabytes * 1024 * 1024);
  TCapture capture(seed);
  std::string chunk;
  std::uint64_t written = 0;
  if (session) {
    const std::string login = LoginScreen(seed);
    if (std::fwrite(login.data(), 1, login.size(), f) != login.size()) {
      std::fprintf(stderr, "tavrix_gen: write to %s failed\n", path.c_str());
      std::exit(1);
    }
    // The login counts towards the size asked for. If it alone reaches the target, no scene
    // follows it.
    written = login.size();
  }
  while (written < target) {
    // A chunk is filled with whole scenes until it holds at least 1 MiB, so it usually runs a
    // little past that, and only the last one is cut.
    chunk.clear();
    while (chunk.size() < (1u << 20)) capture.Scene(chunk);
    // The whole chunk, or what is still wanted when that is less.
    const std::size_t n =
        static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), target - written));
    // Cut at a line end so the capture ends with a whole line.
    std::size_t cut = n;
    if (n < chunk.size()) {
      // rfind accepts a CR LF that begins at n or before, so the cut can land on either side of n.
      // With n = 100, a line end at 90 cuts at 92, and one at 99 cuts at 101, a byte more than was
      // asked for.
      const std::size_t crlf = chunk.rfind("\r\n", n);
      cut = crlf == std::string::npos ? n : crlf + 2;
      if (cut == 0) cut = n;
    }
    if (std::fwrite(chunk.data(), 1, cut, f) != cut) {
      std::fprintf(stderr, "tavrix_gen: write to %s failed\n", path.c_str());
      std::exit(1);
    }
    written += cut;
    // The last line end came before the target, so written stays below it. Without this the loop
    // would go on and fill the few bytes left from a new chunk.
    if (cut < n) break;
  }
  // Closing writes out what is still buffered, so a full disk may show only here.
  if (std::fclose(f) != 0) {
    std::fprintf(stderr, "tavrix_gen: write to %s failed\n", path.c_str());
    std::exit(1);
  }
}

// Returns the exit status, so that main can print the usage and leave in one statement.
int Usage() {
  std::fputs(
      "usage: tavrix_gen capture MEGABYTES PATH [SEED]\n"
      "       tavrix_gen session MEGABYTES PATH [SEED]\n"
      "       tavrix_gen rules COUNT FOLDER [ROSTER]\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return Usage();
  const std::string what = argv[1];
  if (what == "capture" || what == "session") {
    const double mb = std::atof(argv[2]);
    // Without a seed the run uses 1, so leaving it out gives the same bytes as naming 1.
    const std::uint64_t seed = argc > 4 ? std::strtoull(argv[4], nullptr, 10) : 1;
    // atof gives 0 for text that is no number, so this turns that away along with sizes of zero
    // and below.
    if (mb <= 0) return Usage();
    WriteCapture(mb, argv[3], seed, what == "session");
    return 0;
  }
  if (what == "rules") {
    const long count = std::atol(argv[2]);
    const long roster = argc > 4 ? std::atol(argv[4]) : 0;
    // Checked while still signed, as a negative count would become a huge one in the cast below.
    // The upper bound is the one the made-up verbs need.
    if (count <= 0 || count > static_cast<long>(kMostRules)) return Usage();
    // Zero is allowed and stands for the usual 28 names. The upper bound stays below the
    // 136,048,896 names WriteRules can form.
    if (roster < 0 || roster > 100000000) return Usage();
    WriteRules(static_cast<std::size_t>(count), argv[3], static_cast<std::size_t>(roster));
    return 0;
  }
  return Usage();
}
