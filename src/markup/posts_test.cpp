#include "markup/posts.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <regex>

#include "testutil.h"
#include "text/decode.h"
#include "text/failure.h"

namespace tavrix {
namespace {

struct TLine {
  TMark Colour;
  std::string Text;
};

TSummaryTable OnePlayer() {
  TSummaryTable table;
  table.Rows.push_back({"Korrin", 50, 25, 25, 120, 12, 40, 20, 0, 0, 60, 10, 33, 160, 16, 10});
  table.GrandTotal = 160;
  return table;
}

// The document a form writes for lines of text in one colour each (and the summary), with the
// folder it uses for its posts checked to be left empty.
std::string Write(TForm form, std::size_t maxChars, const std::vector<TLine>& lines,
                  const TSummaryTable* summary, TFileSystem& fs = TFileSystem::Real(),
                  TForumProfile profile = TForumProfile::Phpbb) {
  test::TTempDir dir, spill;
  TTextOutput out(fs);
  out.Create(dir.File("doc"));
  TWriterOptions options;
  options.Form = form;
  options.MaxChars = maxChars;
  options.TempFolder = spill.Path();
  options.ForumProfile = profile;
  const std::unique_ptr<TMarkupWriter> writer = MakeWriter(options, out);
  TOutLine line(writer->LineForm().Texts, writer->LineForm().ReadsMarks);
  const std::unique_ptr<TLineRenderer> renderer = writer->Renderer();
  TRenderedLines rendered;
  renderer->Start(renderer->State(), rendered);
  writer->Head();
  std::uint64_t number = 0;
  for (const TLine& l : lines) {
    line.Begin(l.Text);
    line.Set(l.Colour);
    TLineInfo info;
    info.Number = ++number;
    info.Raw = l.Text;
    renderer->Line(line, info, rendered);
  }
  renderer->Finish(rendered);
  writer->Take(rendered, 0);
  if (summary) writer->Summary(*summary);
  writer->End();
  out.Close();
  EXPECT_TRUE(std::filesystem::is_empty(spill.Path()));
  return test::ReadFile(dir.File("doc"));
}

// The text of a line of either form: its markup (tags, SGR codes) taken out.
std::string TextOf(std::string_view line) {
  std::string text;
  for (std::size_t i = 0; i < line.size();) {
    const std::string_view rest = line.substr(i);
    std::size_t skip = 0;
    if (rest.starts_with("\x1b[")) {
      skip = rest.find('m') + 1;
    } else if (rest.starts_with("[color=#")) {
      skip = 15;
    } else {
      for (std::string_view tag : {"[/color]", "[code]", "[/code]", "[CODE=rich]", "[/CODE]"}) {
        if (rest.starts_with(tag)) skip = tag.size();
      }
    }
    if (skip == 0) {
      text += line[i];
      skip = 1;
    }
    i += skip;
  }
  return text;
}

// The posts or messages of a document, each as written (a post with its part line), and the
// text of every line in them, the markup taken out.
struct TPieces {
  std::vector<std::string> Posts;
  std::vector<std::string> Texts;
  std::string First;  // Discord's first message, of the summary
};

TPieces Discord(const std::string& doc) {
  TPieces pieces;
  std::string_view rest = doc;
  EXPECT_TRUE(rest.starts_with("```\n")) << "the summary first";
  const std::size_t first = rest.find("```\n", 4);
  if (first == std::string_view::npos) return pieces;
  pieces.First = rest.substr(0, first + 4);
  rest.remove_prefix(first + 4);
  if (!rest.empty()) {
    EXPECT_EQ(rest[0], '\n');
    rest.remove_prefix(1);
  }
  while (!rest.empty()) {
    EXPECT_EQ(rest.substr(0, 8), "```ansi\n");
    const std::size_t end = rest.find("\n```\n");
    if (end == std::string_view::npos) {
      ADD_FAILURE() << "no end of the message in " << rest;
      break;
    }
    pieces.Posts.emplace_back(rest.substr(0, end + 4));
    const std::string content = TextOf(rest.substr(8, end + 1 - 8));
    for (std::size_t at = 0, next; (next = content.find('\n', at)) != std::string::npos;
         at = next + 1) {
      pieces.Texts.push_back(content.substr(at, next - at));
    }
    rest.remove_prefix(end + 5);
    if (!rest.empty()) {
      EXPECT_EQ(rest[0], '\n') << "messages are separated by an empty line";
      rest.remove_prefix(1);
    }
  }
  return pieces;
}

TPieces BBCode(const std::string& doc) {
  TPieces pieces;
  // Written into its place, a part line keeps the rest of its room blank.
  const std::regex part("\\[b\\]Part ([0-9]+)/([0-9]+)\\[/b\\] *");  // on part lines alone
  std::size_t parts = 0;
  for (std::size_t at = 0, next; (next = doc.find('\n', at)) != std::string::npos; at = next + 1) {
    const std::string line = doc.substr(at, next - at);
    std::smatch m;
    if (line.starts_with("[b]Part ") && std::regex_match(line, m, part)) {
      EXPECT_EQ(std::stoul(m[1]), pieces.Posts.size() + 1);
      parts = std::stoul(m[2]);
      pieces.Posts.push_back(line + "\n");
      continue;
    }
    if (pieces.Posts.empty()) pieces.Posts.emplace_back();
    pieces.Posts.back() += line + "\n";
    pieces.Texts.push_back(TextOf(line));
  }
  if (parts != 0) {
    EXPECT_EQ(parts, pieces.Posts.size());
  }
  return pieces;
}

std::string A(std::size_t n) { return std::string(n, 'a'); }

// Posts and messages are filled with whole lines up to the limit exactly; a line longer than a
// whole post is cut. A red line takes 24 characters more than its text in BBCode
// ("[color=#C8102E]", "[/color]", the line end), 10 for Discord ("\x1b[31m", the reset, the line
// end); a message takes 11 for its fences, a post with a part line 25 (for "[b]Part K/M[/b]" with
// room for ten digits of M).
TEST(Posts, FillAndCutToTheLimit) {
  const TSummaryTable summary = OnePlayer();
  struct TCase {
    const char* Name;
    TForm Form;
    std::size_t MaxChars;
    std::vector<TLine> Lines;
    bool Summary;
    std::size_t Posts;
    std::vector<std::string> Texts;  // empty: the summary's lines alone
  };
  const TCase cases[] = {
      {"message exactly at the limit",
       TForm::Discord,
       100,
       {{TMark::Red, A(79)}},
       false,
       1,
       {A(79)}},
      {"one more character cuts the line",
       TForm::Discord,
       100,
       {{TMark::Red, A(80)}},
       false,
       2,
       {A(79), "a"}},
      {"a line that does not fit starts the next message",
       TForm::Discord,
       100,
       {{TMark::Red, A(40)}, {TMark::Red, A(40)}},
       false,
       2,
       {A(40), A(40)}},
      {"a line longer than a message",
       TForm::Discord,
       100,
       {{TMark::Red, A(300)}},
       false,
       4,
       {A(79), A(79), A(79), A(63)}},
      {"the summary alone", TForm::Discord, 0, {}, true, 1, {}},
      {"posts exactly at the limit are one post without part lines",
       TForm::BBCode,
       100,
       {{TMark::Red, A(26)}, {TMark::Red, A(26)}},
       false,
       1,
       {A(26), A(26)}},
      {"one more character makes posts with part lines",
       TForm::BBCode,
       100,
       {{TMark::Red, A(26)}, {TMark::Red, A(27)}},
       false,
       2,
       {A(26), A(27)}},
      {"a line longer than a post",
       TForm::BBCode,
       100,
       {{TMark::Red, A(120)}},
       false,
       3,
       {A(51), A(51), A(18)}},
      {"the summary alone", TForm::BBCode, 0, {}, true, 1, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Form == TForm::BBCode ? "bbcode: " : "discord: ") + c.Name);
    const std::string doc = Write(c.Form, c.MaxChars, c.Lines, c.Summary ? &summary : nullptr);
    const TPieces pieces = c.Form == TForm::BBCode ? BBCode(doc) : Discord(doc);
    EXPECT_EQ(pieces.Posts.size(), c.Posts) << doc;
    const std::size_t limit = c.MaxChars ? c.MaxChars : c.Form == TForm::BBCode ? 60000 : 2000;
    for (const std::string& post : pieces.Posts) {
      EXPECT_LE(CodePoints(post), limit);
    }
    // The cases at the limit fill it exactly.
    if (std::string_view(c.Name).find("exactly") != std::string_view::npos) {
      EXPECT_EQ(CodePoints(pieces.Posts[0]), limit);
    }
    if (!c.Texts.empty()) {
      EXPECT_EQ(pieces.Texts, c.Texts);
    } else {
      std::vector<std::string> lines = SummaryLines(summary);
      EXPECT_EQ(pieces.Texts, lines);
    }
  }
}

TEST(Posts, SummaryStartsItsOwnMessage) {
  const TSummaryTable summary = OnePlayer();
  const TPieces pieces = Discord(Write(TForm::Discord, 0, {{TMark::Red, "a hit"}}, &summary));
  ASSERT_EQ(pieces.Posts.size(), 2u);
  EXPECT_EQ(pieces.Posts[1].find("\x1b["), std::string::npos) << "no colour in the summary";
  EXPECT_EQ(pieces.Texts.front(), "a hit");
}

TEST(Posts, SummaryIsAlignedInCode) {
  TSummaryTable table = OnePlayer();
  table.Rows.push_back(table.Rows[0]);
  table.Rows[1].Name = "Vess[a]";  // game text, inside [code]
  table.Rows[1].TotalDamage = 7;
  const std::vector<std::string> lines = SummaryLines(table);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[1].substr(0, 14), "           Hit");
  EXPECT_EQ(lines[2].substr(0, 14), "Character    %");
  EXPECT_EQ(lines[3].substr(0, 14), "Korrin      50");
  EXPECT_EQ(lines[4].substr(0, 14), "Vess[a]     50");
  // Every number ends under the end of its label, the grand total under the last.
  for (std::size_t i = 2; i < 6; ++i) EXPECT_EQ(lines[i].size(), lines[1].size()) << lines[i];
  EXPECT_EQ(lines[5].find("Grand total") + 11, lines[1].find("Damage") + 6);
  EXPECT_TRUE(lines[5].ends_with(" 160"));
  table.Rows[0].Name = "Br[/code]yn";
  const std::string doc = Write(TForm::BBCode, 0, {}, &table);
  // A "[" that could start the block's own tags is followed by a zero-width space, no other.
  EXPECT_NE(doc.find("Vess[a]"), std::string::npos) << doc;
  EXPECT_NE(doc.find("Br[\u200B/code]yn"), std::string::npos) << doc;
  EXPECT_EQ(doc.substr(0, 6), "[code]");
  EXPECT_EQ(doc.substr(doc.size() - 8), "[/code]\n");
}

