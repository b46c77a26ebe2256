#include "markup/forms.h"

#include "markup/classic.h"
#include "markup/page.h"
#include "markup/posts.h"

namespace tavrix {

namespace {

constexpr TFormRow kForms[] = {
    {TForm::Html, "html", "Classic HTML", "the classic HTML document (the default)", "html", false,
     true, false, false, false, MakeHtmlWriter},
    {TForm::Forum, "forum", "Forum markup", "the classic document in square-bracket forum tags",
     "mfc", true, true, false, false, false, MakeForumWriter},
    {TForm::Page, "page", "Modern page", "a modern HTML5 page with the fights, charts and filters",
     "html", false, true, true, false, true, MakePageWriter},
    {TForm::BBCode, "bbcode", "BBCode posts", "posts for today's forums", "bbcode.txt", false,
     false, true, true, false, MakeBBCodeWriter},
    {TForm::Discord, "discord", "Discord messages", "messages for Discord", "discord.txt", false,
     false, true, true, false, MakeDiscordWriter},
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

}  // namespace tavrix
