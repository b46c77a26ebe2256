// A run over the in-memory file system writes exactly the document a run on disk writes: the web
// page depends on it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "run/examine.h"
#include "run/run.h"
#include "testutil.h"
#include "text/memoryfs.h"

namespace tavrix {
namespace {

const std::string kDataTxt =
    "player=Korrin\r\nplayer=Vessa\r\nmonster=cave rat\r\n"
    "hit={source} critically {target} for\r\nhit={source} slashes {target} for\r\n"
    "miss={source} swings at {target}, but\r\nspell_hit={target} is scorched for\r\n";
const std::string kQvzTxt = "action=You notice\r\n";
const std::string kCapture =
    "*Combat Engaged*\r\nKorrin slashes the cave rat for 12 damage!\r\n"
    "Korrin critically slashes the cave rat for 20 damage!\r\n"
    "Vessa swings at the cave rat, but it dodges!\r\nThe cave rat is scorched for 9 damage!\r\n"
    "You notice <a> & [b] \xe9\r\n*Combat Off*\r\n[HP=40/MA=10]:\r\nObvious exits: north";

TOutcome RunInMemory(TMemoryFileSystem& fs, const std::string& capture, const TOptions& options) {
  TRequest request;
  request.Capture = capture;
  request.Output = DocumentName(capture, options.Form);
  request.RuleFolder = "/rules";
  request.Options = options;
  request.ReadAhead = false;
  return Convert(request, fs);
}

TEST(MemoryRun, SameDocumentAsOnDisk) {
  TOptions terminal = test::Html();
  terminal.TerminalFont = true;
  terminal.FontSize = 3;
  TOptions noDamage = test::Forum();
  noDamage.CountDamage = false;
  for (const TOptions& options : {test::Html(), test::Forum(), terminal, noDamage}) {
    TMemoryFileSystem fs("/mem/");
    fs.Put("/rules/data.txt", kDataTxt.size()) = kDataTxt;
    fs.Put("/rules/QVZdata.txt", kQvzTxt.size()) = kQvzTxt;
    fs.Put("/mem/fight.txt", kCapture.size()) = kCapture;
    const TOutcome outcome = RunInMemory(fs, "/mem/fight.txt", options);
    ASSERT_TRUE(outcome.Converted) << outcome.Message;
    EXPECT_FALSE(fs.AnyOpen());
    EXPECT_EQ(fs.Files.at("/mem/fight.txt").Bytes, kCapture);
    const std::string document = fs.Files.at(DocumentName("/mem/fight.txt", options.Form)).Bytes;
    EXPECT_EQ(document, test::Convert(kCapture, options, kDataTxt, kQvzTxt));
  }
}

// The web page's helpers examine a capture's lines beforehand, each helper a piece of the
// capture: the run takes their findings while the lines are the ones it reads, and examines the
// rest itself.
TEST(MemoryRun, LinesExaminedBeforehand) {
  // Both kinds of line end, an LF in a CR-ended line, a byte 26 with bytes after it.
  const std::string capture = kCapture +
                              "\r\nKorrin slashes the cave rat for 3 damage!\r\nsame\nline\r\n"
                              "\r\nVessa swings at the cave rat, but misses\x1a not read";
  TOptions page = test::Html();
  page.Form = TForm::Page;
  TOptions bbcode = test::Html();
  bbcode.Form = TForm::BBCode;
  for (const TOptions& options : {test::Html(), test::Forum(), page, bbcode}) {
    TMemoryFileSystem fs("/mem/");
    fs.Put("/rules/data.txt", kDataTxt.size()) = kDataTxt;
    fs.Put("/rules/QVZdata.txt", kQvzTxt.size()) = kQvzTxt;
    fs.Put("/mem/fight.txt", capture.size()) = capture;
    TRequest request;
    request.Capture = "/mem/fight.txt";
    request.Output = DocumentName(request.Capture, options.Form);
    request.RuleFolder = "/rules";
    request.Options = options;
    request.ReadAhead = false;
    request.ReadAheadBytes = 64;  // several stretches
    auto convert = [&] {
      const TOutcome outcome = Convert(request, fs);
      EXPECT_TRUE(outcome.Converted) << outcome.Message;
      return fs.Files.at(request.Output).Bytes;
    };
    const std::string expected = convert();

    const TLineSpans spans = LinesOf(request, fs);
    ASSERT_EQ(spans.Starts.size(), spans.Sizes.size());
    ASSERT_EQ(spans.Sizes.size(), 13u);
    std::vector<std::string_view> lines;
    for (std::size_t i = 0; i < spans.Sizes.size(); ++i) {
      lines.push_back(std::string_view(capture).substr(spans.Starts[i], spans.Sizes[i]));
    }
    EXPECT_EQ(lines[10], "same\nline");
    EXPECT_EQ(lines[12], "Vessa swings at the cave rat, but misses");
    const std::vector<TFinding> findings = ExamineLines(request, fs, lines);
    const TExamined given{findings, spans.Sizes};
    request.Examined = &given;
    EXPECT_EQ(convert(), expected);

    // Taken indeed: a line given another finding is written by it.
    std::vector<TFinding> changed = findings;
    ASSERT_GE(changed[1].Rule, 0);
    changed[1] = TFinding{};
    const TExamined other{changed, spans.Sizes};
    request.Examined = &other;
    EXPECT_NE(convert(), expected);
    // Not taken from the first line of another size on: those are not the lines read here.
    std::vector<std::uint32_t> sizes = spans.Sizes;
    sizes[1] += 1;
    const TExamined resized{changed, sizes};
    request.Examined = &resized;
    EXPECT_EQ(convert(), expected);
  }
}

TEST(MemoryRun, NoLinesOfATerminalStreamToExamineBeforehand) {
  TMemoryFileSystem fs("/mem/");
  const std::string stream = "\x1b[1;31mKorrin slashes the cave rat for 12 damage!\x1b[0m\r\n";
  fs.Put("/mem/stream.txt", stream.size()) = stream;
  TRequest request;
  request.Capture = "/mem/stream.txt";
  EXPECT_TRUE(LinesOf(request, fs).Sizes.empty());
  request.Input = TInputMode::Text;
  EXPECT_EQ(LinesOf(request, fs).Sizes.size(), 1u);
}

TEST(MemoryRun, FailuresAsOnDisk) {
  // A document that would replace its own capture.
  TMemoryFileSystem fs("/mem/");
  fs.Put("/mem/fight.html", kCapture.size()) = kCapture;
  TOutcome outcome = RunInMemory(fs, "/mem/fight.html", test::Html());
  EXPECT_FALSE(outcome.Converted);
  EXPECT_EQ(outcome.Message, "File access denied");
  EXPECT_EQ(fs.Files.at("/mem/fight.html").Bytes, kCapture);
  // A capture that is not there.
  outcome = RunInMemory(fs, "/mem/none.txt", test::Html());
  EXPECT_FALSE(outcome.Converted);
  EXPECT_EQ(outcome.Message, "File not found");
  EXPECT_FALSE(fs.AnyOpen());
}

}  // namespace
}  // namespace tavrix
