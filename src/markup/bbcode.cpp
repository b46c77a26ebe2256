// BBCode for today's forums (phpBB, SMF, MyBB, XenForo and the like): every run of text in one
// colour as [color=#RRGGBB]...[/color], closed on its own line, the damage summary as aligned text
// in [code], and nothing that forums differ on ([size], [font]).
//
// Game text never becomes markup: each "[" of it is written as "[" followed by an empty bold
// pair, "[[b][/b]", so that no "[" of the game is ever followed by a tag's name. Inside [code],
// where forums read no tags but the block's own end, a "[" of a name is followed by a zero-width
// space instead.
//
// A post holds at most a set number of characters. When the document needs more than one, each
// starts with a line "[b]Part K/M[/b]"; M is known only at the end, so the posts are kept until
// then: in memory while they are small, beyond that in a spill file beside the document, with a
// control byte (which decoded game text never holds) where each post starts.
#include <cstring>

#include "markup/posts.h"
#include "text/decode.h"
#include "text/spill.h"

namespace tavrix {

namespace {

constexpr std::size_t kOwnLimit = 60000;  // phpBB's default limit of a post
constexpr char kPostStart = '\x01';
constexpr std::string_view kOpenBracket = "[[b][/b]";
constexpr std::string_view kCodeBracket = "[\u200B";
// The posts are kept in memory up to this many bytes, then go to the spill file.
constexpr std::size_t kInMemory = std::size_t{1} << 20;
// The part line's room is set aside at the start of a post, with this many digits for M.
constexpr std::size_t kCountDigits = 10;

std::size_t Digits(std::uint64_t n) {
  std::size_t digits = 1;
  while (n >= 10) {
    n /= 10;
    ++digits;
  }
  return digits;
}

// Appends text with each "[" written as with.
void AppendBracketed(std::string_view text, std::string_view with, std::string& out) {
  for (;;) {
    const void* at = std::memchr(text.data(), '[', text.size());
    if (!at) break;
    const auto n = static_cast<std::size_t>(static_cast<const char*>(at) - text.data());
    out.append(text.data(), n);
    out += with;
    text.remove_prefix(n + 1);
  }
  out += text;
}

// The posts, counted as they fill, written out with their part lines at the end.
class TPosts : public TPostSink {
 public:
  TPosts(TTextOutput& out, std::size_t chars, std::string folder)
      : out_(out),
        chars_(chars),
        fresh_(chars - PartRoom(1)),
        spill_(out.FileSystem(), std::move(folder)) {}

  std::size_t Room() const override { return open_ ? chars_ - used_ : 0; }
  std::size_t FreshRoom() const override { return fresh_; }
  void Start() override {
    if (open_ && !filled_) return;
    Keep(std::string_view(&kPostStart, 1));
    Opened();
  }
  void Add(std::string_view text, std::size_t chars) override {
    Keep(text);
    Added(chars);
  }
  void Cut() override { cut_ = true; }

  // The common case of Start and Add, rendered straight into the posts: a whole line into the
  // open post, or a new one; false when it is longer than a post holds.
  bool PutWhole(const TRuns& runs, const TRender& render) {
    const std::string& text = runs.Text();
    if (text.size() > fresh_ && CodePoints(text) > fresh_) return false;
    const std::size_t at = kept_.size();
    render(0, text.size(), kept_);
    const std::size_t chars =
        runs.Ascii() ? kept_.size() - at : CodePoints(std::string_view(kept_).substr(at));
    if (chars > Room()) {
      if (chars > fresh_) {
        kept_.resize(at);
        return false;
      }
      kept_.insert(at, 1, kPostStart);
      Opened();
    }
    Added(chars);
    if (kept_.size() >= kInMemory) Spill();
    return true;
  }

  // Writes the posts to the document. Posts that were cut only for the room of their part lines
  // are one post without them.
  void Finish() {
    parts_ = posts_ > 1 && (cut_ || total_ > chars_);
    if (!spilled_) {
      Copy(kept_);
      return;
    }
    Spill();
    auto block = std::make_unique<char[]>(kBlock);
    while (const std::size_t got = spill_.Read(block.get(), kBlock)) {
      Copy(std::string_view(block.get(), got));
    }
    spill_.Close();
  }

 private:
  static constexpr std::size_t kBlock = 64 * 1024;

  // The characters set aside for the part line of post k: "[b]Part K/M[/b]" and its line end.
  static std::size_t PartRoom(std::uint64_t k) { return 14 + Digits(k) + kCountDigits; }

  void Opened() {
    ++posts_;
    used_ = chars_ - fresh_;
    fresh_ = chars_ - PartRoom(posts_ + 1);
    open_ = true;
    filled_ = false;
  }
  void Added(std::size_t chars) {
    used_ += chars;
    total_ += chars;
    filled_ = true;
  }

