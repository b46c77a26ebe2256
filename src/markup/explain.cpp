/*
 * Writes a header row, then one row of six tab-separated columns for each numbered capture line.
 * MakeExplainWriter wraps the writer of the chosen form, which is asked for its mark texts,
 * escaping and need of marks but never given a line, so nothing of the document reaches the output
 * the two share. Each row is built in one reused string and written whole.
 */
#include "markup/explain.h"

#include "rules/classifier.h"
#include "text/bytes.h"

namespace tavrix {

namespace {

// How the accounting counted a line: the damage and the kind of blow.
void AppendStrike(std::string& out, TDamageKind kind, const TStrike& strike) {
  auto damage = [&](const char* how) {
    out += std::to_string(strike.Damage);
    out += ' ';
    out += how;
  };
  switch (kind) {
    case TDamageKind::Hit:
      // Critical wins over surprise: a strike of 40 with both flags reads "40 critical".
      damage(strike.Critical ? "critical" : strike.Surprise ? "surprise" : "hit");
      break;
    case TDamageKind::Miss:
      // A miss gets a word without a number, and dodge is tested before deflection.
      out += strike.Dodged ? "dodge" : strike.Deflected ? "deflected" : "miss";
      break;
    case TDamageKind::Spell:
      damage("spell");
      break;
    case TDamageKind::RoomSpell:
      damage("room spell");
      break;
    case TDamageKind::Special:
      damage("special");
      break;
    case TDamageKind::None:
      break;
  }
}

class TExplainWriter : public TMarkupWriter {
 public:
  TExplainWriter(std::unique_ptr<TMarkupWriter> form, TTextOutput& out)
      : form_(std::move(form)), out_(out) {}

  const TMarkTexts& Texts() const override { return form_->Texts(); }
  TEscaping Escaping() const override { return form_->Escaping(); }
  bool ReadsMarks() const override { return form_->ReadsMarks(); }

  void Head() override { out_.WriteText("line\tclassified by\tattacker\ttarget\tdamage\ttext\n"); }

  void Line(const TOutLine&, const TLineInfo& info) override {
    if (info.Number == 0) return;  // the close of a table: no line of the capture
    std::string& line = line_;
    line.clear();
    line += std::to_string(info.Number);
    line += '\t';
    if (info.Matched) {
      line += info.RuleFile;
      line += ':';
      line += std::to_string(info.RuleLine);
      line += ' ';
      AppendVisible(line, info.Class);
    }
    // Lines of no rule, and those of a rule of the unmatched class, go to the recognitions.
    if (!info.Matched || LineKindOf(info.Class) == TLineKind::Unmatched) {
      // Here a matched line shows both its rule with the class and, after this space, the
      // recognition; an unmatched line shows the recognition alone.
      if (info.Matched) line += ' ';
      if (info.Recognition != TRecognition::None) line += "built-in ";
      line += RecognitionName(info.Recognition);
    }
    line += '\t';
    AppendVisible(line, info.Source);
    line += '\t';
    AppendVisible(line, info.Target);
    line += '\t';
    // Without a strike the column stays empty, but its tab is still written, so the text is still
    // the sixth column.
    if (info.Strike) AppendStrike(line, info.Damage, *info.Strike);
    line += '\t';
    AppendVisible(line, info.Raw);
    line += '\n';
    out_.WriteText(line);
  }

  void Summary(const TSummaryTable&) override {}
  void End() override {}

 private:
  std::unique_ptr<TMarkupWriter> form_;  // only asked how the form places its marks
  TTextOutput& out_;
  std::string line_;
};

}  // namespace

std::unique_ptr<TMarkupWriter> MakeExplainWriter(const TWriterOptions& options, TTextOutput& out) {
  TWriterOptions form = options;
  form.Explain = false;
  // Both writers are given the same out, held here by reference, so it must outlive the returned
  // writer.
  return std::make_unique<TExplainWriter>(MakeWriter(form, out), out);
}

}  // namespace tavrix