// Colours read from the marks as a page shows them, through the colourizer: a line without a
// colour of its own goes on in the one in force, the end of a heading's colour gives back the one
// before it, and an insertion that cuts an escaped character or a UTF-8 sequence leaves the
// character whole on the side where it starts.
TEST(Posts, ColoursOfTheLines) {
  struct TCase {
    const char* Name;
    std::vector<std::pair<std::string, std::string>> Lines;  // text, class
    std::string Last;                                        // the last one's Discord line
  };
  const TCase cases[] = {
      {"a combat line in the colour in force after a heading",
       {{"Korrin hits the rat for 5 damage!", "hit"},
        {"Cave Mouth", "???"},
        {"Korrin hits the rat for 6 damage!", "hit"}},
       "\x1b[31mKorrin hits the rat for 6 damage!\x1b[0m\n"},
      {"a listing's next line in its last colour",
       {{"Also here: Korrin, Vessa,", "???"}, {"a cave rat.", "???"}},
       "\x1b[1;35ma cave rat.\x1b[0m\n"},
      {"an escaped character cut",
       {{"Rat<walks in.", "movement"}},
       "\x1b[31mRat<\x1b[32mwalks in.\x1b[0m\n"},
      {"a UTF-8 sequence cut",
       {{"Vess\xC3\xA9walks in.", "movement"}},
       "\x1b[31mVess\xC3\xA9\x1b[32mwalks in.\x1b[0m\n"},
      {"CP437 and control characters",
       {{"\x1b[1m\xC9\xCD\xBB\x07 glows", "grey"}},
       "\x1b[37m[1m\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97 glows\x1b[0m\n"},
      {"backticks never end the block",
       {{"```x``", "grey"}},
       "\x1b[37m`\x1b[37m`\x1b[37m`x`\x1b[37m`\x1b[0m\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TOptions options;
    options.Form = TForm::Discord;
    test::TLineWriter writer(options);
    std::string last;
    for (const auto& [text, cls] : c.Lines) {
      writer.Line(text, cls);
      last = writer.Rendered();
    }
    EXPECT_EQ(last, c.Last);
  }
}

// The document as a pipe would be: no regular file, so that the posts go through a spill file;
// with full, the spill file takes one block and then its disk is full.
class TPipeLike : public TFileSystem {
 public:
  explicit TPipeLike(bool full) : full_(full) {}
  int Open(const char* path, int flags, mode_t mode) override {
    const int fd = TFileSystem::Open(path, flags, mode);
    // The spill file by its name; the document is written into a temporary file of its own.
    const std::string_view name(path);
    if (name.find("/.tavrix2html-") != std::string_view::npos) {
      if (flags & O_CREAT) spill_ = fd;
    } else if (flags & (O_CREAT | O_TRUNC)) {
      document_ = fd;
    }
    return fd;
  }
  int FStat(int fd, struct stat* info) override {
    const int result = TFileSystem::FStat(fd, info);
    if (fd == document_) info->st_mode = S_IFIFO | 0600;
    return result;
  }
  ssize_t Write(int fd, const void* data, size_t size) override {
    if (full_ && fd == spill_ && ++writes_ > 1) {
      errno = ENOSPC;
      return -1;
    }
    return TFileSystem::Write(fd, data, size);
  }

 private:
  bool full_;
  int spill_ = -1, document_ = -1, writes_ = 0;
};

// Posts beyond what is kept in memory go straight into a document that is a regular file, their
// part lines written into their places at the end; into any other through a spill file beside it.
// Both leave nothing behind, and a failure of the spill file ends the run with its message.
TEST(Posts, LongDocumentsInPlaceOrThroughASpillFile) {
  const std::vector<TLine> lines(20000, TLine{TMark::Green, A(50)});
  const std::string inPlace = Write(TForm::BBCode, 0, lines, nullptr);
  TPipeLike pipe(false);
  const std::string spilled = Write(TForm::BBCode, 0, lines, nullptr, pipe);
  for (const std::string* doc : {&inPlace, &spilled}) {
    const TPieces pieces = BBCode(*doc);
    EXPECT_EQ(pieces.Texts.size(), lines.size());
    // Lines of 74 characters, 810 of them in the room a post with its part line has.
    EXPECT_EQ(pieces.Posts.size(), (lines.size() + 809) / 810);
    for (const std::string& post : pieces.Posts) EXPECT_LE(CodePoints(post), 60000u);
  }
  // The same document, but for the blanks after the part lines written in place.
  std::string unpadded;
  for (std::size_t at = 0, next; (next = inPlace.find('\n', at)) != std::string::npos;
       at = next + 1) {
    std::string line = inPlace.substr(at, next - at);
    if (line.starts_with("[b]Part ")) line.erase(line.find_last_not_of(' ') + 1);
    unpadded += line + '\n';
  }
  EXPECT_EQ(unpadded, spilled);

  TPipeLike full(true);
  test::TTempDir dir;
  std::string capture;
  for (int i = 0; i < 20000; ++i) capture += A(50) + "\r\n";
  test::WriteFile(dir.File("capture.txt"), capture);
  TOptions options;
  options.Form = TForm::BBCode;
  const TOutcome outcome = Convert(test::RequestIn(dir, options), full);
  EXPECT_FALSE(outcome.Converted);
  EXPECT_EQ(outcome.Message, TIOFailure::FromErrno(ENOSPC).what());
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
    left.push_back(entry.path().filename().string());
  }
  std::sort(left.begin(), left.end());
  // A failed run leaves no document, and no temporary file.
  EXPECT_EQ(left, (std::vector<std::string>{"capture.txt"}));
}