  // The posts are gathered in memory, and go to the spill file in large blocks.
  void Keep(std::string_view bytes) {
    kept_ += bytes;
    if (kept_.size() >= kInMemory) Spill();
  }
  void Spill() {
    spill_.Write(kept_);
    kept_.clear();
    spilled_ = true;
  }

  // Writes kept bytes with each post start replaced by its part line, if the posts have them.
  void Copy(std::string_view bytes) {
    for (;;) {
      const void* at = std::memchr(bytes.data(), kPostStart, bytes.size());
      if (!at) break;
      const auto n = static_cast<std::size_t>(static_cast<const char*>(at) - bytes.data());
      out_.WriteText(bytes.substr(0, n));
      ++written_;
      if (parts_) {
        out_.WriteText("[b]Part " + std::to_string(written_) + "/" + std::to_string(posts_) +
                       "[/b]\n");
      }
      bytes.remove_prefix(n + 1);
    }
    out_.WriteText(bytes);
  }

  TTextOutput& out_;
  std::size_t chars_;
  std::size_t fresh_;  // the room of the next post
  std::uint64_t posts_ = 0, written_ = 0;
  std::size_t used_ = 0;
  bool open_ = false, filled_ = false;
  std::size_t total_ = 0;  // the characters of every post, without the part lines
  bool cut_ = false, parts_ = false;
  std::string kept_;
  bool spilled_ = false;
  TSpillFile spill_;
};

class TBBCodeWriter : public TPostWriter {
 public:
  TBBCodeWriter(const TWriterOptions& options, TTextOutput& out)
      : TPostWriter(out), posts_(out, PostChars(options, kOwnLimit), options.TempFolder) {
    // Forums show posts on a light page unless their theme says otherwise: the readable
    // palette's light colours; the classic colours are the game's own, for a dark theme.
    for (std::size_t i = 0; i < open_.size(); ++i) {
      const auto mark = static_cast<TMark>(static_cast<std::size_t>(TMark::Cyan) + i);
      open_[i] = "[color=" + Hex(ColourOf(mark, options.Palette, true)) + "]";
    }
    render_ = [this](std::size_t from, std::size_t to, std::string& line) {
      runs_.ForEach(from, to, [&](TMark colour, std::string_view text) {
        if (!IsColour(colour)) {
          AppendBracketed(text, kOpenBracket, line);
          return;
        }
        line += open_[static_cast<std::size_t>(colour) - static_cast<std::size_t>(TMark::Cyan)];
        AppendBracketed(text, kOpenBracket, line);
        line += "[/color]";
      });
      line += '\n';
    };
  }

  void Head() override {}

  void Line(const TOutLine& line, const TLineInfo& info) override {
    if (Read(line, info) && !posts_.PutWhole(runs_, render_)) {
      PutLine(posts_, runs_, render_, true, scratch_);
    }
  }

  void Summary(const TSummaryTable& table) override {
    // As many lines in one block as the post holds; a block never spans two posts.
    const std::vector<std::string> lines = SummaryLines(table);
    std::string block;
    for (std::size_t i = 0; i < lines.size();) {
      std::string first;
      AppendBracketed(lines[i], kCodeBracket, first);
      std::size_t chars = 6 + CodePoints(first) + 8;  // "[code]", "[/code]" and the line end
      if (chars > posts_.Room()) posts_.Start();
      if (chars > posts_.Room()) {
        // A line longer than a post (a very long name): in pieces, each a block of its own.
        TRuns runs;
        runs.Append(TMark::Text, lines[i], false);
        const TRender piece = [&runs](std::size_t from, std::size_t to, std::string& out) {
          out += "[code]";
          AppendBracketed(std::string_view(runs.Text()).substr(from, to - from), kCodeBracket, out);
          out += "[/code]\n";
        };
        PutLine(posts_, runs, piece, false, scratch_);
        ++i;
        continue;
      }
      block = "[code]" + first;
      for (++i; i < lines.size(); ++i) {
        std::string next;
        AppendBracketed(lines[i], kCodeBracket, next);
        const std::size_t more = 1 + CodePoints(next);
        if (chars + more > posts_.Room()) break;
        chars += more;
        block += '\n';
        block += next;
      }
      block += "[/code]\n";
      posts_.Add(block, chars);
    }
  }

  void End() override { posts_.Finish(); }

 private:
  TPosts posts_;
  std::array<std::string, 12> open_;
  TRender render_;
};

}  // namespace

std::unique_ptr<TMarkupWriter> MakeBBCodeWriter(const TWriterOptions& options, TTextOutput& out) {
  return std::make_unique<TBBCodeWriter>(options, out);
}

}  // namespace tavrix
