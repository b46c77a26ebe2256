// The classic HTML document: a black page, font tags for the colours, a line-break tag and CR LF
// after every line; in the terminal font a pre block whose line ends break the lines.
#include "markup/classic.h"

namespace tavrix {

namespace {

class THtmlWriter : public TClassicWriter {
 public:
  THtmlWriter(const TWriterOptions& options, TTextOutput& out)
      : TClassicWriter(out, TMarkTexts('<', '>', options.FontSize, !options.TerminalFont),
                       TEscaping::Html, true),
        pre_(options.TerminalFont) {}

  void Head() override {
    out_.WriteLine(texts_.Tag("html"));
    out_.WriteLine(texts_.Tag("head"));
    out_.WriteLine(texts_.Tag("title") + "Tavrix2HTML Capture" + texts_.Tag("/title"));
    out_.WriteLine(
        texts_.Tag("META name=\"description\" content=\"Tavrix HTML /w Ostrevan, Brynt, Quorvath, "
                   "Mordquist\""));
    out_.WriteLine(
        texts_.Tag("META name=\"keywords\" content=\"mmud, capture, Majormud, Ostrevan, Brynt, "
                   "Quorvath, Mordquist\""));
    out_.WriteLine(texts_.Tag("/head"));
    out_.WriteLine(texts_.Tag("body BGCOLOR=\"#000000\""));
    if (pre_) out_.WriteLine(texts_.Tag("pre"));
  }

  void End() override {
    if (pre_) out_.WriteLine(texts_.Tag("/pre"));
    out_.WriteLine(texts_.Tag("/body"));
    out_.WriteLine(texts_.Tag("/html"));
  }

 private:
  bool pre_;
};

}  // namespace

std::unique_ptr<TMarkupWriter> MakeHtmlWriter(const TWriterOptions& options, TTextOutput& out) {
  return std::make_unique<THtmlWriter>(options, out);
}

}  // namespace tavrix
