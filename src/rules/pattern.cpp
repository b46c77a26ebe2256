#include "rules/pattern.h"

#include "text/bytes.h"

namespace tavrix {

namespace {

// The characters before the first "{"; the caller knows there is one.
std::string_view Head(std::string_view p) { return p.substr(0, p.find('{')); }

bool HasBrace(std::string_view p) { return p.find('{') != std::string_view::npos; }

// Takes a placeholder: everything up to and including the first "}". Without a "}" nothing is
// taken, so the same head is taken again.
void TakePlaceholder(std::string_view& p) {
  const std::size_t close = p.find('}');
  if (close != std::string_view::npos) p.remove_prefix(close + 1);
}

}  // namespace

TFragments CutPattern(std::string_view p) {
  TFragments f;
  if (!HasBrace(p)) {
    f.First = p;
  } else if (p[0] == '{') {
    // After a leading placeholder a final rest needs three characters to be the second fragment
    // but becomes the third at any length.
    TakePlaceholder(p);
    if (!HasBrace(p)) {
      f.First = p;
      return f;
    }
    f.First = Head(p);
    TakePlaceholder(p);
    if (!HasBrace(p)) {
      if (p.size() > 2) f.Second = p;
      return f;
    }
    f.Second = Head(p);
    TakePlaceholder(p);
    f.Third = HasBrace(p) ? Head(p) : p;
  } else {
    // After leading text it is the other way round.
    f.First = Head(p);
    TakePlaceholder(p);
    if (!HasBrace(p)) {
      f.Second = p;
      return f;
    }
    f.Second = Head(p);
    TakePlaceholder(p);
    if (HasBrace(p)) {
      f.Third = Head(p);
    } else if (p.size() > 2) {
      f.Third = p;
    }
  }
  return f;
}

TRuleText SplitRule(std::string_view entry) {
  const std::size_t e = Pos("=", entry);
  if (e == 0) return {{}, entry};
  return {entry.substr(0, e - 1), entry.substr(e)};
}

}  // namespace tavrix
