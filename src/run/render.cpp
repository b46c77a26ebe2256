#include "run/render.h"

#include "rules/classes.h"

namespace tavrix {

namespace {

// What a renderer at the given detail is told of a line and what was found in it (facts: of its
// rule, or null): the damage accounting's reading only when the run counts damage. Its Number
// and Recognition are left to the caller.
TLineInfo LineInfoOf(const TRuleSet& rules, std::string_view line, const TFinding& finding,
                     const TRuleFacts* facts, TLineDetail detail, bool countDamage) {
  TLineInfo info;
  info.Raw = line;
  info.Plain = finding.Plain;
  if (!facts) return info;
  info.Matched = true;
  if (detail == TLineDetail::Text) return info;
  info.Class = rules.Class(static_cast<std::size_t>(finding.Rule));
  if (detail != TLineDetail::All) return info;
  info.RuleFile = kRuleFileNames[facts->Origin.File];
  info.RuleLine = facts->Origin.Line;
  if (facts->Counts && countDamage) {
    info.Damage = facts->Damage;
    info.Source = rules.Roster().NameOf(finding.Source);
    info.Target = rules.Roster().NameOf(finding.Target);
    info.Strike = &finding.Strike;
  }
  return info;
}

}  // namespace

TLineRendering::TLineRendering(const TRuleSet& rules, const TMarkupWriter& writer,
                               bool terminalFont, bool countDamage, const TPrivacy* privacy)
    : rules_(rules),
      privacy_(privacy),
      classifier_(rules, writer.LineForm().Escaping, countDamage, writer.LineForm().ReadsPlain),
      colorizer_(writer.LineForm().Texts, writer.LineForm().Escaping, terminalFont,
                 writer.LineForm().ReadsMarks),
      form_(writer.Renderer()),
      detail_(writer.LineForm().Detail),
      countDamage_(countDamage) {}

void TLineRendering::Start(const TState& state, TRenderedLines& out) {
  colorizer_.SetState(state.Colours);
  lastSource_ = state.LastSource;
  form_->Start(state.Form, out);
}

void TLineRendering::Line(std::string_view line, const TFinding& examined, std::uint64_t number,
                          TRenderedLines& out) {
  const TFinding* finding = &examined;
  bool hidden = false;
  if (privacy_) {
    hidden = examined.Hidden;
    // Written with its players renamed, and looked at as it is written: its rule, and what the
    // accounting read in it, are the line's own.
    if (!hidden && privacy_->Names && privacy_->Names->Replace(line, renamed_)) {
      line = renamed_;
      reread_ = examined;
      classifier_.Reread(line, reread_, scratch_);
      finding = &reread_;
    }
  }
  const TRuleFacts* facts = FactsOf(rules_, *finding);
  TLineInfo info = LineInfoOf(rules_, line, *finding, facts, detail_, countDamage_);
  info.Number = number;
  info.Hidden = hidden;
  if (detail_ == TLineDetail::All && info.Strike) {
    // As the ledger keeps it: every counted line that names its attacker makes it the last one.
    if (info.Source.empty()) {
      if (CreditsLastSource(info.Damage)) info.LastSource = rules_.Roster().NameOf(lastSource_);
    } else {
      lastSource_ = finding->Source;
    }
  }
  const TLineKind kind = facts ? facts->Kind : TLineKind::Unmatched;
  const TOutLine& output = colorizer_.Colorize(line, kind, finding->Words, finding->Safe);
  info.Recognition = colorizer_.Recognition();
  form_->Line(output, info, out);
}

bool TLineRendering::Close(TRenderedLines& out) {
  const TOutLine* close = colorizer_.Finish();
  if (!close) return false;
  form_->Line(*close, TLineInfo{}, out);
  return true;
}

TLineRendering::TState TLineRendering::Resumed(const TState& state) const {
  TState resumed = state;
  resumed.Colours.PartyTableClosed = resumed.Colours.StatsTableClosed = true;
  resumed.Form = form_->Resumed(state.Form);
  return resumed;
}

void TLineRendering::EndPart(TRenderedLines& out) {
  Close(out);
  form_->EndPart(out);
}

}  // namespace tavrix
