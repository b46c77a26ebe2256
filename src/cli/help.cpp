/*
 * Lays out the usage and the help as plain text from the table of controls and from literal texts
 * for the options that are not in it. Words splits a text, Lines fills it back into lines, and
 * Entry uses both to set an option beside its description. UsageOf turns one control into
 * bracketed items, which UsageText fills as unbreakable words. HelpText puts the usage first and
 * then walks the same table, so a control added there shows up in both texts. Nothing here prints
 * or keeps state: the callers get strings.
 */
#include "cli/help.h"

#include <string_view>
#include <vector>

#include "cli/args.h"
#include "cli/messages.h"
#include "run/controls.h"

namespace tavrix::cli {

namespace {

// Widths are counted in bytes, which equals columns only while the texts and the table stay ASCII.
constexpr std::size_t kWidth = 80;
constexpr std::size_t kTextColumn = 24;  // where an option's help starts

// Splits at blanks only, and runs of blanks give no empty words. A "\n" would stay inside a word,
// so Entry cuts its text at line ends before calling this.
std::vector<std::string> Words(std::string_view text) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at < text.size()) {
    // With no blank left, find gives npos; the cut to the size takes the last word, and end + 1
    // then ends the loop.
    const std::size_t end = std::min(text.find(' ', at), text.size());
    if (end > at) words.emplace_back(text.substr(at, end - at));
    at = end + 1;
  }
  return words;
}

// The words on lines of up to kWidth columns, the first after line (what it already holds), the
// others after `indent` blanks; a word longer than a line has one of its own.
std::string Lines(std::string line, const std::vector<std::string>& words, std::size_t indent) {
  std::string out;
  // True while the line holds no word yet, whatever prefix or indent it has. The first word then
  // follows without a blank, and an overlong word is placed instead of wrapping again.
  bool empty = true;
  for (const std::string& word : words) {
    // The 1 is the blank between words: after 70 columns a word of 9 makes exactly 80 and stays,
    // one of 10 starts the next line.
    if (!empty && line.size() + 1 + word.size() > kWidth) {
      out += line + "\n";
      line.assign(indent, ' ');
      empty = true;
    }
    if (!empty) line += ' ';
    line += word;
    empty = false;
  }
  // The last line is still pending here; without words, the result is the given line alone.
  return out + line + "\n";
}

// One option of the help: its spelling, and its text beside it, each line of the text (split at
// "\n") starting a line of its own.
std::string Entry(const std::string& spelling, std::string_view text) {
  // Long options start at column 6 and short ones at column 2.
  std::string head = (spelling.rfind("--", 0) == 0 ? "      " : "  ") + spelling;
  std::string out;
  // At least two blanks must separate spelling and text. "--rules DIR" makes a head of 17, and 19
  // fits in 24; "--report-path PATH" makes 24, and 26 does not, so it gets its own line and the
  // text starts below it.
  if (head.size() + 2 > kTextColumn) {
    out = head + "\n";
    head.clear();
  }
  head.resize(kTextColumn, ' ');
  // The <= lets an empty text still give one line, so that the option's spelling is not lost.
  for (std::size_t at = 0; at <= text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    out += Lines(head, Words(text.substr(at, end - at)), kTextColumn);
    head.assign(kTextColumn, ' ');
    at = end + 1;
  }
  return out;
}

// The values joined as "a|b", without the choices that are not marked as spelled.
std::string ValuesOf(const TControl& control) {
  std::string values;
  for (const TControlChoice& choice : control.Choices) {
    if (!choice.Spelled) continue;
    if (!values.empty()) values += '|';
    values += choice.Value;
  }
  return values;
}

// The control in the usage, with the controls that need it inside its brackets, and the flags of
// its choices after it.
std::vector<std::string> UsageOf(const TControl& control) {
  std::string item = "[" + control.Option;
  if (control.Kind == TControlKind::Choice) item += " " + ValuesOf(control);
  if (control.Kind == TControlKind::Number || control.Kind == TControlKind::Text) {
    item += " " + control.Metavar;
  }
  // The recursion nests dependent controls to any depth, and ends only if no control needs itself,
  // directly or through others. The nested item keeps its blanks but is a single element, so Lines
  // never breaks inside the brackets.
  for (const TControl& other : Controls()) {
    if (other.Needs == control.Name) item += " " + UsageOf(other).front();
  }
  std::vector<std::string> items = {item + "]"};
  for (const TControlChoice& choice : control.Choices) {
    if (!choice.Flag.empty()) items.push_back("[" + choice.Flag + "]");
  }
  return items;
}

}  // namespace

