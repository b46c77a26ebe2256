/*
 * Lines a rule's pattern up with a capture line, cuts out the text standing at its placeholders,
 * and turns such text into names. ReadPlaceholders walks both strings from left to right;
 * PlaceholderSpans keeps its result as offsets, and PlaceholderTexts turns these back into views
 * of the same line. AbilityOf cleans a spell or verb with CombatantName and falls back on the
 * pattern's own words. The views point into the caller's strings, which must outlive them.
 */
#include "rules/placeholders.h"

#include <initializer_list>

namespace tavrix {

namespace {

bool Blank(char c) { return c == ' ' || c == '\t'; }
bool Ending(char c) { return c == '.' || c == '!' || c == '?' || c == ',' || c == ';' || c == ':'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && Blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && Blank(text.back())) text.remove_suffix(1);
  return text;
}

// Whether text is word, letters compared without case.
bool Is(std::string_view text, std::string_view word) {
  if (text.size() != word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Letters are folded in text alone ('Y' is 89, and 89 + 32 is 'y'), so word has to be given in
    // lower case.
    const char a = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] + 32) : text[i];
    if (a != word[i]) return false;
  }
  return true;
}

}  // namespace

// With "{source} hits {target} for" and "Bob hits the orc for 5", " hits " is found at 3, so the
// source is "Bob"; the piece then moves at to 9, and the target runs from 9 to 16, "the orc".
TPlaceholderText ReadPlaceholders(std::string_view pattern, std::string_view line) {
  TPlaceholderText text;
  std::size_t at = 0;  // in the line
  while (!pattern.empty()) {
    const std::size_t open = pattern.find('{');
    if (open != 0) {
      // A literal piece: found after what came before, or the line does not follow the pattern.
      const std::string_view piece = pattern.substr(0, open);
      const std::size_t found = line.find(piece, at);
      // A missing piece also drops what was read before it, so no half-read line comes back.
      if (found == std::string_view::npos) return {};
      at = found + piece.size();
      if (open == std::string_view::npos) break;
      pattern.remove_prefix(open);
      continue;
    }
    const std::size_t close = pattern.find('}');
    // An unclosed brace ends the reading, but what was read before it is kept.
    if (close == std::string_view::npos) break;
    const std::string_view name = pattern.substr(1, close - 1);
    pattern.remove_prefix(close + 1);
    // The placeholder's text ends where the next piece begins, or with the line.
    std::size_t end = line.size();
    // With another placeholder right behind it there is no piece to stop at: this one takes the
    // rest of the line and leaves the next one empty.
    if (!pattern.empty() && pattern.front() != '{') {
      const std::string_view next = pattern.substr(0, pattern.find('{'));
      end = line.find(next, at);
      if (end == std::string_view::npos) return {};
    }
    const std::string_view value = line.substr(at, end - at);
    // This stops in front of the next piece, which the following round finds right here and steps
    // over.
    at = end;
    if (name == "source") {
      text.Source = value;
    } else if (name == "target") {
      text.Target = value;
    } else if (name == "spell") {
      text.Spell = value;
    } else if (name == "verb") {
      text.Verb = value;
    }
  }
  return text;
}

TPlaceholderSpans PlaceholderSpans(std::string_view pattern, std::string_view line) {
  TPlaceholderSpans spans;
  // Offsets have 32 bits. Read stays false here, which makes PlaceholderTexts read the pattern
  // anew.
  if (line.size() > UINT32_MAX) return spans;
  const TPlaceholderText text = ReadPlaceholders(pattern, line);
  auto span = [line](std::string_view value) {
    // An empty text may be a default view that does not point into the line, so no offset can be
    // taken from it.
    if (value.empty()) return TPlaceholderSpans::TSpan{};
    return TPlaceholderSpans::TSpan{static_cast<std::uint32_t>(value.data() - line.data()),
                                    static_cast<std::uint32_t>(value.size())};
  };
  spans.Source = span(text.Source);
  spans.Target = span(text.Target);
  spans.Spell = span(text.Spell);
  spans.Verb = span(text.Verb);
  // Set even when the line does not follow the pattern: the empty spans are then the result.
  spans.Read = true;
  return spans;
}

TPlaceholderText PlaceholderTexts(const TPlaceholderSpans& spans, std::string_view pattern,
                                  std::string_view line) {
  if (!spans.Read) return ReadPlaceholders(pattern, line);
  // The line must be the one the spans were made from; substr throws when At lies past its end.
  auto text = [line](TPlaceholderSpans::TSpan span) { return line.substr(span.At, span.Size); };
  return TPlaceholderText{text(spans.Source), text(spans.Target), text(spans.Spell),
                          text(spans.Verb)};
}

std::string AbilityOf(std::string_view pattern, const TPlaceholderText& text) {
  // The spell goes before the verb; one that is empty once cleaned gives way to the next.
  for (const std::string_view named : {text.Spell, text.Verb}) {
    const std::string_view name = CombatantName(named);
    if (!name.empty()) return std::string(name);
  }
  // The first literal piece, up to the word that leads to the one struck.
  std::string_view piece = pattern;
  if (piece.starts_with('{')) {
    const std::size_t close = piece.find('}');
    piece = close == std::string_view::npos ? std::string_view() : piece.substr(close + 1);
  }
  piece = piece.substr(0, piece.find('{'));
  // "{target}'s life is drained for {n} damage!" leaves "'s life is drained for " here and ends as
  // "life is drained".
  if (piece.starts_with("'s ")) piece.remove_prefix(3);
  piece = Trim(piece);
  std::size_t word = 0;
  while (word < piece.size()) {
    std::size_t end = piece.find(' ', word);
    if (end == std::string_view::npos) end = piece.size();
    const std::string_view w = piece.substr(word, end - word);
    // A leading "for" or "at" is kept, as cutting there would leave nothing.
    if (word > 0 && (w == "for" || w == "at" || w == "on" || w == "upon")) {
      piece = piece.substr(0, word);
      break;
    }
    word = end + 1;
  }
  while (!piece.empty() && (Blank(piece.back()) || Ending(piece.back()))) piece.remove_suffix(1);
  return std::string(piece);
}

std::string_view CombatantName(std::string_view text) {
  text = Trim(text);
  while (!text.empty() && (Ending(text.back()) || Blank(text.back()))) text.remove_suffix(1);
  // Done after the punctuation is off, so that "Korrin's." becomes "Korrin".
  if (text.ends_with("'s")) text.remove_suffix(2);
  for (const std::string_view article : {"the ", "a ", "an "}) {
    // Something must remain after the article, and its blank must be there: "A" and "the" stay as
    // they are.
    if (text.size() > article.size() && Is(text.substr(0, article.size()), article)) {
      text = Trim(text.substr(article.size()));
      break;
    }
  }
  // "Your swing at ..." is the capturing player's too.
  if (Is(text, "you") || Is(text, "yourself") || Is(text, "your")) return "You";
  return text;
}

}  // namespace tavrix
