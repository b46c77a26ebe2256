// Who acted and who was acted upon in a matched combat line, found by roster names.
#include "core/bytes.h"
#include "core/converter.h"

namespace tavrix {

void TCaptureConverter::GetSrcTrg(std::string_view line, std::string_view pattern,
                                  std::string& source, std::string& target) const {
  long sourceName = kNoName, targetName = kNoName;
  std::vector<TNameSpan> spans;
  FindNames(line, TNeedle(MatchedText), Contains(pattern, "{source}"),
            Contains(pattern, "{target}"), sourceName, targetName, spans, source);
  if (sourceName != kNoName) source = NameOf(sourceName);
  if (targetName != kNoName) target = NameOf(targetName);
}

std::string_view TCaptureConverter::NameOf(long name) const {
  if (name == kYouName) return "You";
  if (name < 0) return {};
  return rosterNames_[static_cast<std::size_t>(name)];
}

void TCaptureConverter::FindNames(std::string_view line, const TNeedle& matched, bool hasSource,
                                  bool hasTarget, long& sourceName, long& targetName,
                                  std::vector<TNameSpan>& spans,
                                  std::string_view unfoundSource) const {
  sourceName = targetName = kNoName;
  if (!hasSource && !hasTarget) return;
  // Roster names are found with ASCII letters compared without case, all in one pass over the
  // text; of several, the one that comes first in the roster counts.
  const std::size_t none = rosterNames_.size();
  auto firstIn = [&](std::string_view text) {
    std::size_t first = none;
    rosterIndex_.Scan(text, [&first](std::uint32_t i) {
      if (i < first) first = i;
    });
    return first;
  };

  // When both are wanted, the names in front of the first fragment and those after the source
  // are both taken from one pass over the whole line: a name lies in a part of the line when its
  // occurrence there does.
  spans.clear();
  if (hasSource && hasTarget) {
    rosterIndex_.ScanStarts(line, [&spans](std::uint32_t i, std::size_t start) {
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
        for (const TNameSpan& span : spans) {
          if (span.Roster < first &&
              span.Start + rosterNames_[span.Roster].size() <= prefix.size()) {
            first = span.Roster;
          }
        }
      } else {
        first = firstIn(prefix);
      }
      if (first != none) sourceName = static_cast<long>(first);
    }
  }

  if (hasSource && hasTarget) {
    const std::string_view source = sourceName == kNoName ? unfoundSource : NameOf(sourceName);
    long long start =
        static_cast<long long>(Pos(source, line)) + static_cast<long long>(source.size());
    if (start < 1) start = 1;
    // The rest of the line after the source.
    const auto from = static_cast<std::size_t>(start - 1);
    // The first name in roster order that is not the source; failing that, the last one found.
    std::size_t other = none, last = none;
    for (const TNameSpan& span : spans) {
      if (span.Start < from) continue;
      const std::size_t i = span.Roster;
      if (i < other && rosterNames_[i] != source) other = i;
      if (last == none || i > last) last = i;
    }
    if (other == none) other = last;
    if (other != none) targetName = static_cast<long>(other);
  } else if (hasTarget) {
    static constexpr TNeedle kYou("you"), kYoung("young");
    if (Contains(line, kYou) && !Contains(line, kYoung)) targetName = kYouName;
    const std::size_t first = firstIn(line);
    if (first != none) targetName = static_cast<long>(first);
  }
}

int TCaptureConverter::isplayer(std::string_view name) const {
  if (name.empty() || !Roster) return 0;
  const std::string upperName = UpperAscii(name);
  for (const std::string& entry : *Roster) {
    if (Contains(entry, name) && Contains(entry, "player")) return 1;
    if (Contains(UpperAscii(entry), upperName) && Contains(entry, "monster")) return 2;
  }
  return 0;
}

}  // namespace tavrix
