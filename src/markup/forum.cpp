// The classic forum markup: the HTML document's body in square-bracket tags, "[" and "]" of the
// game text written as "&l;" and "&r;", no head or end, and no line ends: the break tags alone
// break the lines, so the document is one physical line.
#include "markup/classic.h"

namespace tavrix {

namespace {

class TForumWriter : public TClassicWriter {
 public:
  TForumWriter(const TWriterOptions& options, TTextOutput& out)
      : TClassicWriter(out, TMarkTexts('[', ']', options.FontSize, true), TEscaping::Forum, false) {
  }

  void Head() override {}
  void End() override {}
};

}  // namespace

std::unique_ptr<TMarkupWriter> MakeForumWriter(const TWriterOptions& options, TTextOutput& out) {
  return std::make_unique<TForumWriter>(options, out);
}

}  // namespace tavrix
