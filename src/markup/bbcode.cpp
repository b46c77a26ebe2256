// BBCode for today's forums (phpBB, SMF, MyBB, XenForo and the like): every run of text in one
// colour as [color=#RRGGBB]...[/color], closed on its own line, the damage summary as aligned text
// in [code], and nothing that forums differ on ([size], [font]). Lines that set out columns (the
// party display, the statistics screen, lists) go into the forum's fixed-width block: [code],
// without colour; on XenForo [CODE=rich], which keeps them.
//
// Game text never becomes markup, also after what the forum does to a post when it saves it (SMF
// removes every empty tag pair, so an empty pair cannot keep a "[" from its tag's name): a run of
// text ends right after each "[" of the game, and the next run starts anew in the same colour, so
// that every "[" of the game is followed by "[/color]". No "[" of the game is ever followed by a
// tag's name, and no tag pair is empty: a run of blanks alone goes without a colour, which blanks
// do not show. MyBB turns "(c)", "(tm)" and "(r)" into symbols: a run ends after their "(" too.
// Inside [code], where forums read no tags but the block's own, a "[" before "/" or "c" is followed
// by a zero-width space, so that not even [/code] or [code] of a name is read.
//
// A post holds at most a set number of characters, counted as the forum counts them (phpBB its
// characters with HTML's "&", "<", ">" and '"' as their entities, MyBB bytes). When the document
// needs more than one, each starts with a line "[b]Part K/M[/b]", and M is known only at the end.
// The posts are kept in memory while they are small, with a control byte (which decoded game text
// never holds) where each post starts. Beyond that a document that is a regular file gets them as
// they come, each with its part line's room filled with spaces, and the part lines are written
// into their places at the end: the document is written once, and only the places are kept (in a
// spill file when there are many). Any other output (a pipe) gets the posts from a spill file at
// the end.
#include <cstring>
#include <optional>
#include <utility>

#include "markup/posts.h"
#include "text/decode.h"
#include "text/spill.h"

namespace tavrix {

namespace {

constexpr char kPostStart = '\x01';
constexpr std::string_view kClose = "[/color]";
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

// Appends text of a [code] block: a "[" before "/" or "c" followed by a zero-width space.
void AppendCode(std::string_view text, std::string& out) {
  for (std::size_t at; (at = text.find('[')) != std::string_view::npos;) {
    out.append(text.data(), at + 1);
    text.remove_prefix(at + 1);
    if (!text.empty() && (text[0] == '/' || text[0] == 'c' || text[0] == 'C')) out += "\u200B";
  }
  out += text;
}

bool IsBlanks(std::string_view text) {
  for (const char c : text) {
    if (c != ' ' && c != '\t') return false;
  }
  return true;
}

// Where a run of text must end: right after a "[", and after the "(" of "(c)", "(tm)" or "(r)".
std::size_t RunEnd(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '[') return i + 1;
    if (c != '(') continue;
    const std::string_view rest = text.substr(i + 1);
    auto is = [&rest](std::string_view symbol) {
      if (rest.size() < symbol.size()) return false;
      for (std::size_t k = 0; k < symbol.size(); ++k) {
        if ((rest[k] | 0x20) != symbol[k] && rest[k] != symbol[k]) return false;
      }
      return true;
    };
    if (is("c)") || is("tm)") || is("r)")) return i + 1;
  }
  return text.size();
}

// Appends game text in runs of the colour that open starts.
void AppendColoured(std::string_view text, const std::string& open, std::string& out) {
  while (!text.empty()) {
    const std::size_t end = RunEnd(text);
    const std::string_view run = text.substr(0, end);
    text.remove_prefix(end);
    if (IsBlanks(run)) {
      out += run;
      continue;
    }
    out += open;
    out += run;
    out += kClose;
  }
}

