// What the classic HTML document and the forum markup share: every mark written as its tag and
// the damage summary as a table of tags. They differ in the delimiters, the escaping of game
// text, the line ends and the document's head and end.
#pragma once

#include "markup/writer.h"

namespace tavrix {

class TClassicWriter : public TMarkupWriter {
 public:
  const TLineForm& LineForm() const override { return form_; }
  // Every mark is its tag: a line's output is its classic rendering, whatever came before it.
  std::unique_ptr<TLineRenderer> Renderer() const override;
  void Take(const TRenderedLines& lines, std::size_t from) override {
    out_.WriteText(lines.From(from));
  }
  void Summary(const TSummaryTable& table) override;

 protected:
  // lineEnds: whether each line's output is followed by CR LF.
  TClassicWriter(TTextOutput& out, TMarkTexts texts, TEscaping escaping, bool lineEnds);

  const TMarkTexts& Texts() const { return form_.Texts; }

  TTextOutput& out_;
  TLineForm form_;
  bool lineEnds_;
};

std::unique_ptr<TMarkupWriter> MakeHtmlWriter(const TWriterOptions& options, TTextOutput& out);
std::unique_ptr<TMarkupWriter> MakeForumWriter(const TWriterOptions& options, TTextOutput& out);

}  // namespace tavrix
