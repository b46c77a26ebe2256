// The description of the page's controls, as the page builds them and as its tests map the command
// line's options onto them: the core's table (run/controls.h) as JSON.
#include <algorithm>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "glue.h"
#include "markup/forms.h"
#include "run/controls.h"
#include "text/json.h"
#include "text/version.h"

namespace tavrix::webpage {

namespace {

// The controls of the kinds given as a list under name, each as describe writes its members.
template <typename TDescribe>
void AppendControls(std::string& out, std::string_view name,
                    std::initializer_list<TControlKind> kinds, TDescribe describe) {
  AppendRaw(out, name, "[");
  bool first = true;
  for (const TControl& control : Controls()) {
    if (std::find(kinds.begin(), kinds.end(), control.Kind) == kinds.end()) continue;
    if (!first) out += ',';
    first = false;
    out += '{';
    describe(control);
    out += '}';
  }
  out += ']';
}

// What a control does anything for: the forms it concerns (by --format's names) and the control
// it needs set to other than its default ("" for none), so that the page holds it otherwise.
void AppendUse(std::string& out, const TControl& control) {
  AppendRaw(out, "forms", "[");
  bool first = true;
  for (const TFormRow& form : Forms()) {
    if (!Concerns(control, form.Form)) continue;
    if (!first) out += ',';
    first = false;
    AppendJsonString(out, form.Name);
  }
  out += ']';
  AppendField(out, "needs", control.Needs);
  if (!control.Needs.empty()) AppendField(out, "needsDefault", ControlNamed(control.Needs).Default);
  // The forms it does something for without what it needs.
  AppendRaw(out, "needless", "[");
  first = true;
  for (const TFormRow& form : Forms()) {
    if (!control.NeedlessFor || !control.NeedlessFor(form)) continue;
    if (!first) out += ',';
    first = false;
    AppendJsonString(out, form.Name);
  }
  out += ']';
}

}  // namespace

std::string Describe() {
  std::string out = "{";
  AppendField(out, "version", kVersion);
  AppendRaw(out, "starterBytes", std::to_string(kStarterRulesSize));
  AppendControls(out, "controls", {TControlKind::CheckBox, TControlKind::Choice},
                 [&out](const TControl& control) {
                   AppendField(out, "name", control.Name);
                   AppendField(out, "label", control.Label);
                   AppendField(out, "help", control.Help);
                   AppendRaw(out, "checkBox",
                             control.Kind == TControlKind::CheckBox ? "true" : "false");
                   AppendField(out, "default", control.Default);
                   AppendUse(out, control);
                   AppendRaw(out, "choices", "[");
                   for (const TControlChoice& choice : control.Choices) {
                     if (&choice != control.Choices.data()) out += ',';
                     out += '{';
                     AppendField(out, "value", choice.Value);
                     AppendField(out, "label", choice.Label);
                     // Each way the command line asks for it, for the tests that compare the two.
                     AppendRaw(out, "flags", "[");
                     const std::vector<std::string> spellings = Spellings(control, choice);
                     for (const std::string& spelling : spellings) {
                       if (&spelling != spellings.data()) out += ',';
                       AppendJsonString(out, spelling);
                     }
                     out += "]}";
                   }
                   out += ']';
                 });
  // A number the page asks for in a box of its own: left empty, the run goes without it, as the
  // command line without its option.
  AppendControls(out, "numbers", {TControlKind::Number}, [&out](const TControl& number) {
    AppendField(out, "name", number.Name);
    AppendField(out, "label", number.Label);
    AppendField(out, "help", number.Help);
    AppendField(out, "flag", number.Option);
    AppendRaw(out, "least", std::to_string(number.Least));
    AppendUse(out, number);
  });
  // Words the page asks for in a box of their own (an excerpt's fights or lines): left empty, the
  // run goes without them.
  AppendControls(out, "texts", {TControlKind::Text}, [&out](const TControl& text) {
    AppendField(out, "name", text.Name);
    AppendField(out, "label", text.Label);
    AppendField(out, "help", text.Help);
    AppendField(out, "flag", text.Option);
    AppendField(out, "example", text.Metavar);
    AppendUse(out, text);
    AppendRaw(out, "words", "[");
    for (const std::string& word : text.Words) {
      if (&word != text.Words.data()) out += ',';
      AppendJsonString(out, word);
    }
    out += ']';
  });
  out += '}';
  return out;
}

}  // namespace tavrix::webpage
