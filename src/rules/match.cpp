// Pattern matching: a pattern is cut into at most three literal fragments, and a line matches
// when it holds them, in any order and at any distance.
#include "core/bytes.h"
#include "core/converter.h"
#include "rules/ruleindex.h"

namespace tavrix {

namespace {

// The characters before the first "{"; the caller knows there is one.
std::string Head(const std::string& p) { return p.substr(0, Pos("{", p) - 1); }

bool HasBrace(const std::string& p) { return p.find('{') != std::string::npos; }

}  // namespace

void TCaptureConverter::GetParm(std::string& pattern) {
  const std::size_t close = pattern.find('}');
  if (close != std::string::npos) pattern.erase(0, close + 1);
}

TFragments CutPattern(std::string p) {
  TFragments f;
  if (!HasBrace(p)) {
    f.First = p;
  } else if (p[0] == '{') {
    // After a leading placeholder a final rest needs three characters to be the second fragment
    // but becomes the third at any length.
    TCaptureConverter::GetParm(p);
    if (!HasBrace(p)) {
      f.First = p;
      return f;
    }
    f.First = Head(p);
    TCaptureConverter::GetParm(p);
    if (!HasBrace(p)) {
      if (p.size() > 2) f.Second = p;
      return f;
    }
    f.Second = Head(p);
    TCaptureConverter::GetParm(p);
    f.Third = HasBrace(p) ? Head(p) : p;
  } else {
    // After leading text it is the other way round.
    f.First = Head(p);
    TCaptureConverter::GetParm(p);
    if (!HasBrace(p)) {
      f.Second = p;
      return f;
    }
    f.Second = Head(p);
    TCaptureConverter::GetParm(p);
    if (HasBrace(p)) {
      f.Third = Head(p);
    } else if (p.size() > 2) {
      f.Third = p;
    }
  }
  return f;
}

bool FragmentsMatch(const TFragments& f, std::string_view line) {
  if (!Contains(line, f.First)) return false;
  if (f.Second.empty()) return true;
  if (!Contains(line, f.Second)) return false;
  return f.Third.empty() || Contains(line, f.Third);
}

bool TCaptureConverter::Match(std::string_view line, std::string_view pattern) {
  MatchedText.clear();
  TFragments f = CutPattern(std::string(pattern));
  if (!FragmentsMatch(f, line)) return false;
  MatchedText = std::move(f.First);
  return true;
}

}  // namespace tavrix
