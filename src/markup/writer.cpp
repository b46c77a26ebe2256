#include "markup/writer.h"

#include "markup/classic.h"
#include "markup/explain.h"

namespace tavrix {

std::unique_ptr<TMarkupWriter> MakeWriter(const TWriterOptions& options, TTextOutput& out) {
  if (options.Explain) return MakeExplainWriter(options, out);
  switch (options.Form) {
    case TForm::Html:
      return MakeHtmlWriter(options, out);
    case TForm::Forum:
      return MakeForumWriter(options, out);
  }
  return nullptr;
}

}  // namespace tavrix
