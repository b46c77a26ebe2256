// What the forms for posts share: BBCode for forums (bbcode.cpp) and Discord messages
// (discord.cpp). Both read each line's marks for the colours of its text, the way a page shows
// the classic document in the terminal font: a colour holds until the next one, the end of a
// heading's colour gives back the colour before it, and a line without a colour of its own goes
// on in the colour in force. The text is decoded for a reader of Unicode. Both fill posts of a
// limited number of characters (code points) with whole lines, and cut a line only when it is
// longer than a whole post holds.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "markup/writer.h"
#include "text/buffer.h"
#include "text/decode.h"

namespace tavrix {

std::unique_ptr<TMarkupWriter> MakeBBCodeWriter(const TWriterOptions& options, TTextOutput& out);
std::unique_ptr<TMarkupWriter> MakeDiscordWriter(const TWriterOptions& options, TTextOutput& out);
std::unique_ptr<TMarkupWriter> MakeMarkdownWriter(const TWriterOptions& options, TTextOutput& out);

// Text (UTF-8) in runs of one colour each; no run is empty.
class TRuns {
 public:
  struct TRun {
    TMark Colour;          // Text: none
    std::size_t From, To;  // bytes of the text
  };

  void Clear() {
    text_.clear();
    runs_.clear();
    ascii_ = true;
  }
  // ascii: whether the text is known to be ASCII.
  void Append(TMark colour, std::string_view text, bool ascii);
  // Game text decoded as AppendDecoded does it (utf8: whether its whole line is UTF-8).
  void AppendDecoded(TMark colour, std::string_view piece, bool utf8);

  const std::string& Text() const { return text_; }
  // Whether the text is known to be ASCII, so that its characters are its bytes.
  bool Ascii() const { return ascii_; }
  // The runs as bytes, appended to out, and taken back from them: for a line whose rendering
  // waits for the posts it goes into.
  void AppendTo(TBuffer& out) const;
  void Assign(std::string_view kept);
  // Calls each(colour, text) for every run, or the part of it, between the bytes from and to.
  template <class Each>
  void ForEach(std::size_t from, std::size_t to, Each&& each) const {
    for (const TRun& run : runs_) {
      const std::size_t a = run.From > from ? run.From : from;
      const std::size_t b = run.To < to ? run.To : to;
      if (a < b) each(run.Colour, std::string_view(text_).substr(a, b - a));
    }
  }

 private:
  void Extend(TMark colour, std::size_t start);

  std::string text_;
  std::vector<TRun> runs_;
  bool ascii_ = true;
};

// The colours of the output lines, one line after the other.
class TColourReader {
 public:
  // The runs of an output line whose text pieces are those of the capture line raw, escaped for
  // HTML (as the colourizer saw it), after a first run of prefix without colour when given.
  void Read(const TOutLine& line, std::string_view raw, TRuns& runs, std::string_view prefix = {});
  // The colour in force after the lines read so far; Text: none yet.
  TMark InForce() const { return depth_ == 0 ? TMark::Text : open_[(depth_ - 1) % kKept]; }
  // Goes on from the colour in force given, as after lines that left it: since a colour is only
  // ended on its own line, the lines after read alike whatever was open beneath it.
  void SetInForce(TMark colour) {
    depth_ = colour == TMark::Text ? 0 : 1;
    open_[0] = colour;
  }

