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
    out_.WriteLine(Texts().Tag("html"));
    out_.WriteLine(Texts().Tag("head"));
    out_.WriteLine(Texts().Tag("title") + "Tavrix2HTML Capture" + Texts().Tag("/title"));
    out_.WriteLine(
        Texts().Tag("META name=\"description\" content=\"Tavrix HTML /w Ostrevan, Brynt, Quorvath, "
                    "Mordquist\""));
    out_.WriteLine(
        Texts().Tag("META name=\"keywords\" content=\"mmud, capture, Majormud, Ostrevan, Brynt, "
                    "Quorvath, Mordquist\""));
    out_.WriteLine(Texts().Tag("/head"));
    out_.WriteLine(Texts().Tag("body BGCOLOR=\"#000000\""));
    if (pre_) out_.WriteLine(Texts().Tag("pre"));
  }

  void End() override {
    if (pre_) out_.WriteLine(Texts().Tag("/pre"));
    out_.WriteLine(Texts().Tag("/body"));
    out_.WriteLine(Texts().Tag("/html"));
  }

 private:
  bool pre_;
};

}  // namespace

std::unique_ptr<TMarkupWriter> MakeHtmlWriter(const TWriterOptions& options, TTextOutput& out) {
  return std::make_unique<THtmlWriter>(options, out);
}

}  // namespace tavrix