// A line's rendering through the colourizer and the form's renderer, of a rule's class.
std::string Rendered(TForm form, const std::string& text, const std::string& cls,
                     TForumProfile profile = TForumProfile::Phpbb) {
  TOptions options;
  options.Form = form;
  options.ForumProfile = profile;
  test::TLineWriter writer(options);
  writer.Line(text, cls);
  return writer.Rendered();
}

// Game text stays text after what a forum does when it saves a post: every "[" of it is followed
// by "[/color]", never by a tag's name, no tag pair is left empty for SMF to remove, and blanks
// alone take no colour; MyBB's "(c)", "(tm)" and "(r)" are broken apart.
TEST(Posts, GameTextIsNoTagAfterTheForumSavesIt) {
  struct TCase {
    std::string Text, Rendered;
  };
  const TCase cases[] = {
      {"[b]x[/b]",
       "[color=#4D4D4D][[/color][color=#4D4D4D]b]x[[/color][color=#4D4D4D]/b][/color]\n"},
      {"[[", "[color=#4D4D4D][[/color][color=#4D4D4D][[/color]\n"},
      {"a [ ", "[color=#4D4D4D]a [[/color] \n"},
      {"(c) (TM)",
       "[color=#4D4D4D]([/color][color=#4D4D4D]c) ([/color][color=#4D4D4D]TM)[/color]\n"},
  };
  for (const TCase& c : cases) {
    const std::string line = Rendered(TForm::BBCode, c.Text, "grey");
    EXPECT_EQ(line, c.Rendered) << c.Text;
    EXPECT_EQ(TextOf(line), c.Text + "\n");
    // SMF's preparse: every pair of a tag with nothing but blanks between is removed.
    const std::regex empty(R"(\[([a-z]+)[^\]]*\]\s*\[/\1\]\s?)", std::regex::icase);
    EXPECT_FALSE(std::regex_search(line, empty)) << line;
    // No "[" of the game opens or closes a tag: each is followed by the close of its run.
    for (std::size_t at = line.find('['); at != std::string::npos; at = line.find('[', at + 1)) {
      const std::string_view rest = std::string_view(line).substr(at);
      EXPECT_TRUE(rest.starts_with("[color=#") || rest.starts_with("[/color]") ||
                  rest.starts_with("[[/color]"))
          << line;
    }
  }
}