// How each forum counts a post. phpBB reads the post with HTML's special characters as their
// entities, and writes ":" after "script", "about", "applet", "activex" or "chrome" as "&#058;".
std::size_t PhpbbCost(std::string_view text, bool ascii) {
  std::size_t chars = CharsOf(text, ascii);
  for (std::size_t i = 0; i < text.size(); ++i) {
    switch (text[i]) {
      case '&':
        chars += 4;
        break;
      case '<':
      case '>':
        chars += 3;
        break;
      case '"':
        chars += 5;
        break;
      case ':':
        for (std::string_view word : {"script", "about", "applet", "activex", "chrome"}) {
          if (i >= word.size()) {
            std::string_view before = text.substr(i - word.size(), word.size());
            bool same = true;
            for (std::size_t k = 0; k < word.size(); ++k)
              same = same && (before[k] | 0x20) == word[k];
            if (same) chars += 5;
          }
        }
        break;
      default:
        break;
    }
  }
  return chars;
}
std::size_t BytesOf(std::string_view text, bool) { return text.size(); }

// Each forum's default limit of a post, how it counts it, and whether its fixed-width block keeps
// colours.
struct TProfile {
  std::size_t Limit;
  TCost Cost;
  bool RichCode;
};
TProfile ProfileOf(TForumProfile profile) {
  switch (profile) {
    case TForumProfile::Smf:
      return {20000, CharsOf, false};
    case TForumProfile::Mybb:
      return {65535, BytesOf, false};
    case TForumProfile::Xenforo:
      return {25000, CharsOf, true};
    case TForumProfile::Phpbb:
      break;
  }
  return {60000, PhpbbCost, false};
}

// The posts, counted as they fill, written out with their part lines at the end.
class TPosts : public TPostSink {
 public:
  TPosts(TTextOutput& out, std::size_t chars, const std::string& folder)
      : out_(out),
        chars_(chars),
        fresh_(chars - PartRoom(1)),
        spill_(out.FileSystem(), folder),
        placesSpill_(out.FileSystem(), folder) {}

  std::size_t Room() const override { return open_ ? chars_ - used_ : 0; }
  std::size_t FreshRoom() const override { return fresh_; }
  // That of the post with the longest number a post can have.
  std::size_t LeastFreshRoom() const { return chars_ - (14 + 20 + kCountDigits); }
  void Start() override {
    if (open_ && !filled_) return;
    if (way_ == TWay::InPlace) {
      WriteRoom();
    } else {
      Keep(std::string_view(&kPostStart, 1));
    }
    Opened();
  }
  void Add(std::string_view text, std::size_t chars) override {
    // Once the posts go to the document as they come, a line goes straight there.
    if (way_ == TWay::InPlace) {
      out_.WriteText(text);
      offset_ += text.size();
    } else {
      Keep(text);
    }
    Added(chars);
  }
  void Cut() override { cut_ = true; }

  // Writes the posts to the document. Posts that were cut only for the room of their part lines
  // are one post without them, when they are still in memory.
  void Finish() {
    switch (way_) {
      case TWay::Memory:
        parts_ = posts_ > 1 && (cut_ || total_ > chars_);
        Copy(kept_);
        return;
      case TWay::InPlace:
        Pass();
        FillPlaces();
        return;
      case TWay::Spill: {
        Pass();
        parts_ = true;
        auto block = std::make_unique<char[]>(kBlock);
        while (const std::size_t got = spill_.Read(block.get(), kBlock)) {
          Copy(std::string_view(block.get(), got));
        }
        spill_.Close();
        return;
      }
    }
  }

 private:
  enum class TWay { Memory, InPlace, Spill };
  static constexpr std::size_t kBlock = 64 * 1024;
  static constexpr std::size_t kPlacesInMemory = 1 << 16;

  // The characters set aside for the part line of post k: "[b]Part K/M[/b]" and its line end.
  static std::size_t PartRoom(std::uint64_t k) { return 14 + Digits(k) + kCountDigits; }
  std::string PartLine(std::uint64_t k) const {
    return "[b]Part " + std::to_string(k) + "/" + std::to_string(posts_) + "[/b]";
  }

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

