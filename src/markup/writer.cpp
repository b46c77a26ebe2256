/*
 * Chooses the one writer a run uses from its options, passing options and output on unchanged.
 */
#include "markup/writer.h"

#include "markup/classic.h"
#include "markup/explain.h"
#include "markup/page.h"
#include "markup/posts.h"

namespace tavrix {

std::unique_ptr<TMarkupWriter> MakeWriter(const TWriterOptions& options, TTextOutput& out) {
  // Tested before the form: Explain with Discord makes the explain writer, not the Discord one.
  if (options.Explain) return MakeExplainWriter(options, out);
  switch (options.Form) {
    case TForm::Html:
      return MakeHtmlWriter(options, out);
    case TForm::Forum:
      return MakeForumWriter(options, out);
    case TForm::Page:
      return MakePageWriter(options, out);
    case TForm::BBCode:
      return MakeBBCodeWriter(options, out);
    case TForm::Discord:
      return MakeDiscordWriter(options, out);
  }
  // Reached only when Form holds a value outside the enumerators.
  return nullptr;
}

}  // namespace tavrix