// Each forum's own length of a post, counted as it counts: phpBB with HTML's special characters
// as their entities, MyBB in bytes; --max-chars still sets it.
TEST(Posts, EachForumsLengthOfAPost) {
  struct TCase {
    TForumProfile Profile;
    std::size_t MaxChars;
    std::string Line;  // 200 lines of it, green
    std::size_t Posts;
  };
  const std::string amps(100, '&');
  std::string e;
  for (int i = 0; i < 100; ++i) e += "\xC3\xA9";
  // A green line takes 24 characters more than its text; a post with a part line 25 more.
  const TCase cases[] = {
      // 200 lines of 124: 24,800 characters; on phpBB 500 more each.
      {TForumProfile::Phpbb, 0, A(100), 1},    {TForumProfile::Phpbb, 0, amps, 2},
      {TForumProfile::Smf, 0, A(100), 2},      {TForumProfile::Xenforo, 0, A(100), 1},
      {TForumProfile::Mybb, 0, e, 1},          {TForumProfile::Mybb, 20000, e, 3},
      {TForumProfile::Smf, 100000, A(100), 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Line.substr(0, 4) + " " + std::to_string(static_cast<int>(c.Profile)));
    const std::vector<TLine> lines(200, TLine{TMark::Green, c.Line});
    const std::string doc =
        Write(TForm::BBCode, c.MaxChars, lines, nullptr, TFileSystem::Real(), c.Profile);
    const TPieces pieces = BBCode(doc);
    EXPECT_EQ(pieces.Posts.size(), c.Posts);
    EXPECT_EQ(pieces.Texts.size(), lines.size());
  }
}

