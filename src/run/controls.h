// The options of a conversion, one row each, as the command line, the window and the web page
// offer them: what a control is called and shows, the values it takes and what each sets in a
// request, which forms it does anything for, and how the command line spells it and tells of it.
// A new option is a row here; a new form, a row of Forms(), is a choice of the row "form" by
// itself, with its name, label and help.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "markup/forms.h"
#include "run/run.h"

namespace tavrix {

enum class TControlKind {
  CheckBox,  // its two choices, off then on; on the command line a flag for the one spelled
  Choice,    // one of several; on the command line an option followed by the choice's value
  Number,    // a whole number of at least Least, or none: the run goes without it
  Text,      // words of its own (fight numbers, a range of lines), or none
};

// How the command line tells of a value that none of a control's choices has.
enum class TUnknownValue {
  Named,   // in a message of its own: "unknown palette 'sepia' (readable or classic)"
  Listed,  // as its option parser tells of it: "--input: bogus not in {auto,text,terminal}"
};

struct TControlChoice {
  std::string Value;  // as the page sends it, and as the command line's option takes it
  std::string Label;  // as the page shows it; a check box's choices have none
  // Whether the command line has a word for it: the flag of a check box picks its choice that
  // is spelled, and the option of a choice takes the values of the spelled ones (--report takes
  // no "none").
  bool Spelled = true;
  std::string Flag;  // a flag of its own that picks it too (--forum); "" for none
  std::function<void(TRequest&)> Apply;
};

struct TControl {
  std::string Name;   // as the page sends it
  std::string Label;  // as the page and the window show it
  std::string Help;   // a line under it on the page; may be ""
  TControlKind Kind = TControlKind::Choice;
  std::string Default;  // of a check box or a choice: the value it starts with
  std::vector<TControlChoice> Choices;
  // Of a number: the least it takes, what it counts ("minutes"; may be "") and what it sets.
  long long Least = 0;
  std::string Unit;
  std::function<void(TRequest&, long long)> SetNumber;
  // Of a text: sets what it asks for, or gives why it will not do (a usage error of the command
  // line, the page's message); "" when it will.
  std::function<std::string(TRequest&, std::string_view)> SetText;
  // Of a text that is a list of words separated by commas: the words it takes, which the window
  // and the page offer as check boxes of their own; empty for a text of another kind.
  std::vector<std::string> Words;
  // The controls that do not go with it: given both, the command line refuses them.
  std::vector<std::string> Excludes;
  // The forms it does anything for; all when null.
  bool (*Concerns)(const TFormRow& form) = nullptr;
  // The control that must be set, to other than its default, for this one to do anything; ""
  // when there is none.
  std::string Needs;
  // The forms for which it does something without what it needs (the page shows the experience
  // per hour of a duration without a report); none when null.
  bool (*NeedlessFor)(const TFormRow& form) = nullptr;
  // On the command line: the option (of a check box, its flag), the word for its value in the
  // help and the usage, and its help: lines of text, each wrapped as it needs.
  std::string Option;
  std::string Metavar;
  std::string CommandHelp;
  // Whether the command line refuses the option with a form the control does not concern (it
  // takes the others, which change nothing then), and how it tells of an unknown value.
  bool OnlyForItsForms = false;
  TUnknownValue Unknown = TUnknownValue::Listed;
};

// Every control, in the order the front ends offer them.
const std::vector<TControl>& Controls();
// The control of the name; std::out_of_range for none, a mistake of the program's.
const TControl& ControlNamed(std::string_view name);
// The choice of the value; null for none.
const TControlChoice* ChoiceOf(const TControl& control, std::string_view value);
// Whether the control does anything for the form.
bool Concerns(const TControl& control, TForm form);
// The ways the command line asks for the choice, each its words separated by blanks:
// "--format forum" and "--forum"; none for a choice it has no word for.
std::vector<std::string> Spellings(const TControl& control, const TControlChoice& choice);

// The command line's usage errors about a control.
// "unknown palette 'sepia' (readable or classic)"
std::string UnknownValueMessage(const TControl& control, std::string_view value);
// "--forum and --format page ask for two forms": the flag of a choice and the option's value.
std::string TwoChoicesMessage(const TControl& control, const TControlChoice& flagged,
                              std::string_view value);
// "--duration needs --report"
std::string NeedsMessage(const TControl& control);
// "--palette is for --format page, bbcode or discord"
std::string OtherFormMessage(const TControl& control);
// "--duration takes a number of minutes of 1 or more"
std::string LeastMessage(const TControl& control);

// "--fight and --lines do not go together"
std::string ExcludesMessage(const TControl& control, const TControl& other);

// The value of a control as the window and the page hold it: of a check box or a choice, the
// value of its choice; of a number or a text, what was typed, "" for none.
using TControlValues = std::function<std::string(const TControl& control)>;
// Whether the control does anything with the values of every control: it concerns the form
// they choose, and the control it needs is set to other than its default.
bool Active(const TControl& control, const TControlValues& values);
// Sets the request as the values say: a check box or a choice of a value "" takes its default, a
// number of "" or of a control not Active is not used, a text of "" neither. Gives "" when they
// will do, else why not: a value no choice has, a number below its least, a text that will not
// do, two controls that do not go together.
std::string ApplyValues(TRequest& request, const TControlValues& values);

// The web page's message of a number that will not do: "Characters per post takes a whole
// number of 100 or more."
std::string PageNumberMessage(const TControl& control);

}  // namespace tavrix
