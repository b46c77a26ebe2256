#include "rules/roster.h"

#include <algorithm>

namespace tavrix {

namespace {

constexpr std::uint32_t kNone = 0xFFFFFFFFu;

// Whether text holds the name with the letters a to z compared as A to Z.
bool ContainsFolded(std::string_view text, std::string_view name) {
  auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  for (std::size_t at = 0; at + name.size() <= text.size(); ++at) {
    std::size_t k = 0;
    while (k < name.size() && upper(text[at + k]) == upper(name[k])) ++k;
    if (k == name.size()) return true;
  }
  return false;
}

// The roster lines from `from` to `to` in order, while any name is still to be decided: for each,
// calls decide(entry, name, player, monster) once for every distinct name (by its number in
// names) the line holds, with whether the line says "player" and "monster".
template <typename F>
void ForEachNameHeld(const TLineList& entries, std::size_t from, std::size_t to,
                     const TLiteralSet& names, const std::size_t& undecided, F&& decide) {
  std::vector<std::uint32_t> held;
  for (std::size_t e = from; e < to && undecided > 0; ++e) {
    const std::string_view entry = entries[e];
    held.clear();
    names.Scan(entry, [&held](std::uint32_t name, std::size_t) { held.push_back(name); });
    if (held.empty()) continue;
    std::sort(held.begin(), held.end());
    held.erase(std::unique(held.begin(), held.end()), held.end());
    const bool player = Contains(entry, "player"), monster = Contains(entry, "monster");
    for (std::uint32_t name : held) decide(entry, name, player, monster);
  }
}

}  // namespace

TKind TRoster::KindIn(std::string_view entry, std::size_t position, bool player,
                      bool monster) const {
  return player && Contains(entry, Name(position)) ? TKind::Player
         : monster                                 ? TKind::Monster
                                                   : TKind::Neither;
}

TRoster::TRoster(TLineList entries) : entries_(std::move(entries)) {
  const std::size_t n = entries_.size();
  nameAt_.resize(n);
  {
    // Gone before the kinds are worked out, which need room of their own.
    std::vector<std::uint32_t> ids(n, kNone);
    names_.Reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      nameAt_[i] = static_cast<std::uint32_t>(Pos("=", entries_[i]));
      if (!Name(i).empty()) ids[i] = names_.Add(Name(i));
    }
    names_.Compile();
    distinct_ = names_.Size() == n;
    for (std::size_t i = 0; distinct_ && i < n; ++i) distinct_ = ids[i] == i;
    if (!distinct_) {
      begin_.assign(names_.Size() + 1, 0);
      for (std::uint32_t id : ids) {
        if (id != kNone) ++begin_[id + 1];
      }
      for (std::size_t k = 1; k < begin_.size(); ++k) begin_[k] += begin_[k - 1];
      positions_.resize(begin_.back());
      std::vector<std::uint32_t> fill(begin_.begin(), begin_.end() - 1);
      for (std::size_t i = 0; i < n; ++i) {
        if (ids[i] != kNone) positions_[fill[ids[i]]++] = static_cast<std::uint32_t>(i);
      }
    }
  }
  if (distinct_) {
    WorkOutDistinctKinds();
  } else {
    WorkOutKinds();
  }
}

TKind TRoster::KindOf(std::string_view name) const {
  if (name.empty()) return TKind::Neither;
  for (std::string_view entry : entries_) {
    if (Contains(entry, name) && Contains(entry, "player")) return TKind::Player;
    if (ContainsFolded(entry, name) && Contains(entry, "monster")) return TKind::Monster;
  }
  return TKind::Neither;
}

void TRoster::WorkOutDistinctKinds() {
  // As below, for a roster whose every position holds a name of its own: the first line that
  // holds a name and gives a kind for it decides it.
  const std::size_t n = entries_.size();
  kinds_.assign(n, TKind::Neither);
  std::size_t undecided = n;
  ForEachNameHeld(entries_, 0, n, names_, undecided,
                  [&](std::string_view entry, std::uint32_t p, bool player, bool monster) {
                    if (kinds_[p] != TKind::Neither) return;
                    const TKind kind = KindIn(entry, p, player, monster);
                    if (kind == TKind::Neither) return;
                    kinds_[p] = kind;
                    --undecided;
                  });
}