 private:
  // The colours opened and not ended, innermost last. Only the last few are kept: a colour is
  // only ever ended on the line that opened it.
  static constexpr std::size_t kKept = 64;
  std::array<TMark, kKept> open_{};
  std::uint64_t depth_ = 0;
};

// How long a place counts a rendering: its characters (code points), or what the forum counts
// (see TForumProfile). ascii: the rendering is known to be ASCII.
using TCost = std::size_t (*)(std::string_view rendered, bool ascii);
inline std::size_t CharsOf(std::string_view rendered, bool ascii) {
  return ascii ? rendered.size() : CodePoints(rendered);
}

// The short word in front of a line whose meaning its colour alone would carry ("CRIT" of a
// critical hit, "MISS", "XP" of experience), so that it reads where there is no colour (Discord on
// a phone, Markdown); empty for none. Told of the line's class (TLineDetail::Kind).
std::string_view LineMark(const TLineInfo& info);
// The mark as it stands at the start of the line.
std::string MarkPrefix(std::string_view mark);

// Whether a line of this text sets out columns (the party display, the statistics screen, the
// who list, a shop's list): a place that sets text in a proportional font keeps them only in its
// fixed-width markup.
bool SetsColumns(std::string_view text, TRecognition recognition);

// The damage summary as lines of aligned text (the names decoded): the title, the column labels,
// a line per player and the grand total.
std::vector<std::string> SummaryLines(const TSummaryTable& table);

// What the combat analysis says of a fight, in a line of plain text (names decoded): what it was
// against, who died and who killed them, the healing; empty when it says nothing.
std::string FightAnalysisLine(const TFightView& fight);

// The session's fights in a line or two each (names decoded): its number and lines, the players'
// damage, the experience, and FightAnalysisLine under it. Of more than most fights, the most
// with the most damage, in their order, and a line that tells of the others.
std::vector<std::string> FightLines(const TSessionView& view, std::size_t most);
// How many fights the summary at the end of posts and messages shows.
inline constexpr std::size_t kFightsShown = 10;

// The session's deaths, killing blows and healing, a line each, the most first (names decoded);
// none without the combat analysis or when it found nothing.
std::vector<std::string> AnalysisLines(const TSessionView& view);

// Writes the bytes from to to of a line's runs (at character starts) as the form's line, its line
// end included.
using TRender = std::function<void(std::size_t from, std::size_t to, std::string& out)>;

// The posts (or messages) lines go into.
class TPostSink {
 public:
  virtual ~TPostSink() = default;
  // The characters the open post has left; 0 when none is open.
  virtual std::size_t Room() const = 0;
  // The characters of text a new post holds.
  virtual std::size_t FreshRoom() const = 0;
  // Opens a new post, unless the open one holds nothing yet.
  virtual void Start() = 0;
  virtual void Add(std::string_view text, std::size_t chars) = 0;
  // Told before a line is cut into pieces.
  virtual void Cut() {}
  // A whole line that a fresh post holds, with its characters: into the open post when it fits
  // there, else into a new one.
  void Place(std::string_view text, std::size_t chars) {
    if (chars > Room()) Start();
    Add(text, chars);
  }
};

// Puts a line into the open post when it fits there, else into a new one; a line longer than a
// whole post is cut into pieces that each fill one. asciiMarkup: whether render adds nothing but
// ASCII to the text; cost: how the posts count it; scratch: room for the line's text.
void PutLine(TPostSink& sink, const TRuns& runs, const TRender& render, bool asciiMarkup,
             TCost cost, std::string& scratch);

// The base of both writers: the form in which the colourizer places its marks (that of the
// classic document in the terminal font, with no break tags), and the lines put into the posts.
// A line is rendered with its characters by a renderer of the writer's, from the colour in
// force; the writer only puts it into the posts. A line that a post might not hold whole is
// handed over as its runs, and cut into posts by the writer.
class TPostWriter : public TMarkupWriter {
 public:
  const TLineForm& LineForm() const override { return form_; }
  std::unique_ptr<TLineRenderer> Renderer() const override;
  void Take(const TRenderedLines& lines, std::size_t from) override;

  // How a line of these runs is rendered; the runs must outlive it.
  virtual TRender RenderFor(const TRuns& runs) const = 0;
  // How a line of these runs is rendered inside the fixed-width block of lines that set out
  // columns (see BlockOpen); only asked of a writer that has one.
  virtual TRender RenderInBlock(const TRuns& runs) const { return RenderFor(runs); }
  // The fewest characters of text a fresh post holds, whichever post it is.
  virtual std::size_t LeastFreshRoom() const = 0;
  TCost Cost() const { return cost_; }
  bool Marks() const { return marks_; }
  bool Blocks() const { return !blockOpen_.empty(); }

 protected:
  // detail: Kind when the lines are marked (LineMark).
  explicit TPostWriter(bool marks = false)
      : form_{TMarkTexts('<', '>', 2, false), TEscaping::Html, true,
              marks ? TLineDetail::Kind : TLineDetail::Text, false},
        marks_(marks) {}
  virtual TPostSink& Sink() = 0;
  // After the constructor of the form: how the writer renders a line it cuts.
  void Ready() { render_ = RenderFor(runs_); }
  // Lines that set out columns go between these, never across two posts: open is written before
  // the first of them, close after the last (and before a post ends, with a line end).
  void SetBlock(std::string open, std::string close) {
    blockOpen_ = std::move(open);
    blockClose_ = std::move(close);
  }
  // Closes a block of such lines still open, before what is not one of them and takes next
  // characters: in the open post when they fit there after it, else at the post's end (with a
  // line end), and a new post started.
  void CloseBlock(std::size_t next);

  TLineForm form_;
  TCost cost_ = CharsOf;
  TRuns runs_;
  TRender render_;
  std::string scratch_;

 private:
  bool marks_;
  std::string blockOpen_, blockClose_;
  bool inBlock_ = false;
};

// The limit of a post: the one asked for, or the form's own, and never below the least.
inline std::size_t PostChars(const TWriterOptions& options, std::size_t own) {
  const std::size_t chars = options.MaxChars == 0 ? own : options.MaxChars;
  return chars < kMinPostChars ? kMinPostChars : chars;
}

}  // namespace tavrix
