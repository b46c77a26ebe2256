// The rule check's findings of a rule's own line: its class, one not built in or a roster entry
// mistyped, and its pattern, one that never matches or leaves text out of what it looks for.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "rules/checker.h"
#include "rules/classes.h"
#include "rules/literals.h"
#include "rules/pattern.h"
#include "rules/ruleset.h"
#include "text/bytes.h"

namespace tavrix::rulecheck {

namespace {

bool WordByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The roster's key that a rule's class stands for, "player" of "player ", "Player" or "palyer":
// a roster entry is told by "player=" or "monster=" as written, so these are read as rules.
std::string_view RosterKeyLike(std::string_view cls) {
  const std::string folded = LowerAscii(TrimBlanks(cls));
  for (const std::string_view key : {std::string_view("player"), std::string_view("monster")}) {
    if (folded == key || (folded.size() >= 5 && Edits(folded, key, 1) <= 1)) return key;
  }
  return {};
}

// What a rule asks of a line, as its cut pattern does: its texts in quotes, each once.
std::string AsksFor(const TFragments& cut) {
  std::vector<std::string_view> texts = {cut.First};
  if (!cut.Second.empty()) {
    texts.push_back(cut.Second);
    if (!cut.Third.empty()) texts.push_back(cut.Third);
  }
  std::string asks;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const auto before = texts.begin() + static_cast<std::ptrdiff_t>(i);
    if (std::find(texts.begin(), before, texts[i]) != before) continue;
    if (!asks.empty()) asks += " and ";
    asks += Quoted(texts[i]);
  }
  return asks;
}

// The first brace of a pattern that does not pair as a placeholder's ("{" to the first "}" after
// it) would have it: a "{" with another "{" before its "}", one never closed, a "}" closing
// nothing. Fixed is the pattern with each of them put right as a placeholder word suggests.
struct TBraceTrouble {
  enum class TKind { None, Swallows, Unclosed, Stray };
  TKind Kind = TKind::None;
  std::string_view Read;  // the placeholder as read, from the "{"; the word and "}" of a stray one
  std::string Fixed;
};

TBraceTrouble BraceTroubleOf(std::string_view p) {
  TBraceTrouble trouble;
  auto found = [&](TBraceTrouble::TKind kind, std::string_view read) {
    if (trouble.Kind != TBraceTrouble::TKind::None) return;
    trouble.Kind = kind;
    trouble.Read = read;
  };
  std::string& fixed = trouble.Fixed;
  std::size_t i = 0;
  while (i < p.size()) {
    const char c = p[i];
    if (c == '{') {
      const std::size_t close = p.find('}', i + 1), open = p.find('{', i + 1);
      if (close != std::string_view::npos && (open == std::string_view::npos || close < open)) {
        fixed.append(p.substr(i, close + 1 - i));
        i = close + 1;
        continue;
      }
      // The placeholder's word, closed; a "{" without one is left out.
      std::size_t word = i + 1;
      while (word < p.size() && WordByte(p[word])) ++word;
      if (close == std::string_view::npos) {
        found(TBraceTrouble::TKind::Unclosed, p.substr(i));
      } else {
        found(TBraceTrouble::TKind::Swallows, p.substr(i, close + 1 - i));
      }
      if (word > i + 1) fixed.append(p.substr(i, word - i)).push_back('}');
      i = word > i + 1 ? word : i + 1;
      continue;
    }
    if (c == '}') {
      // The word before it is the placeholder's: opened; a "}" after no word is left out.
      std::size_t word = fixed.size();
      while (word > 0 && WordByte(fixed[word - 1])) --word;
      std::size_t start = i;
      while (start > 0 && WordByte(p[start - 1])) --start;
      found(TBraceTrouble::TKind::Stray, p.substr(start, i + 1 - start));
      if (word < fixed.size()) {
        fixed.insert(word, "{");
        fixed.push_back('}');
      }
      ++i;
      continue;
    }
    fixed.push_back(c);
    ++i;
  }
  return trouble;
}

// The literal pieces of a pattern whose braces pair, in order, as the cutter takes them: the
// texts before, between and after its placeholders, the empty ones between placeholders side by
// side included.
std::vector<std::string_view> PiecesOf(std::string_view p) {
  std::vector<std::string_view> pieces;
  auto skipPlaceholder = [&p] { p.remove_prefix(p.find('}') + 1); };
  if (!p.empty() && p.front() == '{') skipPlaceholder();
  for (;;) {
    const std::size_t open = p.find('{');
    pieces.push_back(p.substr(0, open));
    if (open == std::string_view::npos) break;
    p.remove_prefix(open);
    skipPlaceholder();
  }
  return pieces;
}

}  // namespace

std::string TChecker::ClassFinding(std::string_view cls) const {
  if (LineKindOf(cls) != TLineKind::Other || EventKindOf(cls) != TEventKind::None) return {};
  if (cls.empty()) return "empty class: its lines are written silver";
  std::string text = "the class " + Quoted(cls) + " is not built in: its lines are written silver";
  if (DamageKindOf(cls) == TDamageKind::Special) text += ", counted as a special attack";
  const std::string_view near = NearestClass(cls);
  if (!near.empty()) text += " (did you mean " + Quoted(near) + "?)";
  return text;
}

