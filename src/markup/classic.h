// What the classic HTML document and the forum markup share: every mark written as its tag and
// the damage summary as a table of tags. They differ in the delimiters, the escaping of game
// text, the line ends and the document's head and end.
#pragma once

#include "markup/writer.h"

namespace tavrix {

class TClassicWriter : public TMarkupWriter {
 public:
  const TMarkTexts& Texts() const override { return texts_; }
  TEscaping Escaping() const override { return escaping_; }
  bool ReadsMarks() const override { return false; }
  TLineDetail LineDetail() const override { return TLineDetail::Text; }
  void Line(const TOutLine& line, const TLineInfo& info) override;
  bool RendersLines() const override { return true; }
  void RenderLine(const TOutLine& line, std::string& to) const override;
  void Rendered(std::string_view bytes) override { out_.WriteText(bytes); }
  void Summary(const TSummaryTable& table) override;

 protected:
  // lineEnds: whether each line's output is followed by CR LF.
  TClassicWriter(TTextOutput& out, TMarkTexts texts, TEscaping escaping, bool lineEnds);

  TTextOutput& out_;
  TMarkTexts texts_;
  TEscaping escaping_;
  bool lineEnds_;
};

std::unique_ptr<TMarkupWriter> MakeHtmlWriter(const TWriterOptions& options, TTextOutput& out);
std::unique_ptr<TMarkupWriter> MakeForumWriter(const TWriterOptions& options, TTextOutput& out);

}  // namespace tavrix