// Lines that set out columns go into the forum's fixed-width block, which never spans two posts:
// [code] without colour, or XenForo's [CODE=rich] with it.
TEST(Posts, ColumnsInTheFixedWidthBlock) {
  const std::string row = "  Korrin         (Warrior)    100% Hp  M - Frontrank";
  EXPECT_EQ(Rendered(TForm::BBCode, row, "grey"), row + "\n");
  EXPECT_EQ(Rendered(TForm::BBCode, "Vessa gossips:  hi there", "grey"),
            "[color=#4D4D4D]Vessa gossips:  hi there[/color]\n")
      << "one double blank is no column";
  EXPECT_TRUE(SetsColumns("dagger      5    30 copper farthings", TRecognition::None));
  EXPECT_FALSE(SetsColumns("Obvious exits:  north, down", TRecognition::None));

  std::vector<TLine> lines(40, TLine{TMark::Silver, row});
  lines.insert(lines.begin() + 20, TLine{TMark::Silver, "a line between"});
  for (const TForumProfile profile : {TForumProfile::Phpbb, TForumProfile::Xenforo}) {
    const bool rich = profile == TForumProfile::Xenforo;
    const std::string doc = Write(TForm::BBCode, 600, lines, nullptr, TFileSystem::Real(), profile);
    const TPieces pieces = BBCode(doc);
    EXPECT_GT(pieces.Posts.size(), 3u);
    const std::string open = rich ? "[CODE=rich]" : "[code]", close = rich ? "[/CODE]" : "[/code]";
    std::size_t blocks = 0;
    for (const std::string& post : pieces.Posts) {
      std::size_t opened = 0, closed = 0;
      for (std::size_t at = post.find(open); at != std::string::npos;
           at = post.find(open, at + 1)) {
        ++opened;
      }
      for (std::size_t at = post.find(close); at != std::string::npos;
           at = post.find(close, at + 1)) {
        ++closed;
      }
      EXPECT_EQ(opened, closed) << post;
      EXPECT_LE(CodePoints(post), 600u);
      blocks += opened;
      EXPECT_EQ(
          post.find("[color=") != std::string::npos && post.find(row) != std::string::npos && !rich,
          post.find("a line between") != std::string::npos && !rich)
          << "[code] keeps no colour";
    }
    EXPECT_GE(blocks, pieces.Posts.size());
  }
}

