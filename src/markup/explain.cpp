#include "markup/explain.h"

#include <string>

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

// A line of the explanation is a function of the line alone.
class TExplainRenderer : public TLineRenderer {
 public:
  void Line(const TOutLine&, const TLineInfo& info, TRenderedLines& out) override {
    // The close of a table is no line of the capture.
    if (info.Number == 0 || info.Hidden) {
      out.EndLine();
      return;
    }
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
      if (info.Matched) line += ' ';
      if (info.Recognition != TRecognition::None) line += "built-in ";
      line += RecognitionName(info.Recognition);
    }
    line += '\t';
    if (info.Source.empty() && !info.LastSource.empty()) {
      // The accounting credits it to the last attacker named before it.
      line += "(last: ";
      AppendVisible(line, info.LastSource);
      line += ')';
    } else {
      AppendVisible(line, info.Source);
    }
    line += '\t';
    AppendVisible(line, info.Target);
    line += '\t';
    if (info.Strike) AppendStrike(line, info.Damage, *info.Strike);
    line += '\t';
    AppendVisible(line, info.Raw);
    line += '\n';
    out.Output.append(line);
    out.EndLine();
  }

 private:
  std::string line_;
};

class TExplainWriter : public TMarkupWriter {
 public:
  // The lines are classified as for the form's document: its marks and escaping, told all of
  // what was found in each line.
  TExplainWriter(const TLineForm& form, TTextOutput& out) : form_(form), out_(out) {
    form_.Detail = TLineDetail::All;
    form_.ReadsPlain = false;
  }

  const TLineForm& LineForm() const override { return form_; }
  std::unique_ptr<TLineRenderer> Renderer() const override {
    return std::make_unique<TExplainRenderer>();
  }
  void Head() override { out_.WriteText("line\tclassified by\tattacker\ttarget\tdamage\ttext\n"); }
  void Take(const TRenderedLines& lines, std::size_t from) override {
    out_.WriteText(lines.From(from));
  }
  void Summary(const TSummaryTable&) override {}
  void End() override {}

 private:
  TLineForm form_;
  TTextOutput& out_;
};

}  // namespace

std::unique_ptr<TMarkupWriter> MakeExplainWriter(const TWriterOptions& options, TTextOutput& out) {
  TWriterOptions form = options;
  form.Explain = false;
  // The form's writer is only asked how it takes its lines; it writes nothing.
  const std::unique_ptr<TMarkupWriter> writer = MakeWriter(form, out);
  return std::make_unique<TExplainWriter>(writer->LineForm(), out);
}

}  // namespace tavrix
