// The line classifier: what a capture line is, worked out from the line and the rule set alone.
// Its rule (the first in file order whose pattern the line matches), the parties of a combat
// line, what the accounting reads of its text, and the recognized words the unmatched-line rules
// test. Examine is const and takes its scratch space from the caller, so several threads may
// examine lines of one capture side by side.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "rules/placeholders.h"
#include "rules/privacy.h"
#include "rules/roster.h"
#include "rules/ruleindex.h"
#include "rules/ruleset.h"
#include "text/escape.h"

namespace tavrix {

// What the accounting reads of a combat line's own text: the damage and how the blow went.
struct TStrike {
  std::int32_t Damage = 0;
  bool Critical = false, Surprise = false;  // of a hit
  bool Dodged = false, Deflected = false;   // of a miss; deflected or glanced off
};

// The damage number of a line: the minus signs and digits among the up to ten characters in
// front of "damage" and then of "life!", as one number. A digit string that is no 32-bit integer
// (a stray "-" of a hyphenated name, say) counts as 0.
std::int32_t DamageNumber(std::string_view line);

// The strike of a line that the accounting counts with the given branch.
TStrike ReadStrike(std::string_view line, TDamageKind kind);

struct TFinding {
  long Rule = -1;  // by the rule set's numbers; -1 for none
  TNameId Source = kNoName, Target = kNoName;
  TStrike Strike;           // of a counted line
  std::uint64_t Words = 0;  // of a line written by the unmatched-line rules: its recognized words
  bool Safe = true;         // the line holds nothing that the escaping changes
  // The line is plain bytes alone (PlainPrefix): found only when the classifier is asked to.
  bool Plain = false;
  // The line is one the redaction leaves out (a private message, chat): found only when the
  // classifier is given a redaction.
  bool Hidden = false;
  // Of a line the combat analysis reads (one of a rule that counts damage, heals or deaths):
  // where its pattern's placeholders stand in it, found only when the classifier is asked to.
  TPlaceholderSpans Places;
};

// The facts of the rule that matched the line; null when none did.
inline const TRuleFacts* FactsOf(const TRuleSet& rules, const TFinding& finding) {
  return finding.Rule < 0 ? nullptr : &rules.Facts(static_cast<std::size_t>(finding.Rule));
}

class TClassifier {
 public:
  // escaping: that of the output form, since the recognitions look at the escaped line;
  // countDamage: whether the parties and the strike of combat lines are wanted; plain: whether
  // it is wanted which lines are plain bytes alone.
  TClassifier(const TRuleSet& rules, TEscaping escaping, bool countDamage, bool plain = false);

  // The scratch space of examining lines: one for each thread that examines.
  struct TScratch {
    TRuleIndex::TScratch Index;
    std::vector<TRoster::TSpan> Spans;
    std::string Escaped;
  };
  TFinding Examine(std::string_view line, TScratch& scratch) const;
  // From now on the lines the redaction leaves out are found as such (TFinding::Hidden).
  void LeaveOut(const TRedaction& redaction) {
    redaction_ = redaction;
    leaveOut_ = redaction.Tells || redaction.Chat;
  }
  // From now on the combat analysis's lines have their placeholders read (TFinding::Places).
  void ReadPlaces() { places_ = true; }
  // Of a line written otherwise than it was examined (its players renamed): what the colourizer
  // looks at in its text is found in the new text, the rule and the accounting's reading kept.
  void Reread(std::string_view line, TFinding& finding, TScratch& scratch) const;

  const TRuleSet& Rules() const { return rules_; }
  TEscaping Escaping() const { return escaping_; }

 private:
  const TRuleSet& rules_;
  TEscaping escaping_;
  bool countDamage_;
  bool plain_;
  TRedaction redaction_;
  bool leaveOut_ = false;
  bool places_ = false;
};

}  // namespace tavrix
