/*
 * Holds the rows of Controls() against what the run does with them. The first tests apply choices
 * and texts to a TRequest and compare its fields, starting from a request set to other values or
 * from a fresh one. The middle ones fix the wording of the refusals and what ApplyValues and
 * Active make of the values a front end holds. The last converts a small capture with and without
 * a control's settings, so that a row's list of forms is checked against real documents and not
 * against another table.
 */
#include "run/controls.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "testutil.h"

namespace tavrix {
namespace {

// Ties the fields by reference, so the request must outlive the tuple; a temporary will do only
// within the one expression that compares it. Fields left out, such as Excerpt and Redact, go
// uncompared.
auto Fields(const TRequest& r) {
  const TOptions& o = r.Options;
  return std::tie(o.Form, o.CountDamage, o.TerminalFont, o.FontSize, o.Explain, o.Palette,
                  o.MaxChars, o.Charts, r.Input, r.Report, r.DurationMinutes);
}

TEST(Controls, EveryFormIsAChoiceOfTheFormWithItsLabel) {
  const TControl& form = ControlNamed("form");
  // Equal sizes, together with the search for each row's name below, leave no room for a choice of
  // the form that Forms() lacks.
  ASSERT_EQ(form.Choices.size(), Forms().size());
  EXPECT_EQ(form.Default, Forms().front().Name);
  for (const TFormRow& row : Forms()) {
    const TControlChoice* choice = ChoiceOf(form, row.Name);
    ASSERT_TRUE(choice) << row.Name;
    EXPECT_EQ(choice->Label, row.Label);
    TRequest request;
    // Starts from a form other than the row's own, so that an Apply that sets nothing fails: the
    // Html row starts from Page, the others from Html.
    request.Options.Form = row.Form == TForm::Html ? TForm::Page : TForm::Html;
    choice->Apply(request);
    EXPECT_EQ(request.Options.Form, row.Form);
    EXPECT_EQ(Spellings(form, *choice).front(), "--format " + std::string(row.Name));
  }
  // The option with its value comes before the flag of the choice's own; the order matters here
  // and to the front() above.
  EXPECT_EQ(Spellings(form, *ChoiceOf(form, "forum")),
            (std::vector<std::string>{"--format forum", "--forum"}));
}

// A front end sets every control, most of them to their defaults: those are the run's own, so
// that a conversion asked for with no option at all is the run's default one.
TEST(Controls, TheDefaultsAreTheRunsOwn) {
  TRequest request;
  // Puts values in the request first, for the default choices to overwrite; a default that set
  // nothing would leave its value behind and show in the last comparison. MaxChars and
  // DurationMinutes are left alone, since the loop passes over numbers.
  request.Options.Form = TForm::Discord;
  request.Options.CountDamage = request.Options.Charts = false;
  request.Options.TerminalFont = request.Options.Explain = true;
  request.Options.FontSize = 3;
  request.Options.Palette = TPalette::Classic;
  request.Input = TInputMode::Terminal;
  request.Report = TReportForm::Csv;
  for (const TControl& control : Controls()) {
    // A number or a text left out is none: the run's own default.
    if (control.Kind == TControlKind::Number || control.Kind == TControlKind::Text) continue;
    const TControlChoice* choice = ChoiceOf(control, control.Default);
    ASSERT_TRUE(choice) << control.Name;
    choice->Apply(request);
    if (control.Kind == TControlKind::CheckBox) {
      // The flag picks the choice that is not the default.
      ASSERT_EQ(control.Choices.size(), 2u) << control.Name;
      // Exactly one of the two choices is spelled, and by the next check it is not the default: a
      // flag on the command line thus asks for a change. Charts start on, and their flag is
      // --no-charts.
      EXPECT_NE(control.Choices[0].Spelled, control.Choices[1].Spelled) << control.Name;
      EXPECT_FALSE(choice->Spelled) << control.Name;
    }
  }
  EXPECT_EQ(Fields(request), Fields(TRequest()));
}

// The excerpts' words: what each sets, and why one will not do.
TEST(Controls, TheExcerptsWords) {
  using K = TExcerpt::TKind;
  struct TCase {
    const char* Control;
    const char* Text;
    K Kind;
    std::vector<std::int64_t> Fights;
    // An untouched request has 1 and 0 here. A Last of 0 is an open end: "120-" gives 120 and 0,
    // while "-180" gives 1 and 180.
    std::uint64_t First, Last;
    // What SetText returns: "" for a text it takes. With a refusal go K::Whole, no fights, 1 and
    // 0, so a refused text must leave the excerpt as it was: "3,,4" may not keep the 3 it began
    // with.
    const char* Wrong;
  } cases[] = {
      {"fight", "3", K::Fights, {3}, 1, 0, ""},
      {"fight",
       "3,best,last",
       K::Fights,
       {3, TExcerpt::kBestFight, TExcerpt::kLastFight},
       1,
       0,
       ""},
      {"fight",
       "0",
       K::Whole,
       {},
       1,
       0,
       "--fight takes fight numbers from 1, best or last, separated by commas"},
      {"fight",
       "3,,4",
       K::Whole,
       {},
       1,
       0,
       "--fight takes fight numbers from 1, best or last, separated by commas"},
      {"fight",
       "worst",
       K::Whole,
       {},
       1,
       0,
       "--fight takes fight numbers from 1, best or last, separated by commas"},
      {"lines", "120-180", K::Lines, {}, 120, 180, ""},
      {"lines", "120-", K::Lines, {}, 120, 0, ""},
      {"lines", "-180", K::Lines, {}, 1, 180, ""},
      {"lines",
       "180-120",
       K::Whole,
       {},
       1,
       0,
       "--lines 180-120: no lines from the first to the last"},
      {"lines", "-", K::Whole, {}, 1, 0, "--lines takes A-B, A- or -B, line numbers from 1"},
      {"lines", "0-4", K::Whole, {}, 1, 0, "--lines takes A-B, A- or -B, line numbers from 1"},
      {"lines", "12", K::Whole, {}, 1, 0, "--lines takes A-B, A- or -B, line numbers from 1"},
  };
  for (const TCase& c : cases) {
    TRequest request;
    EXPECT_EQ(ControlNamed(c.Control).SetText(request, c.Text), c.Wrong) << c.Text;
    EXPECT_EQ(request.Excerpt.Kind, c.Kind) << c.Text;
    EXPECT_EQ(request.Excerpt.Fights, c.Fights) << c.Text;
    EXPECT_EQ(request.Excerpt.FirstLine, c.First) << c.Text;
    EXPECT_EQ(request.Excerpt.LastLine, c.Last) << c.Text;
  }
  EXPECT_EQ(ExcludesMessage(ControlNamed("fight"), ControlNamed("lines")),
            "--fight and --lines do not go together");
}

TEST(Controls, TheCommandLinesMessages) {
  const TControl& form = ControlNamed("form");
  const TControl& palette = ControlNamed("palette");
  const TControl& maxChars = ControlNamed("maxChars");
  const TControl& duration = ControlNamed("duration");
  // Made by hand with only the two members the message is built from; the name "report" must come
  // out as that control's option, --report.
  TControl needsReport;
  needsReport.Option = "--include";
  needsReport.Needs = "report";
  // The command line's messages take their word from the option, not from the name: "form" is told
  // of as "format", "forumProfile" as "forum-profile". The page's message takes the label and
  // leaves out the unit, so "of minutes" stands only in the message of --duration.
  const std::pair<std::string, std::string> cases[] = {
      {UnknownValueMessage(form, "pdf"),
       "unknown format 'pdf' (html, forum, page, bbcode, discord or markdown)"},
      {UnknownValueMessage(palette, "sepia"), "unknown palette 'sepia' (readable or classic)"},
      {TwoChoicesMessage(form, *ChoiceOf(form, "forum"), "page"),
       "--forum and --format page ask for two forms"},
      {NeedsMessage(needsReport), "--include needs --report"},
      {OtherFormMessage(palette), "--palette is for --format page, bbcode or discord"},
      {OtherFormMessage(maxChars), "--max-chars is for --format bbcode or discord"},
      {OtherFormMessage(ControlNamed("charts")), "--no-charts is for --format page or markdown"},
      {OtherFormMessage(ControlNamed("forumProfile")), "--forum-profile is for --format bbcode"},
      {UnknownValueMessage(ControlNamed("forumProfile"), "vb"),
       "unknown forum-profile 'vb' (phpbb, smf, mybb or xenforo)"},
      {LeastMessage(maxChars), "--max-chars takes a number of 100 or more"},
      {LeastMessage(duration), "--duration takes a number of minutes of 1 or more"},
      {PageNumberMessage(maxChars), "Characters per post takes a whole number of 100 or more."},
      {PageNumberMessage(duration),
       "Minutes the session lasted takes a whole number of 1 or more."},
  };
  for (const auto& [message, expected] : cases) EXPECT_EQ(message, expected);
}

// The front ends' values of the controls, set into a request as the command line sets its
// options, with the same refusals.
TEST(Controls, ValuesOfTheFrontEnds) {
  using TValues = std::map<std::string, std::string>;
  // A control missing from the map reads as "", which ApplyValues takes as the default or as none,
  // so a case names only the values it is about.
  auto apply = [](const TValues& given, TRequest& request) {
    return ApplyValues(request, [&given](const TControl& control) {
      const auto found = given.find(control.Name);
      return found == given.end() ? std::string() : found->second;
    });
  };
  TRequest request;
  EXPECT_EQ(apply({{"form", "bbcode"},
                   {"maxChars", "500"},
                   {"redact", "tells,chat"},
                   {"fight", "2,last"},
                   {"duration", "30"}},
                  request),
            "");
  EXPECT_EQ(request.Options.Form, TForm::BBCode);
  EXPECT_EQ(request.Options.MaxChars, 500u);
  EXPECT_TRUE(request.Redact.Tells && request.Redact.Chat && !request.Redact.Login);
  // The tag joins the fights with "_": fight 2 gives "f2", and the last one "last".
  EXPECT_EQ(request.Excerpt.NameTag(), "f2_last");
  // A number a control does nothing with is not used: the duration without a report.
  EXPECT_FALSE(request.DurationMinutes);

  // The command line's own wording is kept for texts and for controls that exclude each other,
  // while a wrong choice or number has the page's. 99 is one below the least of 100, and
  // "login,faces" is refused for its second word though the first is good.
  const std::vector<std::pair<TValues, std::string>> refused = {
      {{{"form", "sepia"}}, "No such form: sepia"},
      {{{"form", "discord"}, {"maxChars", "99"}},
       "Characters per post takes a whole number of 100 or more."},
      {{{"fight", "0"}}, "--fight takes fight numbers from 1, best or last, separated by commas"},
      {{{"fight", "1"}, {"summary", "on"}}, "--fight and --summary-only do not go together"},
      {{{"lines", "3-9"}, {"summary", "on"}}, "--lines and --summary-only do not go together"},
      {{{"redact", "login,faces"}}, "unknown redact 'faces' (login, tells, chat or names)"},
  };
  for (const auto& [given, message] : refused) {
    TRequest other;
    EXPECT_EQ(apply(given, other), message);
  }
  // Which controls do anything: those of the form, and those whose need is set.
  auto active = [](const char* name, const TValues& given) {
    return Active(ControlNamed(name), [&given](const TControl& control) {
      const auto found = given.find(control.Name);
      return found == given.end() ? std::string() : found->second;
    });
  };
  // With nothing given the form is the default one, which the palette does nothing for.
  EXPECT_FALSE(active("palette", {}));
  EXPECT_TRUE(active("palette", {{"form", "page"}}));
  EXPECT_FALSE(active("size", {{"form", "discord"}}));
  // "none" is the default of the report, so giving it outright does not meet the need of the
  // duration. A csv report meets it, and the page form does without it.
  EXPECT_FALSE(active("duration", {{"report", "none"}}));
  EXPECT_TRUE(active("duration", {{"report", "csv"}}));
  EXPECT_TRUE(active("duration", {{"form", "page"}}));
  // A list of words offers each of the words it takes.
  EXPECT_EQ(ControlNamed("redact").Words,
            (std::vector<std::string>{"login", "tells", "chat", "names"}));
}

// What a control says it concerns is what it changes: for every form, a control that concerns
// the form changes its document, and one that does not leaves it as it was.
TEST(Controls, TheFormsAControlConcernsAreThoseItChanges) {
  const std::string dataTxt =
      "player=Korrin\r\nplayer=Vessa\r\nmonster=cave rat\r\nhit={source} slashes {target} for\r\n";
  // Holds something for the controls to act on: prompts, a fight, a party list, exits and a very
  // long line. A new control limited to some forms needs text here that it changes, or the
  // comparison below fails for the forms it concerns.
  const std::string capture =
      std::string(
          "[HP=48/MA=20]:\r\n*Combat Engaged*\r\nKorrin slashes the cave rat for 12 damage!\r\n"
          "Vessa slashes the cave rat for 7 damage!\r\n*Combat Off*\r\n[HP=44/MA=14]:\r\n"
          "Your party:\r\n\r\n"
          "  Korrin         (Warrior)    100% Hp  M - Frontrank\r\n"
          "  Vessa          (Gypsy)       91% Hp  M - Frontrank\r\n"
          "[HP=44/MA=14]:\r\nObvious exits: north, east, down\r\n") +
      // A line that each forum's post holds a different length of: characters of two bytes.
      [] {
        std::string line;
        // 33000 characters make 66000 bytes, so a limit counted in characters and one counted in
        // bytes cut the line at different places.
        for (int i = 0; i < 33000; ++i) line += "\xC3\xA9";
        return line + "\r\n";
      }();
  int checked = 0;
  for (const TControl& control : Controls()) {
    // A null Concerns stands for all forms and makes no claim to test.
    if (!control.Concerns) continue;
    for (const TFormRow& form : Forms()) {
      TRequest plain;
      plain.Options.Form = form.Form;
      for (const TControl& other : Controls()) {
        if (const TControlChoice* choice = ChoiceOf(other, other.Default)) {
          // The default of "form" would put the first form back over the one just set. Numbers and
          // texts have no choices, so ChoiceOf gives null and they stay unset.
          if (&other != &ControlNamed("form")) choice->Apply(plain);
        }
      }
      const std::string before = test::Convert(capture, plain.Options, dataTxt);
      std::vector<TRequest> changed;
      if (control.Kind == TControlKind::Number) {
        changed.push_back(plain);
        // The least value is the one surely allowed, and for a limit such as maxChars also the
        // tightest, so the likeliest to show in the document.
        control.SetNumber(changed.back(), control.Least);
      }
      for (const TControlChoice& choice : control.Choices) {
        // The default is already in plain and would change nothing even for a form the control
        // concerns.
        if (choice.Value == control.Default) continue;
        changed.push_back(plain);
        choice.Apply(changed.back());
      }
      for (const TRequest& request : changed) {
        const std::string after = test::Convert(capture, request.Options, dataTxt);
        // Checks both ways: a form wrongly listed fails as much as one left out. Convert is given
        // only Options, so a control that sets another part of the request cannot show a change
        // here.
        EXPECT_EQ(after != before, Concerns(control, form.Form))
            << control.Name << " with " << form.Name;
        ++checked;
      }
    }
  }
  // Keeps the test from passing with empty loops, should the controls lose their Concerns or their
  // choices.
  EXPECT_GE(checked, 25);
}

}  // namespace
}  // namespace tavrix
