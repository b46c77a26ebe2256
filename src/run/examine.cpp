#include "run/examine.h"

#include "markup/writer.h"
#include "rules/ruleset.h"
#include "run/stages.h"

namespace tavrix {

bool ReadsAsText(const TRequest& request, TFileSystem& fs) {
  TTextInput input(fs);
  input.Open(request.Capture);
  const bool text = !ReadsAsTerminal(request, input);
  input.Close();
  return text;
}

TLineSpans LinesOf(const TRequest& request, TFileSystem& fs, TLineEnds ends) {
  TLineSpans spans;
  TTextInput input(fs);
  input.Open(request.Capture);
  if (ReadsAsTerminal(request, input)) return spans;
  input.AssumeEnds(ends);
  std::string line;
  std::uint64_t start = 0;
  while (!input.AtEnd()) {
    input.ReadLine(line);
    spans.Starts.push_back(start);
    // A line too long to say is the end of what can be examined beforehand.
    if (line.size() > UINT32_MAX) break;
    spans.Sizes.push_back(static_cast<std::uint32_t>(line.size()));
    start = input.Consumed();
  }
  spans.Starts.resize(spans.Sizes.size());
  input.Close();
  return spans;
}

std::vector<TFinding> ExamineLines(const TRequest& request, TFileSystem& fs,
                                   std::span<const std::string_view> lines) {
  const std::shared_ptr<const TRuleSet> rules = RulesOf(request, fs);
  // The writer says how its form looks at a line; it writes nothing here.
  TTextOutput unused(fs);
  const std::unique_ptr<TMarkupWriter> writer = MakeWriter(WriterOptionsOf(request, fs), unused);
  TClassifier classifier(*rules, writer->LineForm().Escaping, request.Options.CountDamage,
                         writer->LineForm().ReadsPlain);
  // As the run finds them: the lines it leaves out too.
  if (!request.Options.Explain && request.Redact.Any()) classifier.LeaveOut(request.Redact);
  TClassifier::TScratch scratch;
  std::vector<TFinding> findings(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i)
    findings[i] = classifier.Examine(lines[i], scratch);
  return findings;
}

}  // namespace tavrix