std::string UsageText() {
  const std::string explain = ControlNamed(kExplain).Option;
  std::vector<std::string> items;
  for (const TControl& control : Controls()) {
    // A control that needs another already stands inside that one's brackets, and the explain
    // option has a usage line of its own below.
    if (control.Name == kExplain || !control.Needs.empty()) continue;
    for (std::string& item : UsageOf(control)) items.push_back(std::move(item));
  }
  for (const char* own :
       {"[--rules DIR]", "[-o PATH|-]", "[--report-path PATH]", "[-j N]", "CAPTURE..."}) {
    items.emplace_back(own);
  }
  const std::string usage = std::string("Usage: ") + kProgram + " ";
  // The prefix ends in a blank and its length is the indent, so wrapped items line up under the
  // first. The seven blanks before the other forms match the width of "Usage: ".
  return Lines(usage, items, usage.size()) + "       " + kProgram + " " + explain +
         " [OPTION]... CAPTURE\n" + "       " + kProgram + " --follow [OPTION]... CAPTURE\n" +
         "       " + kProgram + " --index DIR [OPTION]... CAPTURE...\n" + "       " + kProgram +
         " --check-rules [--rules DIR]\n" + "       " + kProgram +
         " --suggest-rules [--rules DIR] [--input MODE] CAPTURE...\n" + "       " + kProgram +
         " --init-rules NAME [--rules DIR]\n";
}

std::string HelpText() {
  std::string help = UsageText();
  help += Lines(
      "",
      Words("Converts MUD game captures into coloured documents, in the form that "
            "--format names. Each CAPTURE is written next to it, named as its form says: NAME "
            "is CAPTURE without its extension (a dot and up to five characters after "
            "the last \"/\"). The path of each document written is printed on "
            "standard output."),
      0);
  help += "\n";
  for (const TControl& control : Controls()) {
    std::string spelling = control.Option;
    // Here a choice shows its metavar, where the usage lists its values.
    if (control.Kind != TControlKind::CheckBox) spelling += " " + control.Metavar;
    help += Entry(spelling, control.CommandHelp);
    for (const TControlChoice& choice : control.Choices) {
      // A choice with a flag of its own gets an entry pointing back to the option and value it
      // stands for.
      if (!choice.Flag.empty()) {
        help += Entry(choice.Flag, "the same as " + control.Option + " " + choice.Value);
      }
    }
  }
  help += Entry("--rules DIR", "read data.txt and QVZdata.txt from DIR");
  help += Entry("-o PATH",
                "write the document to PATH (one CAPTURE only); \"-\" writes it to standard "
                "output, as /dev/stdout and /dev/fd/N do");
  help += Entry("--report-path PATH",
                "with --report: write the report to PATH instead of beside the document (one "
                "CAPTURE only); needed when the document goes to standard output");
  help += Entry("-j N",
                "convert up to N captures at a time (default: the number of cores); paths and "
                "messages still come in the order of the captures");
  help += Entry("--follow",
                "convert the one CAPTURE, then again each time it grows (at most once a second) "
                "until Ctrl+C or SIGTERM, which leave the last whole documents; a capture cut "
                "short or replaced starts over, one removed ends it (status 1). When lines "
                "arrive is kept in CAPTURE.times, for the report's times; on a terminal, a "
                "meter of the current fight");
  help += Entry("--index DIR",
                "convert the captures into the index of sessions in DIR (made when missing): a "
                "page and its JSON report each in DIR/sessions, and DIR/index.html with every "
                "session, a search across them and each player's trends; a later run converts "
                "only the captures that changed");
  help += Entry("--check-rules",
                "check the rule files and write what is wrong in them; exit status 1 when "
                "anything is");
  help += Entry("--suggest-rules",
                "write rules, in the rule files' own lines, for the game's messages that no "
                "rule classifies in the CAPTUREs: the most common shapes of those lines, each with "
                "its count and first line, most damage first");
  help += Entry("--init-rules NAME",
                "write the starter rules, with player=You and player=NAME (your character), "
                "as data.txt into the rule folder, made when missing; never over a data.txt "
                "there");
  help += Entry("--help", "display this help and exit");
  help += Entry("--version", "output version information and exit");
  // These lines are broken by hand and bypass Lines, so an edit must keep them within 80 columns
  // itself.
  help +=
      "\n"
      "Without --rules the rule files are read from the program's own folder when it\n"
      "holds data.txt or QVZdata.txt, and otherwise from $XDG_CONFIG_HOME/tavrix2html\n"
      "(~/.config/tavrix2html).\n"
      "\n"
      "Exit status: 0 when every capture was converted, 1 when any was refused or\n"
      "failed, 2 for a usage error.\n";
  return help;
}

}  // namespace tavrix::cli
