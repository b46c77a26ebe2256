// The shapes of the capture lines no rule classified, and the rules they suggest. A line's shape
// is its text with the parties and the numbers folded: the roster's names, "You" and "you", and
// the names the captures give monsters and players (learned beforehand) become {source} and
// {target} where they stand, every run of digits {n}. Shapes that differ in a span or two of words
// only ("sold a rusty nail for" and "sold a torch for") are taken together, the span a
// placeholder of its own, when what they share is enough to tell such lines by. Each group is a
// rule in the rule files' own syntax, which classifies, pasted after the rule files in the order
// given, the lines counted for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "rules/roster.h"

namespace tavrix {

struct TSuggestion {
  std::string Rule;  // CLASS=PATTERN
  std::uint64_t Lines = 0;
  std::int64_t Damage = 0;  // of its lines, as the accounting reads a line's damage
  // The first of its lines, and where: the capture (as numbered by the caller) and its line.
  std::string Example;
  std::size_t Capture = 0;
  std::uint64_t Line = 0;
};

class TSuggester {
 public:
  // The roster's names are folded, and "You" and "you".
  explicit TSuggester(const TRoster& roster);
  TSuggester(const TSuggester&) = delete;
  TSuggester& operator=(const TSuggester&) = delete;

  // A name of a monster or player the captures give (as a line writes it, an article in front
  // taken off): folded where it stands in a line taken after. Names of fewer than two letters,
  // and pronouns, are not.
  void LearnName(std::string_view name);
  // A line no rule classified, of the capture numbered `capture`, numbered `line` there.
  void Take(std::string_view line, std::size_t capture, std::uint64_t number);
  // A line no rule classified that is no game message (a built-in recognition wrote it, or it
  // lays something out): no rule suggested takes it, nor any like it but for its digits.
  void Keep(std::string_view line);

  // How many lines were taken.
  std::uint64_t Lines() const { return lines_; }
  // The rules for them, in the order to paste them: the most damage first, then the most lines;
  // each counts the lines it takes of those left by the rules before it. Lines no rule suggested
  // here would take (a shape that makes no rule that tells its lines) go to none.
  std::vector<TSuggestion> Suggest() const;

  // The shape of a line, with the names learned so far.
  std::string ShapeOf(std::string_view line) const;

 private:
  struct TShape {
    std::string Text;
    std::uint64_t Lines = 0;
    std::uint64_t Same = 0;  // the lines that are its first line exactly
    std::int64_t Damage = 0;
    std::string Example;
    std::size_t Capture = 0;
    std::uint64_t Line = 0;
  };
  void Add(std::string_view name);
  // The longest name that stands at `at` in the line, as a whole word; 0 for none.
  std::size_t NameAt(std::string_view line, std::size_t at) const;

  // The names, letters a to z lower-cased, by their first two bytes; longest first.
  std::unordered_map<std::uint16_t, std::vector<std::string>> names_;
  std::unordered_set<std::string> known_;
  std::vector<TShape> shapes_;
  std::unordered_set<std::string> kept_;
  std::size_t keptBytes_ = 0;
  std::unordered_map<std::string, std::size_t> shapeOf_;
  std::uint64_t lines_ = 0;
};

// The names a line that tells who is in the room gives ("Also here: mire toad, hollow
// knight."): each between the commas, a last one cut short by the line's end left out.
std::vector<std::string_view> NamesAlsoHere(std::string_view line);

// The class a rule of the pattern is proposed with, read from its literal text: "hit" of a blow
// for N damage ("spell_hit" when it is cast), "spell_heal" of a heal, "death" of one that
// collapses or dies, "miss" of one that misses, is dodged, glances off or is made "at" someone
// ("... at {target}!"), "movement" of one that comes into the room or leaves, "grey" (plain
// silver) of any other.
std::string_view ProposedClass(std::string_view pattern, std::string_view example);

}  // namespace tavrix
