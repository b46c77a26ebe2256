// The words the recognitions of unmatched lines look for, all found in one pass over the working
// line instead of one search per word.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "rules/literals.h"

namespace tavrix {

inline constexpr std::string_view kRecognizedWords[] = {
    "!",
    ".",
    ":",
    "[",
    "are carrying",
    "You notice",
    " hear movement ",
    "Encumberance:",
    "Wealth:",
    "HP=",
    "MA=",
    "KAI=",
    "You are carrying",
    "You have",
    "Obvious exits",
    "Also here:",
    "Broadcast from",
    "gossips:",
    "auctions:",
    "gangpaths:",
    "telepaths:",
    "- Frontrank",
    "- Backrank",
    "- Midrank",
    "Lives/CP:",
    "Perception:",
    "Stealth:",
    "Thievery:",
    "Traps:",
    "Picklocks:",
    "Tracking:",
    "Martial Arts:",
    "MagicRes:",
};
static_assert(std::size(kRecognizedWords) <= 64);

class TWordSet {
 public:
  // One of the words above, named by its text; a text that is not among them does not compile.
  struct TWord {
    consteval TWord(const char* text) : Bit(BitOf(text)) {}
    std::uint64_t Bit;
  };

  // Records which of the words occur in the line.
  void Find(std::string_view line) {
    std::uint64_t found = 0;
    Words().Scan(line,
                 [&found](std::uint32_t word, std::size_t) { found |= std::uint64_t{1} << word; });
    found_ = found;
  }
  // Takes the words found in the line elsewhere.
  void Assign(std::uint64_t found) { found_ = found; }
  std::uint64_t Found() const { return found_; }
  bool Has(TWord word) const { return (found_ & word.Bit) != 0; }
  bool HasAny(std::uint64_t bits) const { return (found_ & bits) != 0; }

  static constexpr std::uint64_t BitOf(std::string_view text) {
    for (std::size_t i = 0; i < std::size(kRecognizedWords); ++i) {
      if (kRecognizedWords[i] == text) return std::uint64_t{1} << i;
    }
    throw "not a recognized word";
  }

 private:
  // The words get the numbers of their places in the list, since they are all different.
  static const TLiteralSet& Words() {
    static const TLiteralSet words = [] {
      TLiteralSet set;
      for (std::string_view word : kRecognizedWords) set.Add(word);
      set.Compile();
      return set;
    }();
    return words;
  }

  std::uint64_t found_ = 0;
};

}  // namespace tavrix
