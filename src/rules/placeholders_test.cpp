/*
 * Checks tables of patterns and lines against the placeholder texts, ability names and combatant
 * names expected of them. The first test takes the texts by three routes that must agree; the
 * second feeds the texts read from a line into AbilityOf and tries CombatantName by itself.
 */
#include "rules/placeholders.h"

#include <gtest/gtest.h>

#include <string>

namespace tavrix {
namespace {

// In the first case the source covers 0 to 13, " slashes " is 9 characters long, and so the target
// starts at 22. Texts are expected as they stand in the line, with article and punctuation: "you!"
// keeps its mark, since cleaning is left to CombatantName.
TEST(Placeholders, TextOfEachPlaceholder) {
  struct Case {
    const char* pattern;
    const char* line;
    const char* source;
    const char* target;
    const char* spell;
  } cases[] = {
      {"{source} slashes {target} for {n} damage!", "The thin thug slashes Korrin for 9 damage!",
       "The thin thug", "Korrin", ""},
      {"{source} casts {spell} on {target}, healing {n} damage!",
       "Mira casts minor healing on Korrin, healing 8 damage!", "Mira", "Korrin", "minor healing"},
      // The placeholder at the end runs to the line's end.
      {"{source} casts {spell} on {target}", "Borin casts minor healing on you!", "Borin", "you!",
       "minor healing"},
      {"Lightning strikes {target} for", "Lightning strikes cave rat for 5 damage!", "", "cave rat",
       ""},
      // Each piece is looked for after the one before it: a line that holds them out of order,
      // as matching allows, gives nothing.
      {"{source} hits {target} for", "for the orc, Bob hits", "", "", ""},
      {"{source} collapses", "The thug collapses with a groan.", "The thug", "", ""},
      {"", "anything", "", "", ""},
      {"{source", "Bob hits", "", "", ""},  // no closing brace
  };
  for (const Case& c : cases) {
    // Read at once; read where they stand, as the helpers carry them; and of spans never read.
    const TPlaceholderSpans spans = PlaceholderSpans(c.pattern, c.line);
    // This holds for the lines that do not follow their pattern too, as Read tells that the
    // reading was done, not that it found something.
    EXPECT_TRUE(spans.Read);
    // The default spans have Read false, which sends PlaceholderTexts back to the pattern.
    for (const TPlaceholderText& text :
         {ReadPlaceholders(c.pattern, c.line), PlaceholderTexts(spans, c.pattern, c.line),
          PlaceholderTexts(TPlaceholderSpans{}, c.pattern, c.line)}) {
      EXPECT_EQ(text.Source, c.source) << c.pattern << " / " << c.line;
      EXPECT_EQ(text.Target, c.target) << c.pattern << " / " << c.line;
      EXPECT_EQ(text.Spell, c.spell) << c.pattern << " / " << c.line;
    }
  }
}

// The abilities cover the order of choice: a {spell} with its article taken off, a {verb}, then
// the pattern's words. {missile} is not a placeholder that is read, so that case falls back to
// "shoots".
TEST(Placeholders, AbilitiesAndNames) {
  struct Ability {
    const char* pattern;
    const char* line;
    const char* ability;
  } abilities[] = {
      {"{source} slash {target} for {n} damage!", "You slash orc for 5 damage!", "slash"},
      {"{source} fires {spell} at {target} for {n} damage!",
       "Mira fires a magic missile at orc for 7 damage!", "magic missile"},
      {"{source} critically {verb} {target} for", "You critically cut orc for 9 damage!", "cut"},
      {"Lightning strikes {target} for {n} damage!", "Lightning strikes orc for 3 damage!",
       "Lightning strikes"},
      {"{target}'s life is drained for {n} damage!", "orc's life is drained for 4 damage!",
       "life is drained"},
      {"{source} shoots {missile} at {target}", "Bob shoots a bolt at orc", "shoots"},
  };
  for (const Ability& a : abilities) {
    EXPECT_EQ(AbilityOf(a.pattern, ReadPlaceholders(a.pattern, a.line)), a.ability) << a.pattern;
  }
  struct Name {
    const char* text;
    const char* name;
  } names[] = {
      {" The thin thug ", "thin thug"},
      {"you!", "You"},
      {"Yourself.", "You"},
      {"Your", "You"},
      {"an orc", "orc"},
      {"Korrin's", "Korrin"},
      {"A", "A"},
      {"the", "the"},
      {"", ""},
  };
  // The names include inputs that must survive the cleaning: a bare "A" or "the" is not taken for
  // an article, and an empty text stays empty.
  for (const Name& n : names) EXPECT_EQ(CombatantName(n.text), n.name) << n.text;
}

}  // namespace
}  // namespace tavrix