void TChecker::CheckClass(const TEntry& rule) {
  const int file = static_cast<int>(rule.File);
  if (Pos("=", rule.Text) == 0) {
    std::string text =
        "no \"=\": a rule with an empty class and the whole line as its pattern; its lines are "
        "written silver";
    // "player Alice": a roster entry without its "=".
    const std::string_view line = TrimBlanks(rule.Text);
    const std::size_t blank = line.find(' ');
    const std::string_view key = RosterKeyLike(line.substr(0, blank));
    if (!key.empty() && blank != std::string_view::npos) {
      text += " (did you mean " +
              Quoted(std::string(key) + "=" + std::string(TrimBlanks(line.substr(blank)))) + "?)";
    }
    Warn(file, rule.Line, std::move(text));
    return;
  }
  const std::string_view cls = SplitRule(rule.Text).Class;
  if (const std::string_view key = RosterKeyLike(cls); !key.empty()) {
    Warn(
        file, rule.Line,
        "read as a rule of the class " + Quoted(cls) + ": a roster entry holds \"" +
            std::string(key) +
            "=\" just so, in small letters with no blank before \"=\" (did you mean " +
            Quoted(std::string(key) + "=" + std::string(TrimBlanks(SplitRule(rule.Text).Pattern))) +
            "?)");
    return;
  }
  auto [at, added] = classFindings_.try_emplace(std::string(cls));
  if (added) at->second = ClassFinding(cls);
  if (!at->second.empty()) Warn(static_cast<int>(rule.File), rule.Line, at->second);
}

void TChecker::CheckPattern(const TEntry& rule) {
  const int file = static_cast<int>(rule.File);
  const TRuleText split = SplitRule(rule.Text);
  const std::string_view pattern = split.Pattern;
  const TFragments cut = CutPattern(pattern);
  // What the rule would be with its pattern put right.
  auto meant = [&](std::string_view fixed) {
    std::string line;
    if (Pos("=", rule.Text) != 0) line = std::string(split.Class) + "=";
    line += fixed;
    return " (did you mean " + Quoted(line) + "?)";
  };
  const TBraceTrouble braces = BraceTroubleOf(pattern);
  std::string brace;
  switch (braces.Kind) {
    case TBraceTrouble::TKind::None:
      break;
    case TBraceTrouble::TKind::Swallows:
      brace = "the \"{\" of " + Quoted(braces.Read) +
              " is not closed before the next \"{\", so all of it is read as one placeholder";
      break;
    case TBraceTrouble::TKind::Unclosed:
      brace = "the \"{\" of " + Quoted(braces.Read) +
              " is never closed, so nothing from it on is looked for";
      break;
    case TBraceTrouble::TKind::Stray:
      brace = "the \"}\" of " + Quoted(braces.Read) +
              " closes no placeholder, so it is looked for as text";
      break;
  }
  if (cut.First.empty()) {
    std::string why = "its pattern is empty";
    if (!brace.empty()) {
      why = brace + meant(braces.Fixed);
    } else if (!pattern.empty()) {
      why = "its pattern begins with two placeholders";
      bool text = false;
      for (const std::string_view piece : PiecesOf(pattern)) text = text || !piece.empty();
      if (!text) why = "its pattern is placeholders only";
    }
    Warn(file, rule.Line, "the rule never matches: " + why);
    return;
  }
  if (!brace.empty()) {
    Warn(file, rule.Line,
         brace + ", and the rule asks only for " + AsksFor(cut) + meant(braces.Fixed));
    return;
  }

  // A piece of text the cut leaves out: the line need not hold it.
  const std::vector<std::string_view> pieces = PiecesOf(pattern);
  auto used = [&](std::string_view piece) {
    auto same = [&](std::string_view f) {
      return f.data() == piece.data() && f.size() == piece.size();
    };
    return same(cut.First) || (!cut.Second.empty() && (same(cut.Second) || same(cut.Third)));
  };
  std::size_t left = 0;
  while (left < pieces.size() && (pieces[left].empty() || used(pieces[left]))) ++left;
  if (left == pieces.size()) return;
  const std::string_view piece = pieces[left];
  // Two placeholders side by side give an empty piece, after which nothing more is looked for.
  std::size_t side = 1;
  while (side < left && !pieces[side].empty()) ++side;
  if (side < left) {
    // The second of the two is left out.
    const std::size_t at = static_cast<std::size_t>(pieces[side].data() - pattern.data());
    const std::size_t end = pattern.find('}', at) + 1;
    const std::size_t open = pattern.rfind('{', at - 1);
    std::string fixed(pattern);
    fixed.erase(at, end - at);
    Warn(file, rule.Line,
         Quoted(piece) + " is never looked for: the placeholders " +
             Quoted(pattern.substr(open, end - open)) +
             " stand side by side, which ends what is looked for" + meant(fixed));
    return;
  }
  // The pattern up to its last piece looked for, and the placeholders right after it.
  const std::string_view last = !cut.Third.empty() && !cut.Second.empty() ? cut.Third
                                : !cut.Second.empty()                     ? cut.Second
                                                                          : cut.First;
  std::size_t end = static_cast<std::size_t>(last.data() - pattern.data()) + last.size();
  while (end < pattern.size() && pattern[end] == '{') end = pattern.find('}', end) + 1;
  const std::string_view fixed = pattern.substr(0, end);
  if (left >= 3) {
    Warn(file, rule.Line,
         Quoted(piece) +
             " is never looked for: a pattern is looked for as its first three pieces of text "
             "between placeholders" +
             meant(fixed));
  } else {
    Warn(file, rule.Line,
         "the last piece " + Quoted(piece) +
             " is never looked for: one of fewer than three characters counts only as the second "
             "piece of a pattern that starts with text" +
             meant(fixed));
  }
}

}  // namespace tavrix::rulecheck
