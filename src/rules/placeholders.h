// What stands in a capture line where its rule's pattern has a placeholder. Matching never looks
// at it; the combat analysis does, to name the monsters the roster does not list, the spells and
// the weapons' words.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tavrix {

// The text of the placeholders the analysis reads, each empty when the pattern has none or the
// line does not follow the pattern. The pattern's literal pieces are looked for in order, each
// after the one before; a placeholder is what stands between two of them (or after the last).
struct TPlaceholderText {
  std::string_view Source, Target, Spell, Verb;
};

TPlaceholderText ReadPlaceholders(std::string_view pattern, std::string_view line);

// The same texts as where they stand in the line, so that they can be read once, by whoever
// examines the line, and carried with what was found in it. Read is false when they were not
// read (or the line is too long to say where in it they stand).
struct TPlaceholderSpans {
  struct TSpan {
    std::uint32_t At = 0, Size = 0;
  };
  TSpan Source, Target, Spell, Verb;
  bool Read = false;
};
TPlaceholderSpans PlaceholderSpans(std::string_view pattern, std::string_view line);
// The texts of the spans in their line, or when they were not read, of the pattern in it.
TPlaceholderText PlaceholderTexts(const TPlaceholderSpans& spans, std::string_view pattern,
                                  std::string_view line);

// What a blow or a spell of the line is called in a player's breakdown: its {spell}, else its
// {verb}, else the first words of the pattern ("slash" of "{source} slash {target} for {n}
// damage!", "Lightning strikes" of "Lightning strikes {target} for {n} damage!").
std::string AbilityOf(std::string_view pattern, const TPlaceholderText& text);

// A combatant's name as a line writes it, as the analysis keeps it: blanks and the punctuation
// that ends a sentence taken off, and a leading "The", "A" or "An"; "you", "yourself" and "your"
// are "You", the capturing player.
std::string_view CombatantName(std::string_view text);

}  // namespace tavrix
