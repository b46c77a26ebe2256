#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "markup/forms.h"
#include "testutil.h"

namespace tavrix {
namespace {

constexpr char kRules[] =
    "player=Korrin\r\nplayer=Br|[x](y)*_`<b>&amp;\r\nmonster=cave rat\r\n"
    "hit={source} slashes {target} for\r\nmiss={source} lunges at {target}!\r\n";

std::string Capture() {
  return "[HP=48/MA=20]:\r\n*Combat Engaged*\r\n"
         "Korrin critically slashes the cave rat for 12 damage!\r\n"
         "Br|[x](y)*_`<b>&amp; slashes the cave rat for 3 damage!\r\n"
         "The cave rat lunges at Korrin!\r\nYou gain 30 experience.\r\n*Combat Off*\r\n"
         "Korrin gossips: see www.evil.com and <script>x</script> | a | b\r\n"
         "```\r\n  ````  \r\nafter the fences\r\n[HP=44/MA=14]:\r\n";
}

// The document, the log's lines as they are in its fenced blocks, and the files beside it.
struct TMarkdown {
  std::string Doc;
  std::vector<std::string> Log;
  std::vector<std::size_t> Fences;  // of each block
  std::vector<std::string> Files;
};

TMarkdown Convert(TOptions options, const std::string& output = "") {
  test::TTempDir dir;
  test::WriteFile(dir.File("data.txt"), kRules);
  test::WriteFile(dir.File("capture.txt"), Capture());
  options.Form = TForm::Markdown;
  TRequest request = test::RequestIn(dir, options);
  if (!output.empty()) request.Output = output;
  const TOutcome outcome = tavrix::Convert(request, TFileSystem::Real());
  EXPECT_TRUE(outcome.Converted) << outcome.Message;
  TMarkdown md;
  md.Doc = request.Output == "-" ? "" : test::ReadFile(request.Output);
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
    md.Files.push_back(entry.path().filename().string());
  }
  std::sort(md.Files.begin(), md.Files.end());
  std::size_t fence = 0;
  for (std::size_t at = 0, next; (next = md.Doc.find('\n', at)) != std::string::npos;
       at = next + 1) {
    const std::string line = md.Doc.substr(at, next - at);
    const std::size_t ticks = std::min(line.find_first_not_of('`'), line.size());
    if (fence == 0 && ticks >= 3 && line.substr(ticks) == "text") {
      fence = ticks;
      md.Fences.push_back(fence);
    } else if (fence != 0 && ticks == fence && ticks == line.size()) {
      fence = 0;
    } else if (fence != 0) {
      md.Log.push_back(line);
    }
  }
  return md;
}

// Game text never becomes markup: in the tables each of its punctuation characters is escaped,
// in the log a line of backticks alone is inside a block fenced with more of them; the lines keep
// their text, a critical hit, a miss and experience marked.
TEST(Markdown, GameTextStaysText) {
  const TMarkdown md = Convert(TOptions());
  EXPECT_TRUE(md.Doc.starts_with("# capture\\.txt\n\nWritten by tavrix2html ")) << md.Doc;
  EXPECT_NE(md.Doc.find("| Br\\|\\[x\\]\\(y\\)\\*\\_\\`\\<b\\>\\&amp\\; | 100 |"),
            std::string::npos)
      << md.Doc;
  const std::vector<std::string> log = {
      "[HP=48/MA=20]:",
      "*Combat Engaged*",
      "\u00ABCRIT\u00BB Korrin critically slashes the cave rat for 12 damage!",
      "Br|[x](y)*_`<b>&amp; slashes the cave rat for 3 damage!",
      "\u00ABMISS\u00BB The cave rat lunges at Korrin!",
      "\u00ABXP\u00BB You gain 30 experience.",
      "*Combat Off*",
      "Korrin gossips: see www.evil.com and <script>x</script> | a | b",
      "```",
      "  ````  ",
      "after the fences",
      "[HP=44/MA=14]:"};
  EXPECT_EQ(md.Log, log);
  // A block of its own from the first line of backticks, of more than the longest.
  EXPECT_EQ(md.Fences, (std::vector<std::size_t>{3, 4, 5}));
}

// The charts are SVG files beside the document, linked from it, in XML; none without charts or
// for standard output.
TEST(Markdown, ChartsBesideTheDocument) {
  const TMarkdown md = Convert(TOptions());
  EXPECT_EQ(md.Files, (std::vector<std::string>{"capture.damage.svg", "capture.hp.svg",
                                                "capture.md", "capture.txt", "data.txt"}));
  EXPECT_NE(md.Doc.find("![Damage per fight](<capture.damage.svg>)"), std::string::npos);
  EXPECT_NE(md.Doc.find("![Hit points over the capture](<capture.hp.svg>)"), std::string::npos);

  TOptions plain;
  plain.Charts = false;
  const TMarkdown without = Convert(plain);
  EXPECT_EQ(without.Files, (std::vector<std::string>{"capture.md", "capture.txt", "data.txt"}));
  EXPECT_EQ(without.Doc.find(".svg"), std::string::npos);
  EXPECT_EQ(Convert(TOptions(), "-").Files, (std::vector<std::string>{"capture.txt", "data.txt"}));
}

TEST(Markdown, TheChartsAreXml) {
  test::TTempDir dir;
  test::WriteFile(dir.File("data.txt"), kRules);
  test::WriteFile(dir.File("capture.txt"), Capture());
  TOptions options;
  options.Form = TForm::Markdown;
  const TRequest request = test::RequestIn(dir, options);
  ASSERT_TRUE(tavrix::Convert(request, TFileSystem::Real()).Converted);
  for (const char* name : {"capture.damage.svg", "capture.hp.svg"}) {
    const std::string svg = test::ReadFile(dir.File(name));
    EXPECT_TRUE(
        svg.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg "
                        "xmlns=\"http://www.w3.org/2000/svg\" viewBox="))
        << svg.substr(0, 200);
    // Every attribute quoted, no link to the page's lines.
    EXPECT_FALSE(std::regex_search(svg, std::regex(R"(<[^>]* [a-z-]+=[^"])"))) << name;
    EXPECT_EQ(svg.find("<a "), std::string::npos);
    EXPECT_TRUE(svg.ends_with("</svg>\n"));
  }
}

// A document of ours is told by its name and its first bytes; a capture named so is not one.
TEST(Forms, DocumentsOfOurs) {
  struct TCase {
    std::string Path, Head;
    const char* Form;  // null: none
  };
  const TCase cases[] = {
      {"x.bbcode.txt", "[color=#00707A]Cave Mouth[/color]\n", "bbcode"},
      {"logs/x.bbcode.txt", "[b]Part 1/3[/b]      \n", "bbcode"},
      {"x.bbcode.txt", "Cave Mouth\r\n", nullptr},
      {"x.discord.txt", "```\nSession: 3 lines", "discord"},
      {"x.discord.txt", "```ansi\n\x1b[31m", "discord"},
      {"x.txt", "```ansi\n", nullptr},
      {"x.md", "# x\\.txt\n\nWritten by tavrix2html 2.2\n", "markdown"},
      {"x.md", "# My notes\n", nullptr},
      {"x.html", "<html>\r\n<head>\r\n<title>Tavrix2HTML Capture</title>\r\n", "html"},
      {"bbcode.txt", "[color=#00707A]", nullptr},
  };
  for (const TCase& c : cases) {
    const TFormRow* row = DocumentOfOurs(c.Path, c.Head);
    EXPECT_EQ(row ? std::string(row->Name) : "", c.Form ? c.Form : "") << c.Path << " " << c.Head;
  }
  EXPECT_TRUE(HasDocumentEnding("a/b.discord.txt"));
  EXPECT_FALSE(HasDocumentEnding("fight.txt"));
  EXPECT_EQ(SideFileName("a/fight.md", TForm::Markdown, "hp.svg"), "a/fight.hp.svg");
  EXPECT_EQ(SideFileName("out", TForm::Markdown, "hp.svg"), "out.hp.svg");
}

}  // namespace
}  // namespace tavrix
