/*
 * Turns a capture line into a finding: the matching rule first, then whatever that rule's facts
 * call for. The lookup has to come early, since it decides whether recognized words are sought
 * and, when damage is counted, whether parties, strike and placeholder places are read. Reread
 * refreshes the text-dependent parts of an earlier finding and trusts the rule number already in
 * it.
 */
#include "rules/classifier.h"

#include <charconv>

#include "rules/words.h"
#include "text/bytes.h"
#include "text/decode.h"

namespace tavrix {

namespace {

// The minus signs and digits among the up to ten characters in front of a keyword.
struct TDigits {
  // Room for two calls of CollectDigits, each adding at most 11 characters; the appending has no
  // bounds check, so a third keyword would need a larger buffer.
  char Text[2 * 11];
  std::size_t Size = 0;
};

void CollectDigits(std::string_view line, const TNeedle& keyword, TDigits& digits) {
  const std::size_t p = Pos(keyword, line);
  if (p == 0) return;
  // Positions count from 1: with the keyword at 15, the loop reads 5 to 15, that is ten characters
  // and the keyword's own first letter, which is never kept. A keyword nearer the start reads from
  // position 1.
  const std::size_t from = p > 10 ? p - 10 : 1;
  for (std::size_t i = from; i <= p; ++i) {
    const char c = line[i - 1];
    if (c == '-' || (c >= '0' && c <= '9')) digits.Text[digits.Size++] = c;
  }
}

}  // namespace

std::int32_t DamageNumber(std::string_view line) {
  static constexpr TNeedle kDamage("damage"), kLife("life!");
  TDigits digits;
  CollectDigits(line, kDamage, digits);
  CollectDigits(line, kLife, digits);
  if (digits.Size == 0) return 0;
  std::int32_t value = 0;
  const char* first = digits.Text;
  const char* last = digits.Text + digits.Size;
  auto [end, err] = std::from_chars(first, last, value);
  // The whole string must parse: "-12" gives -12, but "5-3" stops at the second minus and gives 0,
  // as does a number out of range.
  if (err != std::errc() || end != last) return 0;
  return value;
}

TStrike ReadStrike(std::string_view line, TDamageKind kind) {
  static constexpr TNeedle kCritically("critically"), kSurprise("surprise"), kDodge("dodge"),
      kDeflects("deflects"), kGlances("glances");
  TStrike strike;
  switch (kind) {
    case TDamageKind::None:
      break;
    case TDamageKind::Hit:
      strike.Damage = DamageNumber(line);
      strike.Critical = Contains(line, kCritically);
      // Critical wins over surprise, so at most one of the two is set.
      strike.Surprise = !strike.Critical && Contains(line, kSurprise);
      break;
    case TDamageKind::Miss:
      // A miss carries no damage number.
      strike.Dodged = Contains(line, kDodge);
      strike.Deflected = !strike.Dodged && (Contains(line, kDeflects) || Contains(line, kGlances));
      break;
    case TDamageKind::Spell:
    case TDamageKind::RoomSpell:
    case TDamageKind::Special:
      strike.Damage = DamageNumber(line);
      break;
  }
  return strike;
}

// The rule set is kept by reference and must outlive the classifier.
TClassifier::TClassifier(const TRuleSet& rules, TEscaping escaping, bool countDamage, bool plain)
    : rules_(rules), escaping_(escaping), countDamage_(countDamage), plain_(plain) {}

TFinding TClassifier::Examine(std::string_view line, TScratch& scratch) const {
  TFinding finding;
  finding.Safe = IsSafe(line, escaping_);
  if (plain_) finding.Plain = PlainPrefix(line) == line.size();
  if (leaveOut_) finding.Hidden = LeavesOut(redaction_, line);
  // With an empty index the rule stays -1, and the line is treated as unmatched.
  if (!rules_.Index().Empty()) finding.Rule = rules_.Index().FindFirst(line, scratch.Index);
  const TRuleFacts* facts = FactsOf(rules_, finding);
  // The recognitions of unmatched lines, for lines no rule matches and those of a rule that
  // names the unmatched class, work on the words of the working line.
  if (!facts || facts->Kind == TLineKind::Unmatched) {
    TWordSet words;
    words.Find(WorkingLine(line, finding.Safe, escaping_, scratch.Escaped));
    finding.Words = words.Found();
  }
  if (!facts) return finding;
  // The parties and the strike serve only the accounting.
  if (countDamage_ && (facts->Counts || facts->Event != TEventKind::None)) {
    // The cast is sound because non-null facts imply a rule number of at least 0.
    const TNeedle first(rules_.Index().First(static_cast<std::size_t>(finding.Rule)));
    rules_.Roster().FindParties(line, first, facts->HasSource, facts->HasTarget, finding.Source,
                                finding.Target, scratch.Spans);
    // A heal's amount is read as a blow's damage is.
    finding.Strike =
        facts->Counts ? ReadStrike(line, facts->Damage) : TStrike{.Damage = DamageNumber(line)};
    // Reached only when damage is counted, so ReadPlaces alone has no effect.
    if (places_) {
      finding.Places =
          PlaceholderSpans(rules_.Pattern(static_cast<std::size_t>(finding.Rule)), line);
    }
  }
  return finding;
}

// The finding must come from the same rule set, because its rule number is used as an index here.
void TClassifier::Reread(std::string_view line, TFinding& finding, TScratch& scratch) const {
  finding.Safe = IsSafe(line, escaping_);
  if (plain_) finding.Plain = PlainPrefix(line) == line.size();
  const TRuleFacts* facts = FactsOf(rules_, finding);
  if (!facts || facts->Kind == TLineKind::Unmatched) {
    TWordSet words;
    words.Find(WorkingLine(line, finding.Safe, escaping_, scratch.Escaped));
    finding.Words = words.Found();
  }
}

}  // namespace tavrix