  void Keep(std::string_view bytes) {
    kept_ += bytes;
    if (kept_.size() >= kInMemory) Pass();
  }
  // Hands the posts kept in memory on, the way the document takes them.
  void Pass() {
    if (way_ == TWay::Memory) way_ = out_.IsRegular() ? TWay::InPlace : TWay::Spill;
    if (way_ == TWay::InPlace) {
      WriteWithRoom(kept_);
    } else {
      spill_.Write(kept_);
    }
    kept_.clear();
  }

  // Writes posts with each post start replaced by the room of its part line.
  void WriteWithRoom(std::string_view bytes) {
    for (;;) {
      const void* at = std::memchr(bytes.data(), kPostStart, bytes.size());
      const std::size_t n =
          at ? static_cast<std::size_t>(static_cast<const char*>(at) - bytes.data()) : bytes.size();
      out_.WriteText(bytes.substr(0, n));
      offset_ += n;
      if (!at) return;
      WriteRoom();
      bytes.remove_prefix(n + 1);
    }
  }
  // Writes the room of the next post's part line, noting where.
  void WriteRoom() {
    places_.push_back(offset_);
    if (places_.size() == kPlacesInMemory) {
      placesSpill_.Write(std::string_view(reinterpret_cast<const char*>(places_.data()),
                                          places_.size() * sizeof places_[0]));
      places_.clear();
    }
    const std::size_t room = PartRoom(++written_);
    std::string blank(room, ' ');
    blank.back() = '\n';
    out_.WriteText(blank);
    offset_ += room;
  }

