/*
 * Derives from a request what a run is set up with: the rule set, the writer's options and how the
 * capture is read. The functions share no state; ClassesOf works on a loaded rule set, such as
 * RulesOf returns.
 */
#include "run/stages.h"

#include <cstdlib>
#include <unordered_set>

#include "text/paths.h"
#include "text/terminal.h"

namespace tavrix {

namespace {

// Beside the document, on the same file system and as private as its folder; for standard output
// the system's temporary folder.
std::string TempFolderFor(const std::string& output) {
  if (output == "-") {
    const char* tmp = std::getenv("TMPDIR");
    // TMPDIR set but empty counts as unset, so the folder is never an empty path.
    return tmp && *tmp ? tmp : "/tmp";
  }
  return FolderOf(output);
}

}  // namespace

TWriterOptions WriterOptionsOf(const TRequest& request, TFileSystem& fs) {
  TWriterOptions form;
  form.Form = request.Options.Form;
  form.TerminalFont = request.Options.TerminalFont;
  form.FontSize = request.Options.FontSize;
  form.Explain = request.Options.Explain;
  form.Palette = request.Options.Palette;
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, keeping the whole name;
  // "logs/a.txt" gives "a.txt".
  form.Title = request.Capture.substr(request.Capture.rfind('/') + 1);
  // Only the pointer is kept, so fs must outlive the options.
  form.Files = &fs;
  form.MaxChars = request.Options.MaxChars;
  form.TempFolder = TempFolderFor(request.Output);
  form.Charts = request.Options.Charts;
  form.Live = request.Options.Live;
  form.FiguresFirst = request.Excerpt.Kind == TExcerpt::TKind::Fights;
  form.SummaryAlone = request.Excerpt.Kind == TExcerpt::TKind::SummaryOnly;
  form.ForumProfile = request.Options.ForumProfile;
  form.Document = request.Output;
  return form;
}

// The rule set's classes, each once, in the order they first come.
std::vector<std::string_view> ClassesOf(const TRuleSet& rules) {
  std::vector<std::string_view> classes;
  std::unordered_set<std::string_view> seen;
  for (std::size_t i = 0; i < rules.Index().Size(); ++i) {
    const std::string_view cls = rules.Class(i);
    // Both containers hold views, not copies: the text behind rules.Class must outlive the result.
    if (seen.insert(cls).second) classes.push_back(cls);
  }
  return classes;
}

std::shared_ptr<const TRuleSet> RulesOf(const TRequest& request, TFileSystem& fs) {
  return request.RuleSets ? request.RuleSets->Get(request.RuleFolder, fs)
                          : TRuleSet::Load(request.RuleFolder, fs);
}

bool ReadsAsTerminal(const TRequest& request, TTextInput& input) {
  // The input is examined only in Auto mode; Terminal decides without touching it.
  return request.Input == TInputMode::Terminal ||
         (request.Input == TInputMode::Auto && LooksLikeTerminalStream(input));
}

}  // namespace tavrix
