/*
 * Decides by plain search, without an index, whether a line matches a pattern and which roster
 * names are its source and target. Matches cuts the pattern on each call and tests its fragments
 * in turn. PartiesByTrying gathers the places where roster names occur in the upper-cased line,
 * then picks from that one list, the source first because the target is sought after it.
 */
#include "reference.h"

#include <string>
#include <utility>
#include <vector>

#include "rules/pattern.h"
#include "text/bytes.h"

namespace tavrix::test {

bool Matches(std::string_view pattern, std::string_view line) {
  const TFragments f = CutPattern(pattern);
  if (!Contains(line, f.First)) return false;
  // An empty second fragment settles the match, whatever the third holds. The order of the
  // fragments in the line is not checked.
  if (f.Second.empty()) return true;
  if (!Contains(line, f.Second)) return false;
  return f.Third.empty() || Contains(line, f.Third);
}

TParties PartiesByTrying(const TRoster& roster, std::string_view line, std::string_view first,
                         bool hasSource, bool hasTarget) {
  TParties found;
  if (!hasSource && !hasTarget) return found;
  const std::string upperLine = UpperAscii(line);
  // Every occurrence of every name: its roster position and first byte.
  std::vector<std::pair<std::size_t, std::size_t>> occurrences;
  for (std::size_t i = 0; i < roster.Size(); ++i) {
    const std::string name = UpperAscii(roster.Name(i));
    if (name.empty()) continue;
    for (std::size_t at = upperLine.find(name); at != std::string::npos;
         at = upperLine.find(name, at + 1)) {
      occurrences.push_back({i, at});
    }
  }
  const std::size_t none = roster.Size();
  // The lowest roster position wins, not the leftmost name, among names that end by end.
  auto firstWithin = [&](std::size_t end) {
    std::size_t best = none;
    for (const auto& [i, at] : occurrences) {
      if (at + roster.Name(i).size() <= end && i < best) best = i;
    }
    return best;
  };
  if (hasSource) {
    const std::string_view prefix = line.substr(0, Pos(first, line));
    if (!Contains(prefix, "Young") && !Contains(prefix, "you")) {
      const std::size_t source = firstWithin(prefix.size());
      if (source != none) found.Source = static_cast<TNameId>(source);
    }
  }
  if (hasSource && hasTarget) {
    const std::string_view source = roster.NameOf(found.Source);
    const std::size_t at = Pos(source, line);
    // Pos counts from 1, occurrences from 0: "Bob" at Pos 1 gives 3, the byte just after it.
    const std::size_t from =
        at == 0 ? (source.size() > 0 ? source.size() - 1 : 0) : at - 1 + source.size();
    std::size_t other = none, last = none;
    for (const auto& [i, start] : occurrences) {
      if (start < from) continue;
      if (i < other && roster.Name(i) != source) other = i;
      if (last == none || i > last) last = i;
    }
    // Only the source's own name can be left here, as in "Bob hits Bob".
    if (other == none) other = last;
    if (other != none) found.Target = static_cast<TNameId>(other);
  } else if (hasTarget) {
    // A roster name found below replaces this.
    if (Contains(line, "you") && !Contains(line, "young")) found.Target = kYouName;
    const std::size_t target = firstWithin(line.size());
    if (target != none) found.Target = static_cast<TNameId>(target);
  }
  return found;
}

}  // namespace tavrix::test
