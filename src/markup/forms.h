// The output forms, one row each: what the command line, the window and the web page call a
// form and offer with it, how its document is named, and the writer a run makes for it. A new
// form is a row here and a file of its own.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace tavrix {

enum class TForm {
  Html,      // the classic document
  Forum,     // the classic forum markup: the same in square brackets
  Page,      // a modern HTML5 page: classes and a stylesheet, real tables, decoded text
  BBCode,    // posts for today's forums: colour runs in standard BBCode
  Discord,   // Discord messages: ANSI-coloured code blocks
  Markdown,  // Markdown for places without colour: tables of the figures, the log in code blocks
};

// The forum software BBCode posts are written for: how long a post may be, how its length is
// counted and what it renders in a fixed font.
enum class TForumProfile { Phpbb, Smf, Mybb, Xenforo };

class TMarkupWriter;
class TTextOutput;
struct TWriterOptions;

struct TFormRow {
  TForm Form;
  std::string_view Name;   // as --format names it
  std::string_view Label;  // as the window and the web page show it
  std::string_view Help;   // a line of what it is, for the help text and the web page
  // The document's name beside the capture: the capture's extension of up to five characters
  // (or the end of its name) replaced by Ending, or, when Appended, the whole name followed by
  // "." and Ending.
  std::string_view Ending;
  bool Appended;
  // Whether the party display and the statistics screen are laid out as tables (unless set in
  // the terminal font); the forms for posts keep them as lines.
  bool LaysOutTables;
  bool TakesPalette;       // --palette
  bool TakesPostLength;    // --max-chars
  bool TakesCharts;        // --no-charts
  bool TakesForumProfile;  // --forum-profile
  std::unique_ptr<TMarkupWriter> (*Make)(const TWriterOptions& options, TTextOutput& out);
};

// Every form, in the order the front ends offer them; the first is the default.
std::span<const TFormRow> Forms();
const TFormRow& FormRow(TForm form);
// The form --format names; null for none.
const TFormRow* FormNamed(std::string_view name);

// The document's name beside the capture, as the form's row says, the excerpt's tag (see
// TExcerpt::NameTag) before the form's ending when it is of one. Only a dot after the last "/"
// starts an extension.
std::string DocumentName(std::string_view capture, TForm form, std::string_view excerpt = "");

// A file a document links to, written beside it: the document's path without its form's ending
// (when it has it) followed by "." and ending ("fight.md" and "damage.svg": "fight.damage.svg").
std::string SideFileName(std::string_view document, TForm form, std::string_view ending);

// Whether a file is a document this program wrote, by its name (one of the forms' endings) and
// its first bytes (as each form starts), so that a batch of "*.txt" does not convert the posts
// of an earlier run as a capture. Gives the form, or null.
const TFormRow* DocumentOfOurs(std::string_view path, std::string_view head);
// Whether a name ends as some form's document does: only such a file need be looked into.
bool HasDocumentEnding(std::string_view path);

}  // namespace tavrix
