#include "rules/roster.h"

namespace tavrix {

TRoster::TRoster(std::vector<std::string> entries) : entries_(std::move(entries)) {
  names_.reserve(entries_.size());
  for (const std::string& entry : entries_) names_.push_back(entry.substr(Pos("=", entry)));
  index_.Build(names_);
}

std::string_view TRoster::NameOf(TNameId name) const {
  if (name == kYouName) return "You";
  if (name < 0) return {};
  return names_[static_cast<std::size_t>(name)];
}

TKind TRoster::KindOf(std::string_view name) const {
  if (name.empty()) return TKind::Neither;
  const std::string upperName = UpperAscii(name);
  for (const std::string& entry : entries_) {
    if (Contains(entry, name) && Contains(entry, "player")) return TKind::Player;
    if (Contains(UpperAscii(entry), upperName) && Contains(entry, "monster")) return TKind::Monster;
  }
  return TKind::Neither;
}

void TRoster::FindParties(std::string_view line, const TNeedle& matched, bool hasSource,
                          bool hasTarget, TNameId& sourceName, TNameId& targetName,
                          std::vector<TSpan>& spans) const {
  sourceName = targetName = kNoName;
  if (!hasSource && !hasTarget) return;
  // Roster names are found with ASCII letters compared without case, all in one pass over the
  // text; of several, the one that comes first in the roster counts.
  const std::size_t none = names_.size();
  auto firstIn = [&](std::string_view text) {
    std::size_t first = none;
    index_.Scan(text, [&first](std::uint32_t i) {
      if (i < first) first = i;
    });
    return first;
  };

  // When both are wanted, the names in front of the first fragment and those after the source
  // are both taken from one pass over the whole line: a name lies in a part of the line when its
  // occurrence there does.
  spans.clear();
  if (hasSource && hasTarget) {
    index_.ScanStarts(line, [&spans](std::uint32_t i, std::size_t start) {
      spans.push_back({i, start});
    });
  }

  if (hasSource) {
    // The actor stands in front of the pattern's first fragment.
    static constexpr TNeedle kYoung("Young"), kYou("you");
    const std::string_view prefix = line.substr(0, Pos(matched, line));
    if (!Contains(prefix, kYoung) && !Contains(prefix, kYou)) {
      std::size_t first = none;
      if (hasTarget) {
        for (const TSpan& span : spans) {
          if (span.Roster < first && span.Start + names_[span.Roster].size() <= prefix.size()) {
            first = span.Roster;
          }
        }
      } else {
        first = firstIn(prefix);
      }
      if (first != none) sourceName = static_cast<TNameId>(first);
    }
  }

  if (hasSource && hasTarget) {
    const std::string_view source = NameOf(sourceName);
    long long start =
        static_cast<long long>(Pos(source, line)) + static_cast<long long>(source.size());
    if (start < 1) start = 1;
    // The rest of the line after the source.
    const auto from = static_cast<std::size_t>(start - 1);
    // The first name in roster order that is not the source; failing that, the last one found.
    std::size_t other = none, last = none;
    for (const TSpan& span : spans) {
      if (span.Start < from) continue;
      const std::size_t i = span.Roster;
      if (i < other && names_[i] != source) other = i;
      if (last == none || i > last) last = i;
    }
    if (other == none) other = last;
    if (other != none) targetName = static_cast<TNameId>(other);
  } else if (hasTarget) {
    static constexpr TNeedle kYou("you"), kYoung("young");
    if (Contains(line, kYou) && !Contains(line, kYoung)) targetName = kYouName;
    const std::size_t first = firstIn(line);
    if (first != none) targetName = static_cast<TNameId>(first);
  }
}

}  // namespace tavrix