// On a phone Discord shows no colour: a critical hit, a miss and experience say so in a word, in
// Markdown too; the first message is the session's summary.
TEST(Posts, MarksWhereThereIsNoColour) {
  struct TCase {
    std::string Text, Class, Mark;
  };
  const TCase cases[] = {
      {"Korrin critically slashes the rat for 20 damage!", "hit", "CRIT"},
      {"Korrin slashes the rat for 5 damage!", "hit", ""},
      {"The rat lunges at Korrin!", "miss", "MISS"},
      {"Vessa's spell fizzles at the rat.", "spell_miss", "MISS"},
      {"  You gain 120 experience.", "???", "XP"},
      {"You gain a level!", "???", ""},
      {"critically wounded", "grey", ""},
  };
  for (const TCase& c : cases) {
    for (const TForm form : {TForm::Discord, TForm::Markdown}) {
      const std::string line = Rendered(form, c.Text, c.Class);
      const std::string prefix = c.Mark.empty() ? "" : "\u00AB" + c.Mark + "\u00BB ";
      EXPECT_TRUE(line.starts_with(prefix) && (!c.Mark.empty() || !line.starts_with("\u00AB")))
          << c.Text << ": " << line;
    }
  }
  TSummaryTable summary = OnePlayer();
  const TPieces pieces = Discord(Write(TForm::Discord, 0, {{TMark::Red, "a hit"}}, &summary));
  EXPECT_NE(pieces.First.find("Korrin"), std::string::npos) << pieces.First;
  EXPECT_EQ(pieces.First.find("\x1b["), std::string::npos) << pieces.First;
}

}  // namespace
}  // namespace tavrix
