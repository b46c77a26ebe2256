#include "cli/args.h"

#include <sys/stat.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdlib>
#include <deque>
#include <optional>
#include <thread>
#include <utility>

#include "cli/messages.h"
#include "rules/starter.h"
#include "run/controls.h"
#include "text/atomicfile.h"
#include "text/failure.h"
#include "text/paths.h"

namespace tavrix::cli {

namespace {

// What the arguments gave a control, as the option parser fills it in.
struct TGiven {
  const TControl* Control = nullptr;
  CLI::Option* Option = nullptr;  // of a choice or a number
  bool Flag = false;              // of a check box: its flag
  std::string Text;               // of a choice: its value
  int Whole = 0;                  // the same, of a choice of whole numbers
  long long Number = 0;           // of a number
  // The choices with a flag of their own, each with whether the flag was given.
  std::vector<std::pair<const TControlChoice*, bool>> Flags;
};

// A choice of whole numbers is read as a number, so that a word is told as no number.
bool OfWholeNumbers(const TControl& control) {
  for (const TControlChoice& choice : control.Choices) {
    if (choice.Value.empty() || choice.Value.find_first_not_of("0123456789") != std::string::npos) {
      return false;
    }
  }
  return true;
}

// Adds the control's option and flags to the parser, filling in given.
void Bind(CLI::App& app, TGiven& given) {
  const TControl& control = *given.Control;
  switch (control.Kind) {
    case TControlKind::CheckBox:
      app.add_flag(control.Option, given.Flag);
      return;
    case TControlKind::Number:
      // The parser gives a number past the range of its type as the end of the range: such a
      // number is refused as one that does not fit -j's is.
      given.Option = app.add_option(control.Option, given.Number)
                         ->check(CLI::Validator(
                             [](const std::string& text) -> std::string {
                               errno = 0;
                               std::strtoll(text.c_str(), nullptr, 0);
                               return errno == ERANGE ? text + " is out of range" : "";
                             },
                             "", ""));
      return;
    case TControlKind::Text:
      given.Option = app.add_option(control.Option, given.Text);
      return;
    case TControlKind::Choice:
      break;
  }
  for (const TControlChoice& choice : control.Choices) {
    if (!choice.Flag.empty()) given.Flags.emplace_back(&choice, false);
  }
  for (auto& [choice, on] : given.Flags) app.add_flag(choice->Flag, on);
  std::vector<std::string> values;
  for (const TControlChoice& choice : control.Choices) {
    if (choice.Spelled) values.push_back(choice.Value);
  }
  if (control.Unknown == TUnknownValue::Named) {
    given.Option = app.add_option(control.Option, given.Text);
  } else if (OfWholeNumbers(control)) {
    std::vector<int> numbers;
    for (const std::string& value : values) numbers.push_back(std::stoi(value));
    given.Option = app.add_option(control.Option, given.Whole)->check(CLI::IsMember(numbers));
  } else {
    given.Option = app.add_option(control.Option, given.Text)->check(CLI::IsMember(values));
  }
}

bool OptionGiven(const TGiven& given) { return given.Option && given.Option->count() > 0; }

// Whether the arguments name the control at all.
bool AskedFor(const TGiven& given) {
  if (given.Flag || OptionGiven(given)) return true;
  for (const auto& [choice, on] : given.Flags) {
    if (on) return true;
  }
  return false;
}

// The choice the arguments give the control, its default when they give none.
const TControlChoice& Chosen(const TGiven& given) {
  const TControl& control = *given.Control;
  const TControlChoice* chosen = ChoiceOf(control, control.Default);
  if (control.Kind == TControlKind::CheckBox) {
    if (given.Flag) {
      for (const TControlChoice& choice : control.Choices) {
        if (choice.Spelled) chosen = &choice;
      }
    }
    return *chosen;
  }
  const TControlChoice* flagged = nullptr;
  for (const auto& [choice, on] : given.Flags) {
    if (on) flagged = choice;
  }
  if (flagged) chosen = flagged;
  if (OptionGiven(given)) {
    const std::string value = OfWholeNumbers(control) ? std::to_string(given.Whole) : given.Text;
    const TControlChoice* named = ChoiceOf(control, value);
    if (!named || !named->Spelled) throw TUsageError(UnknownValueMessage(control, value));
    if (flagged && flagged != named) {
      throw TUsageError(TwoChoicesMessage(control, *flagged, value));
    }
    chosen = named;
  }
  return *chosen;
}

const TGiven& GivenOf(const std::deque<TGiven>& all, std::string_view name) {
  for (const TGiven& given : all) {
    if (given.Control->Name == name) return given;
  }
  throw std::out_of_range("no control " + std::string(name));
}

// Whether the control is set to other than its default.
bool IsSet(const TGiven& given) {
  const TControlKind kind = given.Control->Kind;
  if (kind == TControlKind::Number || kind == TControlKind::Text) return OptionGiven(given);
  return &Chosen(given) != ChoiceOf(*given.Control, given.Control->Default);
}

// Checks what the arguments give the control, and sets it in the request.
void Take(const TGiven& given, const std::deque<TGiven>& all, TRequest& request) {
  const TControl& control = *given.Control;
  const bool number = control.Kind == TControlKind::Number;
  const bool text = control.Kind == TControlKind::Text;
  const TControlChoice* chosen = number || text ? nullptr : &Chosen(given);
  if (AskedFor(given)) {
    if (!control.Needs.empty() && !IsSet(GivenOf(all, control.Needs)) &&
        !(control.NeedlessFor && control.NeedlessFor(FormRow(request.Options.Form)))) {
      throw TUsageError(NeedsMessage(control));
    }
    for (const std::string& other : control.Excludes) {
      const TGiven& excluded = GivenOf(all, other);
      if (AskedFor(excluded)) throw TUsageError(ExcludesMessage(control, *excluded.Control));
    }
    if (control.OnlyForItsForms && !Concerns(control, request.Options.Form)) {
      throw TUsageError(OtherFormMessage(control));
    }
    if (number && given.Number < control.Least) throw TUsageError(LeastMessage(control));
  }
  if (chosen) {
    chosen->Apply(request);
  } else if (OptionGiven(given) && text) {
    const std::string wrong = control.SetText(request, given.Text);
    if (!wrong.empty()) throw TUsageError(wrong);
  } else if (OptionGiven(given)) {
    control.SetNumber(request, given.Number);
  }
}

// The controls are taken in the order their checks can be made: those that depend on another
// option being given first, then those whose value is all there is to check (the form among
// them), then those the form decides about.
int Stage(const TControl& control) {
  if (control.Concerns || control.NeedlessFor) return 2;
  return control.Needs.empty() ? 1 : 0;
}

}  // namespace

TPlan ParseArguments(int argc, char** argv) {
  CLI::App app{kProgram};
  app.set_help_flag();
  bool help = false, version = false, checkRules = false, suggestRules = false, follow = false;
  std::string initRules;
  const unsigned cores = std::thread::hardware_concurrency();
  int jobs = cores > 0 ? static_cast<int>(cores) : 1;
  std::string rules, output;
  std::vector<std::string> captures;
  std::deque<TGiven> given;
  app.add_flag("--help", help);
  app.add_flag("--version", version);
  for (const TControl& control : Controls()) {
    given.emplace_back().Control = &control;
    Bind(app, given.back());
  }
  app.add_option("--rules", rules);
  app.add_option("-o", output);
  std::string reportPath;
  app.add_option("--report-path", reportPath);
  app.add_option("-j", jobs);
  std::string index;
  app.add_option("--index", index);
  app.add_flag("--check-rules", checkRules);
  app.add_flag("--suggest-rules", suggestRules);
  app.add_option("--init-rules", initRules);
  app.add_flag("--follow", follow);
  app.add_option("CAPTURE", captures);
  app.allow_extras(false);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    throw TUsageError(e.what());
  }

