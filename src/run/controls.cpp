/*
 * Builds one table of the options a conversion takes and turns the values given for them into
 * settings of a TRequest. Controls() makes the table on its first call and keeps it; the lookups,
 * the messages and Active() all read from it, so a name, default or choice is written down once. A
 * caller hands ApplyValues() a callback that returns the text given for a control, and it runs the
 * choices first, then numbers and texts, then the check for options that exclude each other.
 * Failures come back as a message, and an empty string means success.
 */
#include "run/controls.h"

#include <charconv>
#include <cstdint>
#include <stdexcept>

#include "markup/writer.h"

namespace tavrix {

namespace {

// "a", "a or b", "a, b or c".
std::string OneOf(const std::vector<std::string>& words) {
  std::string list;
  for (std::size_t i = 0; i < words.size(); ++i) {
    // The separator goes before a word, so a single word gets none and an empty list gives an
    // empty string. With three words, i = 1 adds ", " and i = 2, the last, adds " or ".
    if (i > 0) list += i + 1 == words.size() ? " or " : ", ";
    list += words[i];
  }
  return list;
}

// A choice with spelled false can still be picked by value, but Spellings() gives no option text
// for it and UnknownValueMessage() leaves it out of the values it offers.
TControlChoice Choice(std::string value, std::string label, std::function<void(TRequest&)> apply,
                      bool spelled = true) {
  TControlChoice choice;
  choice.Value = std::move(value);
  choice.Label = std::move(label);
  choice.Spelled = spelled;
  choice.Apply = std::move(apply);
  return choice;
}

// A check box whose flag picks the choice of the value flagged.
TControl CheckBox(std::string name, std::string label, std::string help, std::string option,
                  std::string byDefault, std::string flagged, void (*set)(TRequest&, bool)) {
  TControl control;
  control.Name = std::move(name);
  control.Label = std::move(label);
  control.Help = std::move(help);
  control.Kind = TControlKind::CheckBox;
  control.Default = std::move(byDefault);
  control.Option = std::move(option);
  // Both states become choices with an action, but just the flagged one is spelled. For charts,
  // flagged is "off", so --no-charts stands for "off", and "on", the default, has no spelling.
  // Byte for byte, byDefault and flagged must be "on" or "off" to match a value made here.
  for (const bool on : {false, true}) {
    const std::string value = on ? "on" : "off";
    // The lambda outlives the loop and this call, so it captures set and on by value.
    control.Choices.push_back(Choice(
        value, "", [set, on](TRequest& r) { set(r, on); }, value == flagged));
  }
  return control;
}

// The form: a choice of every row of Forms(), with what each is and the name of its document in
// the command line's help, and --forum, the classic spelling of the forum markup.
TControl FormControl() {
  TControl control;
  control.Name = "form";
  control.Label = "Form";
  // The first row of Forms() is the default form, so reordering that table changes what is made
  // when no form is given. The table must not be empty.
  control.Default = std::string(Forms().front().Name);
  control.Option = "--format";
  control.Metavar = "FORM";
  control.Unknown = TUnknownValue::Named;
  for (const TFormRow& row : Forms()) {
    // Copied out of the row so that the action holds the form itself and not a reference to the
    // loop's row.
    const TForm form = row.Form;
    TControlChoice choice = Choice(std::string(row.Name), std::string(row.Label),
                                   [form](TRequest& r) { r.Options.Form = form; });
    // The flag is a second spelling beside --format with the row's name; Spellings() returns both,
    // and TwoChoicesMessage() is for a clash between them.
    if (form == TForm::Forum) choice.Flag = "--forum";
    control.Choices.push_back(std::move(choice));
    if (!control.CommandHelp.empty()) control.CommandHelp += '\n';
    // A row with name x, help h and ending e gives the line "x: h, CAPTURE.e" when Appended is
    // set, and "x: h, NAME.e" otherwise.
    control.CommandHelp.append(row.Name).append(": ").append(row.Help).append(", ");
    control.CommandHelp.append(row.Appended ? "CAPTURE." : "NAME.").append(row.Ending);
  }
  return control;
}

// --redact: what to leave out or rename, words separated by commas.
std::string SetRedaction(TRequest& request, std::string_view text) {
  // The words are gathered in a copy, so an unknown word leaves the request as it was. Starting
  // from the request's own flags means that words add to what is already set: after --private,
  // "chat" gives all four.
  TRedaction redaction = request.Redact;
  // The <= lets the loop look at an empty last word. For "login," the second round starts at 6,
  // the size, finds an empty word and reports it as unknown; with < the stray comma would pass
  // unnoticed. An empty text is refused the same way.
  for (std::size_t at = 0; at <= text.size();) {
    std::size_t end = text.find(',', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view word = text.substr(at, end - at);
    if (word == "login") {
      redaction.Login = true;
    } else if (word == "tells") {
      redaction.Tells = true;
    } else if (word == "chat") {
      redaction.Chat = true;
    } else if (word == "names") {
      redaction.Names = true;
    } else {
      return "unknown redact '" + std::string(word) + "' (login, tells, chat or names)";
    }
    at = end + 1;
  }
  request.Redact = redaction;
  return "";
}

// --fight: numbers from 1, best or last, separated by commas.
std::string SetFights(TRequest& request, std::string_view text) {
  // A new excerpt is filled and replaces the request's whole excerpt at the end, so nothing of an
  // earlier one is mixed in and a wrong word changes nothing. Numbers keep the order typed, and
  // repeated ones are kept here.
  TExcerpt excerpt;
  excerpt.Kind = TExcerpt::TKind::Fights;
  for (std::size_t at = 0; at <= text.size();) {
    std::size_t end = text.find(',', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view word = text.substr(at, end - at);
    std::int64_t fight = 0;
    if (word == "best") {
      fight = TExcerpt::kBestFight;
    } else if (word == "last") {
      fight = TExcerpt::kLastFight;
    } else {
      const auto [past, failed] = std::from_chars(word.data(), word.data() + word.size(), fight);
      // from_chars stops at the first character that is no digit, so the end must be compared too:
      // "3x" parses as 3 but is refused. A number too large sets failed, and "0" or "-2" falls to
      // the last test.
      if (word.empty() || failed != std::errc() || past != word.data() + word.size() || fight < 1) {
        return "--fight takes fight numbers from 1, best or last, separated by commas";
      }
    }
    excerpt.Fights.push_back(fight);
    at = end + 1;
  }
  request.Excerpt = std::move(excerpt);
  return "";
}

// --lines: A-B, A- or -B, line numbers from 1.
std::string SetLines(TRequest& request, std::string_view text) {
  const std::string wrong = "--lines takes A-B, A- or -B, line numbers from 1";
  const std::size_t dash = text.find('-');
  // The first dash divides the text, and a dash alone names no line at either side.
  if (dash == std::string_view::npos || text.size() == 1) return wrong;
  // Takes the whole of digits or fails. As n is unsigned, from_chars accepts no minus sign, so in
  // "3--5" the second part "-5" is refused.
  auto number = [](std::string_view digits, std::uint64_t& n) {
    const auto [past, failed] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    return !digits.empty() && failed == std::errc() && past == digits.data() + digits.size() &&
           n >= 1;
  };
  TExcerpt excerpt;
  excerpt.Kind = TExcerpt::TKind::Lines;
  const std::string_view first = text.substr(0, dash), last = text.substr(dash + 1);
  // An empty side is left at the field's initial value, so "120-" sets FirstLine alone and "-180"
  // sets LastLine alone.
  if (!first.empty() && !number(first, excerpt.FirstLine)) return wrong;
  if (!last.empty() && !number(last, excerpt.LastLine)) return wrong;
  // A LastLine of 0 stands for no end given, which no typed number can be, since number() refuses
  // 0. "5-5" passes as one line; "9-3" is refused with its own message.
  if (excerpt.LastLine != 0 && excerpt.LastLine < excerpt.FirstLine) {
    return "--lines " + std::string(text) + ": no lines from the first to the last";
  }
  request.Excerpt = excerpt;
  return "";
}

// The order here is the order in which ApplyValues() goes through the controls and so decides
// which of several errors is reported first. Nothing called from here may use Controls() or
// ControlNamed(), because the table is still being initialized. A control is moved into the list
// when it is complete, so later changes to the local one are lost.
std::vector<TControl> MakeControls() {
  std::vector<TControl> controls;
  controls.push_back(FormControl());

  TControl palette;
  palette.Name = "palette";
  palette.Label = "Colours";
  palette.Help = "Of the modern page, BBCode and Discord; the classic forms keep their own.";
  palette.Default = "readable";
  palette.Choices = {
      Choice("readable", "Readable", [](TRequest& r) { r.Options.Palette = TPalette::Readable; }),
      Choice("classic", "Classic", [](TRequest& r) { r.Options.Palette = TPalette::Classic; }),
  };
  palette.Concerns = [](const TFormRow& form) { return form.TakesPalette; };
  palette.Option = "--palette";
  palette.Metavar = "NAME";
  palette.CommandHelp =
      "colours of page, bbcode and discord: readable (the default; for the page dark, and light "
      "where the browser prefers it) or classic (the classic document's colours)";
  palette.OnlyForItsForms = true;
  palette.Unknown = TUnknownValue::Named;
  controls.push_back(std::move(palette));

  // There is no Default: left empty, SetNumber is not called and MaxChars stays as the request has
  // it.
  TControl maxChars;
  maxChars.Name = "maxChars";
  maxChars.Label = "Characters per post";
  maxChars.Help = "Of a BBCode post or a Discord message, " + std::to_string(kMinPostChars) +
                  " or more; empty: the forum's own for BBCode (60000 on phpBB), 2000 for Discord.";
  maxChars.Kind = TControlKind::Number;
  // The minimum is signed like the number it is compared with, so a negative entry is below it and
  // ApplyValues() refuses it before the cast to std::size_t.
  maxChars.Least = static_cast<long long>(kMinPostChars);
  maxChars.SetNumber = [](TRequest& r, long long n) {
    r.Options.MaxChars = static_cast<std::size_t>(n);
  };
  maxChars.Concerns = [](const TFormRow& form) { return form.TakesPostLength; };
  maxChars.Option = "--max-chars";
  maxChars.Metavar = "N";
  maxChars.CommandHelp = "characters of one post or message, " + std::to_string(kMinPostChars) +
                         " or more (bbcode: the forum's own, see --forum-profile; discord: 2000)";
  maxChars.OnlyForItsForms = true;
  controls.push_back(std::move(maxChars));

  TControl profile;
  profile.Name = "forumProfile";
  profile.Label = "Forum";
  profile.Help =
      "Of BBCode posts: the forum's own length of a post, and what it sets in a fixed font.";
  profile.Default = "phpbb";
  profile.Choices = {
      Choice("phpbb", "phpBB", [](TRequest& r) { r.Options.ForumProfile = TForumProfile::Phpbb; }),
      Choice("smf", "SMF", [](TRequest& r) { r.Options.ForumProfile = TForumProfile::Smf; }),
      Choice("mybb", "MyBB", [](TRequest& r) { r.Options.ForumProfile = TForumProfile::Mybb; }),
      Choice("xenforo", "XenForo",
             [](TRequest& r) { r.Options.ForumProfile = TForumProfile::Xenforo; }),
  };
  profile.Concerns = [](const TFormRow& form) { return form.TakesForumProfile; };
  profile.Option = "--forum-profile";
  profile.Metavar = "NAME";
  profile.CommandHelp =
      "the forum of bbcode posts: phpbb (the default; posts of 60000 characters), smf (20000), "
      "mybb (65535 bytes) or xenforo (25000, column screens in colour); --max-chars still sets "
      "the length";
  profile.OnlyForItsForms = true;
  profile.Unknown = TUnknownValue::Named;
  controls.push_back(std::move(profile));

  TControl charts =
      CheckBox("charts", "Charts",
               "Of the modern page and Markdown: the damage of each fight and the hit points over "
               "the capture.",
               "--no-charts", "on", "off", [](TRequest& r, bool on) { r.Options.Charts = on; });
  charts.Concerns = [](const TFormRow& form) { return form.TakesCharts; };
  charts.CommandHelp =
      "leave out the charts of the fights' damage and of the hit points (of page and markdown)";
  charts.OnlyForItsForms = true;
  controls.push_back(std::move(charts));

  TControl damage = CheckBox(
      "damage", "Damage summary", "A table of every player's hits, misses and damage at the end.",
      "--no-damage", "on", "off", [](TRequest& r, bool on) { r.Options.CountDamage = on; });
  damage.CommandHelp = "leave out the damage accounting and its summary table";
  controls.push_back(std::move(damage));

  TControl terminal = CheckBox(
      "terminal", "Terminal font", "A fixed-width font: no line-break tags and no tables.",
      "--terminal-font", "off", "on", [](TRequest& r, bool on) { r.Options.TerminalFont = on; });
  // What it takes away, the tables and the line-break tags, only the forms that lay out tables
  // have; the forms for posts keep every line as it is.
  terminal.Concerns = [](const TFormRow& form) { return form.LaysOutTables; };
  terminal.CommandHelp = "set the page in a fixed-width font (a pre block)";
  controls.push_back(std::move(terminal));

  TControl size;
  size.Name = "size";
  size.Label = "Font size";
  size.Help = "Of the colour tags; forum markup is the same in both.";
  // Must equal the value of one of the choices made below, or ApplyValues() fails whenever no size
  // is given. The same holds for the default of the other controls with choices.
  size.Default = "2";
  for (const int n : {2, 3}) {
    size.Choices.push_back(
        Choice(std::to_string(n), std::to_string(n), [n](TRequest& r) { r.Options.FontSize = n; }));
  }
  // The classic forms' colour tags: the forms of colours of their own have no such tags.
  size.Concerns = [](const TFormRow& form) { return form.LaysOutTables && !form.TakesPalette; };
  size.Option = "--font-size";
  size.Metavar = "N";
  size.CommandHelp = "size of the colour tags, 2 (the default) or 3";
  controls.push_back(std::move(size));

  // Concerns is not set, which the function Concerns() reads as a control for every form.
  TControl input;
  input.Name = "input";
  input.Label = "Read the capture as";
  input.Help =
      "A terminal stream holds the game's own colour codes, which give its lines their colours.";
  input.Default = "auto";
  input.Choices = {
      Choice("auto", "Its first bytes tell", [](TRequest& r) { r.Input = TInputMode::Auto; }),
      Choice("text", "Plain text", [](TRequest& r) { r.Input = TInputMode::Text; }),
      Choice("terminal", "Terminal stream", [](TRequest& r) { r.Input = TInputMode::Terminal; }),
  };
  input.Option = "--input";
  input.Metavar = "MODE";
  input.CommandHelp =
      "read each CAPTURE as text, as a terminal stream (colour sequences, cursor moves) or, with "
      "auto (the default), as a terminal stream when its first 64 KB hold ESC [";
  controls.push_back(std::move(input));

  TControl report;
  report.Name = "report";
  report.Label = "Session report";
  report.Help = "Fights, experience and loot of the session, as a file of its own.";
  report.Default = "none";
  // "none" is the state without the option and has no spelling, so a wrong word gives "unknown
  // report 'x' (json or csv)". Being the default, it also counts as no report when Active()
  // decides on the duration.
  report.Choices = {
      Choice(
          "none", "None", [](TRequest& r) { r.Report = TReportForm::None; }, false),
      Choice("json", "JSON", [](TRequest& r) { r.Report = TReportForm::Json; }),
      Choice("csv", "CSV", [](TRequest& r) { r.Report = TReportForm::Csv; }),
  };
  report.Option = "--report";
  report.Metavar = "FORM";
  report.CommandHelp =
      "also write the session report (fights, experience, coins, figures per player) from the "
      "same run, as json or csv: NAME.report.json or NAME.report.csv beside the document, in "
      "every form; with -o PATH it is PATH.report.json, and --report-path PATH puts it at PATH "
      "(needed with -o -). Its path is printed after the document's";
  controls.push_back(std::move(report));

  TControl explain = CheckBox(
      "explain", "Explain the classification",
      "Instead of the document, a line for each capture line: its number, the rule or built-in "
      "recognition that classified it, the damage counted and its text, separated by tabs. For "
      "writing rules.",
      "--explain", "off", "on", [](TRequest& r, bool on) { r.Options.Explain = on; });
  explain.CommandHelp =
      "instead of converting, write to standard output one line per capture line: its number, "
      "the rule (FILE:LINE CLASS) or built-in recognition that classified it, the attacker, "
      "target and damage counted, and its text, separated by tabs; the other options apply";
  controls.push_back(std::move(explain));

  TControl duration;
  duration.Name = "duration";
  duration.Label = "Minutes the session lasted";
  duration.Help =
      "For the experience per hour of the session report and the modern page; captures hold no "
      "clock.";
  duration.Kind = TControlKind::Number;
  duration.Least = 1;
  duration.Unit = "minutes";
  duration.SetNumber = [](TRequest& r, long long n) { r.DurationMinutes = n; };
  // The report of any form shows it, and the page without one.
  duration.Needs = "report";
  duration.NeedlessFor = [](const TFormRow& form) { return form.Form == TForm::Page; };
  duration.Option = "--duration";
  duration.Metavar = "MINUTES";
  duration.CommandHelp =
      "with --report or --format page: how long the session lasted, for the experience per "
      "hour of the report and the page (captures hold no clock)";
  controls.push_back(std::move(duration));

  TControl fight;
  fight.Name = "fight";
  fight.Label = "Only the fights";
  fight.Help =
      "Their numbers as the Fights section counts them, best (the most players' damage) "
      "or last; several with commas (3,7).";
  fight.Kind = TControlKind::Text;
  fight.SetText = [](TRequest& r, std::string_view text) { return SetFights(r, text); };
  // An exclusion is written on one control of a pair. ApplyValues() looks at the lists of all
  // given controls, so fight with lines is found from here, and the control lines names just
  // summary.
  fight.Excludes = {"lines", "summary"};
  fight.Option = "--fight";
  fight.Metavar = "N,...";
  fight.CommandHelp =
      "convert only the fights given: numbers from 1 as the report and the page count them, best "
      "(the most players' damage) or last, several with commas (3,7); the document is named "
      "NAME.f3.html and the like";
  controls.push_back(std::move(fight));

  TControl lines;
  lines.Name = "lines";
  lines.Label = "Only the lines";
  lines.Help = "A range of the capture's line numbers: A-B, A- to the end, -B from the start.";
  lines.Kind = TControlKind::Text;
  lines.SetText = [](TRequest& r, std::string_view text) { return SetLines(r, text); };
  lines.Excludes = {"summary"};
  lines.Option = "--lines";
  lines.Metavar = "A-B";
  lines.CommandHelp =
      "convert only the capture's lines A to B (A- to the end, -B from the start), numbered as "
      "--explain and the page's anchors number them; NAME.L120-180.html";
  controls.push_back(std::move(lines));

  TControl summary = CheckBox(
      "summary", "Summary only",
      "The document without the capture's lines: the damage summary, and on the page its figures "
      "and charts.",
      "--summary-only", "off", "on", [](TRequest& r, bool on) {
        // "off" is applied too whenever the box is not ticked, so it must leave alone an excerpt
        // the request already has.
        if (on) r.Excerpt.Kind = TExcerpt::TKind::SummaryOnly;
      });
  summary.CommandHelp =
      "the document without the capture's lines: the damage summary, and on the page its "
      "figures and charts; NAME.summary.html";
  controls.push_back(std::move(summary));

  TControl privately = CheckBox(
      "private", "Private",
      "Leaves out the login screen and private messages, and names the other players Player 1, "
      "Player 2, ... everywhere.",
      "--private", "off", "on", [](TRequest& r, bool on) {
        // Unticked, it returns without clearing the flags, so redactions already in the request
        // stay. Ticked, it does not touch Chat.
        if (!on) return;
        r.Redact.Login = r.Redact.Tells = r.Redact.Names = true;
      });
  privately.CommandHelp = "the same as --redact login,tells,names";
  controls.push_back(std::move(privately));

  TControl redact;
  redact.Name = "redact";
  redact.Label = "Leave out";
  redact.Help =
      "Any of login (the login screen), tells (private messages), chat (every channel), "
      "names (the other players renamed), separated by commas.";
  redact.Kind = TControlKind::Text;
  redact.SetText = [](TRequest& r, std::string_view text) { return SetRedaction(r, text); };
  // These are the words SetRedaction() compares with; a new one has to be added in both places and
  // in its error message.
  redact.Words = {"login", "tells", "chat", "names"};
  redact.Option = "--redact";
  redact.Metavar = "LIST";
  redact.CommandHelp =
      "before publishing, leave out or rename, any of these separated by commas: login (the "
      "login screen at the start), tells (private messages), chat (every channel of chat), names "
      "(every other player named Player 1, Player 2, ... in the lines and the figures); the "
      "explanation is never redacted";
  controls.push_back(std::move(redact));
  return controls;
}

}  // namespace

const std::vector<TControl>& Controls() {
  // Initialized once, on the first call, even with several threads. It is not changed afterwards,
  // so references and pointers to its controls and choices hold until the program ends.
  static const std::vector<TControl> controls = MakeControls();
  return controls;
}

const TControl& ControlNamed(std::string_view name) {
  for (const TControl& control : Controls()) {
    if (control.Name == name) return control;
  }
  // The names passed by this file are literals or come from Needs, so a miss here means a misspelt
  // or unset name in the code and not a user's mistake.
  throw std::out_of_range("no control " + std::string(name));
}

// Compares exactly, with case. Number and text controls have no choices and give nullptr for any
// value. The pointer leads into the control, so it lasts no longer than the control's list of
// choices.
const TControlChoice* ChoiceOf(const TControl& control, std::string_view value) {
  for (const TControlChoice& choice : control.Choices) {
    if (choice.Value == value) return &choice;
  }
  return nullptr;
}

bool Concerns(const TControl& control, TForm form) {
  // The test for an unset function has to come first, as calling an empty std::function throws.
  return !control.Concerns || control.Concerns(FormRow(form));
}

std::vector<std::string> Spellings(const TControl& control, const TControlChoice& choice) {
  std::vector<std::string> spellings;
  // A check box's option stands alone, while other choices need their value after it:
  // "--no-charts", but "--palette classic". The result is empty for a choice without any spelling,
  // such as charts "on".
  if (choice.Spelled) {
    spellings.push_back(control.Kind == TControlKind::CheckBox
                            ? control.Option
                            : control.Option + " " + choice.Value);
  }
  if (!choice.Flag.empty()) spellings.push_back(choice.Flag);
  return spellings;
}

std::string UnknownValueMessage(const TControl& control, std::string_view value) {
  std::vector<std::string> values;
  for (const TControlChoice& choice : control.Choices) {
    if (choice.Spelled) values.push_back(choice.Value);
  }
  // substr(2) drops the leading dashes, so the message names the option and not the control:
  // "unknown format 'x'", though that control is called form. Option must have at least two
  // characters.
  return "unknown " + control.Option.substr(2) + " '" + std::string(value) + "' (" + OneOf(values) +
         ")";
}

// Expects a choice whose Flag is set. The plural is the control's name with an "s", as in "--forum
// and --format x ask for two forms".
std::string TwoChoicesMessage(const TControl& control, const TControlChoice& flagged,
                              std::string_view value) {
  return flagged.Flag + " and " + control.Option + " " + std::string(value) + " ask for two " +
         control.Name + "s";
}

std::string NeedsMessage(const TControl& control) {
  // Call it for a control with Needs set, since ControlNamed() throws on an empty name. For the
  // duration it gives "--duration needs --report".
  return control.Option + " needs " + ControlNamed(control.Needs).Option;
}

std::string OtherFormMessage(const TControl& control) {
  std::vector<std::string> forms;
  // Asks Concerns() about each row, so the message follows the same rule as Active() and lists the
  // forms in the order of their table.
  for (const TFormRow& row : Forms()) {
    if (Concerns(control, row.Form)) forms.emplace_back(row.Name);
  }
  return control.Option + " is for " + ControlNamed("form").Option + " " + OneOf(forms);
}

std::string LeastMessage(const TControl& control) {
  // With a unit it reads "--duration takes a number of minutes of 1 or more"; without one, the
  // number follows "a number of" directly.
  return control.Option + " takes a number of " +
         (control.Unit.empty() ? "" : control.Unit + " of ") + std::to_string(control.Least) +
         " or more";
}

std::string ExcludesMessage(const TControl& control, const TControl& other) {
  return control.Option + " and " + other.Option + " do not go together";
}

// Tells whether a control has an effect with the other values as they are. The form is tested
// first: a control that does not concern it is inactive whatever it needs.
bool Active(const TControl& control, const TControlValues& values) {
  std::string form = values(ControlNamed("form"));
  if (form.empty()) form = ControlNamed("form").Default;
  const TFormRow* row = FormNamed(form);
  // With a form that is not known, row is null and the tests on the form are passed over; what the
  // control needs is still looked at.
  if (row && !Concerns(control, row->Form)) return false;
  if (control.Needs.empty() || (row && control.NeedlessFor && control.NeedlessFor(*row))) {
    return true;
  }
  const TControl& needed = ControlNamed(control.Needs);
  const std::string value = values(needed);
  // The needed control must be set to something other than its default. A duration is active with
  // report "json", and inactive with "" or "none" unless the form is the page, which the test
  // above lets through.
  return !value.empty() && value != needed.Default;
}

// Returns at the first error, by which time earlier controls have already changed the request, so
// a caller should use the request only after an empty result.
std::string ApplyValues(TRequest& request, const TControlValues& values) {
  const std::vector<TControl>& controls = Controls();
  // Whether each control is given: set to other than its default, or a text typed.
  std::vector<bool> given(controls.size(), false);
  for (std::size_t i = 0; i < controls.size(); ++i) {
    const TControl& control = controls[i];
    if (control.Kind == TControlKind::Number || control.Kind == TControlKind::Text) continue;
    std::string value = values(control);
    if (value.empty()) value = control.Default;
    const TControlChoice* chosen = ChoiceOf(control, value);
    if (!chosen) return "No such " + control.Name + ": " + value;
    // Defaults are applied as well, so settings with a choice are overwritten even where nothing
    // was given. Active() is not asked here: a choice is set in the request whether or not the
    // form uses it.
    chosen->Apply(request);
    // Naming the default counts as not given, so summary "off" never clashes with fight or lines.
    given[i] = chosen->Value != control.Default;
  }
  // Numbers and texts come in a second pass, after all the choices. The words of redact therefore
  // add to what private has set, whatever their places in the table.
  for (std::size_t i = 0; i < controls.size(); ++i) {
    const TControl& control = controls[i];
    const std::string value =
        control.Kind == TControlKind::Number || control.Kind == TControlKind::Text ? values(control)
                                                                                   : "";
    if (value.empty()) continue;
    if (control.Kind == TControlKind::Number) {
      // An inactive number is skipped before it is parsed, so a leftover or malformed entry in it
      // causes no error. Texts have no such test and are applied for any form.
      if (!Active(control, values)) continue;
      long long n = 0;
      const auto [end, failed] = std::from_chars(value.data(), value.data() + value.size(), n);
      // The whole text must be a number: "12x" stops early, " 12" does not start with a digit and
      // a number out of range sets failed. For the duration, "0" is below the minimum of 1.
      if (failed != std::errc() || end != value.data() + value.size() || n < control.Least) {
        return PageNumberMessage(control);
      }
      control.SetNumber(request, n);
    } else {
      const std::string wrong = control.SetText(request, value);
      // The setter's message is passed on as it is. A text counts as given only once it has been
      // accepted.
      if (!wrong.empty()) return wrong;
      given[i] = true;
    }
  }
  // Runs last because given is complete only now. Both controls of a pair must be given; with
  // fight, lines and summary together, fight and lines are reported, being the first pair found.
  for (std::size_t i = 0; i < controls.size(); ++i) {
    if (!given[i]) continue;
    for (const std::string& other : controls[i].Excludes) {
      for (std::size_t k = 0; k < controls.size(); ++k) {
        if (given[k] && controls[k].Name == other) return ExcludesMessage(controls[i], controls[k]);
      }
    }
  }
  return "";
}

// Names the control by its label where LeastMessage() names the option, and leaves out the unit:
// "Minutes the session lasted takes a whole number of 1 or more."
std::string PageNumberMessage(const TControl& control) {
  return control.Label + " takes a whole number of " + std::to_string(control.Least) + " or more.";
}

}  // namespace tavrix