  // Writes every part line into its room, the rest of the room left blank.
  void FillPlaces() {
    std::uint64_t k = 0;
    auto fill = [&](std::uint64_t offset) { out_.WriteAt(offset, PartLine(++k)); };
    std::vector<std::uint64_t> block(kPlacesInMemory);
    const std::size_t blockBytes = block.size() * sizeof block[0];
    for (std::size_t got; (got = ReadAll(reinterpret_cast<char*>(block.data()), blockBytes));) {
      for (std::size_t i = 0; i < got / sizeof block[0]; ++i) fill(block[i]);
    }
    placesSpill_.Close();
    for (std::uint64_t offset : places_) fill(offset);
  }
  // Reads up to size bytes of the spilled places, fewer only at their end.
  std::size_t ReadAll(char* to, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
      const std::size_t n = placesSpill_.Read(to + got, size - got);
      if (n == 0) break;
      got += n;
    }
    return got;
  }

  // Writes kept posts with each post start replaced by its part line, if the posts have them.
  void Copy(std::string_view bytes) {
    for (;;) {
      const void* at = std::memchr(bytes.data(), kPostStart, bytes.size());
      if (!at) break;
      const auto n = static_cast<std::size_t>(static_cast<const char*>(at) - bytes.data());
      out_.WriteText(bytes.substr(0, n));
      ++written_;
      if (parts_) out_.WriteText(PartLine(written_) + "\n");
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
  TWay way_ = TWay::Memory;
  std::string kept_;
  TSpillFile spill_;
  std::uint64_t offset_ = 0;           // of the next byte of the document
  std::vector<std::uint64_t> places_;  // of the part lines not in placesSpill_
  TSpillFile placesSpill_;
};

class TBBCodeWriter : public TPostWriter {
 public:
  TBBCodeWriter(const TWriterOptions& options, TTextOutput& out)
      : profile_(ProfileOf(options.ForumProfile)),
        posts_(out, PostChars(options, profile_.Limit), options.TempFolder) {
    // Forums show posts on a light page unless their theme says otherwise: the readable
    // palette's light colours; the classic colours are the game's own, for a dark theme.
    for (std::size_t i = 0; i < open_.size(); ++i) {
      open_[i] = "[color=" + Hex(ColourOf(ColourMark(i), options.Palette, true)) + "]";
    }
    // Text of no colour of its own is in the colour of lines no rule took.
    plainOpen_ = "[color=" + Hex(ColourOf(TMark::Silver, options.Palette, true)) + "]";
    cost_ = profile_.Cost;
    if (profile_.RichCode) {
      SetBlock("[CODE=rich]", "[/CODE]");
    } else {
      SetBlock("[code]", "[/code]");
    }
    Ready();
  }

  TRender RenderFor(const TRuns& runs) const override {
    return [this, &runs](std::size_t from, std::size_t to, std::string& line) {
      runs.ForEach(from, to, [&](TMark colour, std::string_view text) {
        AppendColoured(text, IsColour(colour) ? open_[ColourIndex(colour)] : plainOpen_, line);
      });
      line += '\n';
    };
  }
  TRender RenderInBlock(const TRuns& runs) const override {
    if (profile_.RichCode) return RenderFor(runs);
    return [&runs](std::size_t from, std::size_t to, std::string& line) {
      runs.ForEach(from, to, [&](TMark, std::string_view text) { AppendCode(text, line); });
      line += '\n';
    };
  }
  std::size_t LeastFreshRoom() const override { return posts_.LeastFreshRoom(); }

  void Head() override {}

  bool ShowsSession() const override { return true; }
  void Session(TSessionView view) override { view_ = std::move(view); }

  void Summary(const TSummaryTable& table) override {
    CodeBlocks(SummaryLines(table));
    // Then the fights in a few lines each, and the deaths, killing blows and healing.
    if (!view_) return;
    std::vector<std::string> lines = AnalysisLines(*view_);
    for (std::string& line : FightLines(*view_, kFightsShown)) lines.push_back(std::move(line));
    if (!lines.empty()) CodeBlocks(lines);
  }

 private:
  // Lines of text in code blocks: as many lines in one block as the post holds; a block never
  // spans two posts.
  void CodeBlocks(const std::vector<std::string>& lines) {
    if (!lines.empty()) {
      std::string first;
      AppendCode(lines[0], first);
      CloseBlock(6 + cost_(first, false) + 8);
    }
    std::string block;
    for (std::size_t i = 0; i < lines.size();) {
      std::string first;
      AppendCode(lines[i], first);
      std::size_t chars = 6 + cost_(first, false) + 8;  // "[code]", "[/code]" and the line end
      if (chars > posts_.Room()) posts_.Start();
      if (chars > posts_.Room()) {
        // A line longer than a post (a very long name): in pieces, each a block of its own.
        TRuns runs;
        runs.Append(TMark::Text, lines[i], false);
        const TRender piece = [&runs](std::size_t from, std::size_t to, std::string& out) {
          out += "[code]";
          AppendCode(std::string_view(runs.Text()).substr(from, to - from), out);
          out += "[/code]\n";
        };
        PutLine(posts_, runs, piece, false, cost_, scratch_);
        ++i;
        continue;
      }
      block = "[code]" + first;
      for (++i; i < lines.size(); ++i) {
        std::string next;
        AppendCode(lines[i], next);
        const std::size_t more = 1 + cost_(next, false);
        if (chars + more > posts_.Room()) break;
        chars += more;
        block += '\n';
        block += next;
      }
      block += "[/code]\n";
      posts_.Add(block, chars);
    }
  }

 public:
  void End() override {
    if (Blocks()) {
      // The document ends with a line end.
      CloseBlockAtEnd();
    }
    posts_.Finish();
  }

 private:
  TPostSink& Sink() override { return posts_; }
  void CloseBlockAtEnd() {
    const std::size_t before = posts_.Room();
    CloseBlock(0);
    if (posts_.Room() != before && posts_.Room() > 0) posts_.Add("\n", 1);
  }

  const TProfile profile_;
  TPosts posts_;
  std::array<std::string, kColours> open_;
  std::string plainOpen_;
  std::optional<TSessionView> view_;
};

}  // namespace

std::unique_ptr<TMarkupWriter> MakeBBCodeWriter(const TWriterOptions& options, TTextOutput& out) {
  return std::make_unique<TBBCodeWriter>(options, out);
}

}  // namespace tavrix