  TPlan plan;
  if (help || version) {
    plan.Action = help ? TPlan::TAction::Help : TPlan::TAction::Version;
    return plan;
  }
  const TGiven& explain = GivenOf(given, kExplain);
  const std::string& explainOption = explain.Control->Option;
  if (app.count("--init-rules")) {
    // The folder is made when missing.
    if (app.count("--rules") && rules.empty()) throw TUsageError("empty rule folder");
    if (checkRules) throw TUsageError("--init-rules and --check-rules do not go together");
    if (suggestRules) throw TUsageError("--init-rules and --suggest-rules do not go together");
    if (app.count("--index")) throw TUsageError("--init-rules and --index do not go together");
    if (follow) throw TUsageError("--init-rules and --follow do not go together");
    if (explain.Flag) {
      throw TUsageError("--init-rules and " + explainOption + " do not go together");
    }
    if (!captures.empty()) throw TUsageError("--init-rules takes no capture");
    if (initRules.empty()) {
      throw TUsageError("--init-rules takes your character's name, or You to list yourself alone");
    }
    if (const std::string wrong = PlayerNameProblem(initRules); !wrong.empty()) {
      throw TUsageError("--init-rules: " + Shown(initRules) + ": " + wrong);
    }
    plan.Action = TPlan::TAction::InitRules;
    plan.Player = initRules;
    plan.RulesGiven = !rules.empty();
    plan.RuleFolder = rules.empty() ? DefaultRuleFolder() : rules;
    return plan;
  }
  // A mistyped folder would otherwise convert with no rules at all, or check none.
  if (app.count("--rules")) {
    if (rules.empty()) throw TUsageError("empty rule folder");
    struct stat info;
    if (::stat(rules.c_str(), &info) != 0) {
      throw TUsageError("--rules: " + rules + ": " + TIOFailure::FromErrno(errno).what());
    }
    if (!S_ISDIR(info.st_mode)) throw TUsageError("--rules: " + rules + ": not a folder");
  }
  if (checkRules && suggestRules) {
    throw TUsageError("--suggest-rules and --check-rules do not go together");
  }
  if (checkRules) {
    if (explain.Flag) {
      throw TUsageError("--check-rules and " + explainOption + " do not go together");
    }
    if (!captures.empty()) throw TUsageError("--check-rules takes no capture");
    if (follow) throw TUsageError("--check-rules and --follow do not go together");
    plan.Action = TPlan::TAction::CheckRules;
    plan.RuleFolder = rules.empty() ? DefaultRuleFolder() : rules;
    return plan;
  }
  if (suggestRules) {
    // It converts nothing: of the conversion's options only how the captures are read applies.
    const std::string& input = ControlNamed("input").Option;
    for (const TGiven& control : given) {
      if (AskedFor(control) && control.Control->Option != input) {
        throw TUsageError("--suggest-rules and " + control.Control->Option + " do not go together");
      }
    }
    for (const char* option : {"-o", "--report-path", "-j", "--index", "--follow"}) {
      if (app.count(option)) {
        throw TUsageError(std::string("--suggest-rules and ") + option + " do not go together");
      }
    }
    if (captures.empty()) throw TUsageError("--suggest-rules needs a capture");
    for (const std::string& capture : captures) {
      if (capture.empty()) throw TUsageError("empty capture name");
    }
    Take(GivenOf(given, "input"), given, plan.Run);
    plan.Action = TPlan::TAction::SuggestRules;
    plan.Captures = std::move(captures);
    plan.RuleFolder = rules.empty() ? DefaultRuleFolder() : rules;
    return plan;
  }
  if (app.count("--index")) {
    if (index.empty()) throw TUsageError("empty index folder");
    // The index's pages are its own: its sessions' documents go nowhere else, each with its
    // report, of the whole capture.
    for (const char* other : {"-o", "--report-path"}) {
      if (app.count(other))
        throw TUsageError(std::string("--index and ") + other + " do not go together");
    }
    if (explain.Flag) throw TUsageError("--index and " + explainOption + " do not go together");
    if (follow) throw TUsageError("--index and --follow do not go together");
  }
  if (captures.empty()) throw TUsageError("no capture given");
  for (const std::string& capture : captures) {
    if (capture.empty()) throw TUsageError("empty capture name");
  }
  if (app.count("-o") && output.empty()) throw TUsageError("empty output path");
  if (!output.empty() && captures.size() > 1) throw TUsageError("-o takes a single capture");
  if (app.count("--report-path")) {
    if (reportPath.empty()) throw TUsageError("empty report path");
    if (reportPath == "-") throw TUsageError("--report-path takes a file's path, not -");
    if (captures.size() > 1) throw TUsageError("--report-path takes a single capture");
  }
  if (jobs < 1) throw TUsageError("-j takes a number of 1 or more");
  if (follow && captures.size() > 1) throw TUsageError("--follow takes a single capture");
  if (follow && explain.Flag) {
    throw TUsageError("--follow and " + explainOption + " do not go together");
  }
  if (explain.Flag && captures.size() > 1) {
    throw TUsageError(explainOption + " takes a single capture");
  }
  if (explain.Flag && !output.empty()) {
    throw TUsageError(explainOption + " writes to standard output, not -o");
  }
  // The explanation takes the place of the document, on standard output.
  if (explain.Flag) output = "-";
  // A descriptor of the program's own (/dev/stdout, /dev/fd/3) is written as -o - writes
  // standard output, and not as the file it leads to: that file would be replaced, and what the
  // descriptor was appending to lost.
  if (!output.empty() && output != "-") {
    if (const std::optional<int> fd = OwnDescriptor(TFileSystem::Real(), output)) {
      plan.OutputDescriptor = *fd;
      output = "-";
    }
  }
  // A document followed is replaced at every change, which standard output cannot be.
  if (follow && output == "-") throw TUsageError("--follow writes a file, not standard output");

