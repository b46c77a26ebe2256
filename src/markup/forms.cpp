/*
 * Keeps the table of output forms and answers questions about it by linear search: a form's row,
 * the row for a name, file names for a document and its side files, and whether a file is such a
 * document. The naming functions get their endings through FormRow, so a changed Ending alters the
 * names written and the names recognised together. The table is constant and the functions keep no
 * state, so they may be called in any order.
 */
#include "markup/forms.h"

#include "markup/classic.h"
#include "markup/page.h"
#include "markup/posts.h"
#include "text/bytes.h"

namespace tavrix {

namespace {

// The six flags are positional, Appended to TakesForumProfile; two swapped would still compile.
// The first row is also what FormRow falls back to.
constexpr TFormRow kForms[] = {
    {TForm::Html, "html", "Classic HTML", "the classic HTML document (the default)", "html", false,
     true, false, false, false, false, MakeHtmlWriter},
    {TForm::Forum, "forum", "Forum markup", "the classic document in square-bracket forum tags",
     "mfc", true, true, false, false, false, false, MakeForumWriter},
    {TForm::Page, "page", "Modern page", "a modern HTML5 page with the fights, charts and filters",
     "html", false, true, true, false, true, false, MakePageWriter},
    {TForm::BBCode, "bbcode", "BBCode posts", "posts for today's forums", "bbcode.txt", false,
     false, true, true, false, true, MakeBBCodeWriter},
    {TForm::Discord, "discord", "Discord messages", "messages for Discord", "discord.txt", false,
     false, true, true, false, false, MakeDiscordWriter},
    {TForm::Markdown, "markdown", "Markdown",
     "Markdown for GitHub, Reddit and Discourse: tables of the figures, the log as text, the "
     "charts as SVG files beside it",
     "md", false, false, false, false, true, false, MakeMarkdownWriter},
};

}  // namespace

std::span<const TFormRow> Forms() { return kForms; }

const TFormRow& FormRow(TForm form) {
  for (const TFormRow& row : kForms) {
    if (row.Form == form) return row;
  }
  return kForms[0];
}

const TFormRow* FormNamed(std::string_view name) {
  for (const TFormRow& row : kForms) {
    if (row.Name == name) return &row;
  }
  return nullptr;
}

std::string DocumentName(std::string_view capture, TForm form, std::string_view excerpt) {
  const TFormRow& row = FormRow(form);
  const std::string ending = excerpt.empty() ? std::string(row.Ending)
                                             : std::string(excerpt) + "." + std::string(row.Ending);
  if (row.Appended) return std::string(capture).append(".").append(ending);
  // An extension is a dot and up to five characters after the last "/".
  const std::size_t n = capture.size();
  std::size_t dot = 0;
  // Here dot is the index just past the dot, so the prefix kept includes it, and 0 means no
  // extension: "log.txt" stops at i = 4 and gives "log." plus "html". Writing i + 5 >= n rather
  // than i >= n - 5 keeps names shorter than five characters from wrapping the unsigned
  // subtraction.
  for (std::size_t i = n; i >= 1 && i + 5 >= n; --i) {
    const char c = capture[i - 1];
    if (c == '/') break;
    if (c == '.') {
      dot = i;
      break;
    }
  }
  return dot ? std::string(capture.substr(0, dot)).append(ending)
             : std::string(capture).append(".").append(ending);
}

std::string SideFileName(std::string_view document, TForm form, std::string_view ending) {
  const std::string own = "." + std::string(FormRow(form).Ending);
  if (document.ends_with(own)) document.remove_suffix(own.size());
  return std::string(document).append(".").append(ending);
}

namespace {

// How the documents of the forms that one may take for captures start.
bool StartsAsItsForm(TForm form, std::string_view head) {
  switch (form) {
    case TForm::BBCode:
      return head.starts_with("[color=#") || head.starts_with("[b]Part ") ||
             head.starts_with("[code]") || head.starts_with("[CODE=rich]");
    case TForm::Discord:
      // The Discord summary, written first, opens with the bare fence.
      return head.starts_with("```ansi\n") || head.starts_with("```\n");
    case TForm::Markdown:
      return head.starts_with("# ") && Contains(head, "\n\nWritten by tavrix2html ");
    case TForm::Html:
      return head.starts_with("<html>") && Contains(head, "<title>Tavrix2HTML Capture</title>");
    default:
      return false;
  }
}

}  // namespace

bool HasDocumentEnding(std::string_view path) {
  for (const TFormRow& row : kForms) {
    // The strict size test keeps the index of the dot from wrapping below zero; a file named just
    // "html" does not match.
    if (path.size() > row.Ending.size() && path.ends_with(row.Ending) &&
        path[path.size() - row.Ending.size() - 1] == '.') {
      return true;
    }
  }
  return false;
}

const TFormRow* DocumentOfOurs(std::string_view path, std::string_view head) {
  for (const TFormRow& row : kForms) {
    // Two rows share the ending "html", so a row whose start does not fit must not end the search.
    if (path.size() > row.Ending.size() && path.ends_with(row.Ending) &&
        path[path.size() - row.Ending.size() - 1] == '.' && StartsAsItsForm(row.Form, head)) {
      return &row;
    }
  }
  return nullptr;
}

}  // namespace tavrix