void TRoster::WorkOutKinds() {
  // KindOf for every name at once: the roster lines are taken in order, and each decides the
  // names it holds (found by the name search, letters folded) that no line before it decided.
  // Positions spelling a name alike get the same kind, so only the first of each spelling is
  // worked out.
  const std::size_t n = entries_.size();
  kinds_.assign(n, TKind::Neither);
  // For each position, the first position spelling its name alike: the positions of a folded name
  // put in the order of their spellings, then in roster order.
  std::vector<std::uint32_t> first(n, kNone);
  std::vector<std::uint32_t> alike;
  for (std::size_t name = 0; name < names_.Size(); ++name) {
    alike.assign(positions_.begin() + begin_[name], positions_.begin() + begin_[name + 1]);
    if (alike.size() > 1) {
      std::stable_sort(alike.begin(), alike.end(),
                       [this](std::uint32_t a, std::uint32_t b) { return Name(a) < Name(b); });
    }
    for (std::size_t k = 0; k < alike.size(); ++k) {
      const std::uint32_t p = alike[k];
      first[p] = k > 0 && Name(alike[k - 1]) == Name(p) ? first[alike[k - 1]] : p;
    }
  }
  // By distinct folded name, the first positions of its spellings not yet decided: the first
  // left[name] of those from begin_[name].
  std::vector<std::uint32_t> open(positions_.size()), left(names_.Size(), 0);
  std::size_t undecided = 0;
  for (std::size_t name = 0; name < names_.Size(); ++name) {
    for (std::uint32_t k = begin_[name]; k < begin_[name + 1]; ++k) {
      const std::uint32_t p = positions_[k];
      if (first[p] == p) open[begin_[name] + left[name]++] = p;
    }
    undecided += left[name];
  }
  ForEachNameHeld(entries_, 0, entries_.size(), names_, undecided,
                  [&](std::string_view entry, std::uint32_t name, bool player, bool monster) {
                    std::uint32_t* from = open.data() + begin_[name];
                    for (std::uint32_t k = 0; k < left[name];) {
                      const std::uint32_t p = from[k];
                      const TKind kind = KindIn(entry, p, player, monster);
                      if (kind == TKind::Neither) {
                        ++k;
                        continue;
                      }
                      kinds_[p] = kind;
                      std::swap(from[k], from[--left[name]]);
                      --undecided;
                    }
                  });
  for (std::size_t i = 0; i < n; ++i) {
    if (first[i] != kNone) kinds_[i] = kinds_[first[i]];
  }
}

void TRoster::FindParties(std::string_view line, const TNeedle& matched, bool hasSource,
                          bool hasTarget, TNameId& sourceName, TNameId& targetName,
                          std::vector<TSpan>& spans) const {
  sourceName = targetName = kNoName;
  if (!hasSource && !hasTarget) return;
  // Roster names are found with ASCII letters compared without case, all in one pass over the
  // text; of several, the one that comes first in the roster counts.
  const std::size_t none = entries_.size();
  auto firstIn = [&](std::string_view text) {
    std::size_t first = none;
    ScanNames(text, [&first](std::size_t i, std::size_t) {
      if (i < first) first = i;
    });
    return first;
  };

  // When both are wanted, the names in front of the first fragment and those after the source
  // are both taken from one pass over the whole line: a name lies in a part of the line when its
  // occurrence there does.
  spans.clear();
  if (hasSource && hasTarget) {
    ScanNames(line, [&spans](std::size_t i, std::size_t start) { spans.push_back({i, start}); });
  }

  if (hasSource) {
    // The actor stands in front of the pattern's first fragment.
    static constexpr TNeedle kYoung("Young"), kYou("you");
    const std::string_view prefix = line.substr(0, Pos(matched, line));
    if (!Contains(prefix, kYoung) && !Contains(prefix, kYou)) {
      std::size_t first = none;
      if (hasTarget) {
        for (const TSpan& span : spans) {
          if (span.Roster < first && span.Start + Name(span.Roster).size() <= prefix.size()) {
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
      if (i < other && Name(i) != source) other = i;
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