  for (const int stage : {0, 1, 2}) {
    // An index is of pages: the options of the page are taken as for --format page.
    if (stage == 2 && !index.empty()) {
      if (plan.Run.Options.Form != TForm::Page && AskedFor(GivenOf(given, "form"))) {
        throw TUsageError("--index writes pages: --format page or none");
      }
      plan.Run.Options.Form = TForm::Page;
    }
    for (const TGiven& control : given) {
      if (Stage(*control.Control) == stage) Take(control, given, plan.Run);
    }
  }
  if (!index.empty()) {
    for (const char* name : {"report", "duration", "fight", "lines", "summary"}) {
      for (const TGiven& control : given) {
        if (control.Control->Name == name && AskedFor(control)) {
          throw TUsageError("--index and " + control.Control->Option + " do not go together");
        }
      }
    }
  }
  const std::string& reportOption = ControlNamed("report").Option;
  if (!reportPath.empty() && plan.Run.Report == TReportForm::None) {
    throw TUsageError("--report-path needs " + reportOption);
  }
  // A report is named after its document and made beside it: beside standard output it has no
  // name, and beside a device (/dev/null) it would be a file among the system's devices. Refused,
  // not left out with a warning, since the report was asked for and the run would look done.
  if (plan.Run.Report != TReportForm::None && output == "-" && reportPath.empty()) {
    throw TUsageError(reportOption +
                      ": with the document on standard output the report needs "
                      "--report-path PATH");
  }
  if (plan.Run.Report != TReportForm::None && reportPath.empty() && !output.empty() &&
      output != "-") {
    struct stat info;
    if (::stat(output.c_str(), &info) == 0 && (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode))) {
      throw TUsageError(reportOption + ": no report beside the device " + output);
    }
  }
  plan.Captures = std::move(captures);
  plan.Output = std::move(output);
  plan.ReportPath = std::move(reportPath);
  plan.RuleFolder = rules.empty() ? DefaultRuleFolder() : rules;
  plan.RulesGiven = !rules.empty();
  plan.Jobs = static_cast<std::size_t>(jobs);
  plan.Index = std::move(index);
  plan.Follow = follow;
  return plan;
}

}  // namespace tavrix::cli
