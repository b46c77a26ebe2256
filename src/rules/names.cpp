// Who acted and who was acted upon in a matched combat line, found by roster names.
#include "core/bytes.h"
#include "core/converter.h"

namespace tavrix {

namespace {

// A roster name is found in a text when it occurs there with ASCII letters compared without case.
bool FoundIn(const std::string& upperName, const std::string& upperText) {
  return Contains(upperText, upperName);
}

}  // namespace

void TCaptureConverter::GetSrcTrg(std::string_view line, std::string_view pattern,
                                  std::string& source, std::string& target) const {
  const bool hasSource = Contains(pattern, "{source}");
  const bool hasTarget = Contains(pattern, "{target}");
  if (!hasSource && !hasTarget) return;
  const std::size_t count = rosterNames_.size();

  if (hasSource) {
    // The actor stands in front of the pattern's first fragment.
    const std::string_view prefix = line.substr(0, Pos(MatchedText, line));
    if (!Contains(prefix, "Young") && !Contains(prefix, "you")) {
      const std::string upperPrefix = UpperAscii(prefix);
      for (std::size_t i = 0; i < count; ++i) {
        if (FoundIn(rosterUpper_[i], upperPrefix)) {
          source = rosterNames_[i];
          break;
        }
      }
    }
  }

  if (hasSource && hasTarget) {
    long long start =
        static_cast<long long>(Pos(source, line)) + static_cast<long long>(source.size());
    if (start < 1) start = 1;
    const std::string_view rest =
        static_cast<std::size_t>(start - 1) < line.size() ? line.substr(start - 1) : "";
    const std::string upperRest = UpperAscii(rest);
    for (std::size_t i = 0; i < count; ++i) {
      if (FoundIn(rosterUpper_[i], upperRest)) {
        target = rosterNames_[i];
        if (target != source) break;
      }
    }
  } else if (hasTarget) {
    if (Contains(line, "you") && !Contains(line, "young")) target = "You";
    const std::string upperLine = UpperAscii(line);
    for (std::size_t i = 0; i < count; ++i) {
      if (FoundIn(rosterUpper_[i], upperLine)) {
        target = rosterNames_[i];
        break;
      }
    }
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
