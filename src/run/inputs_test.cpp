// Captures as players have them: LF line ends, raw terminal streams, and what the run reports
// about a capture for its caller to point out.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "run/run.h"
#include "testutil.h"
#include "text/bytes.h"

namespace tavrix {
namespace {

using namespace std::string_literals;
using test::ReadFile;
using test::RequestIn;
using test::TTempDir;
using test::WriteFile;

const std::string kRules =
    "hit={source} hits {target} for\r\n"
    "miss={source} misses {target}\r\n"
    "player=Bob\r\nplayer=Ann\r\nmonster=orc\r\n";

const std::string kKinds[] = {
    "Bob hits the orc for 5 damage!",
    "The orc hits Ann for 3 damage!",
    "Ann misses the orc",
    "[HP=40/MA=10]:",
    "Also here: Bob, Ann, orc.",
    "You say \"<b> & [b]\"",
    "   Bob                   (Warrior) [ 20/ 40  50%] - Frontrank",
    "Obvious exits: north, south, east",
    "",
};

// A capture of game lines, given the line end to put after each.
std::string Capture(int lines, const char* end) {
  std::string capture;
  std::uint32_t random = 11;
  for (int i = 0; i < lines; ++i) {
    random = random * 1103515245u + 12345u;
    capture += kKinds[(random >> 16) % std::size(kKinds)];
    capture += end;
    if (i == lines / 2) capture += std::string(100000, 'x') + end;
  }
  return capture;
}

// The same lines as a terminal program records them: a prompt wiped before each message,
// colours around it, exits spelt with backspaces, and now and then a title sequence after the
// prompt, LFs within it, ended each way a terminal ends one: by BEL, ESC "\", CAN, or the ESC of
// the wipe that follows.
std::string TerminalStream(int lines) {
  const std::string titles[] = {"\x1b]0;Realm of Tests\x07", "\x1b]2;HP 40\n40\x1b\\",
                                "\x1b]0;\n\x18", "\x1b]2;Realm\r\n"};
  std::string stream = titles[0] + "\x1b[0;37;40m";
  std::uint32_t random = 11;
  for (int i = 0; i < lines; ++i) {
    random = random * 1103515245u + 12345u;
    std::string line = kKinds[(random >> 16) % std::size(kKinds)];
    if (line.starts_with("Obvious exits")) line = "Obvious exits: nX\borth, sD\bouth, eA\bast";
    const std::string title = i % 3 == 0 ? titles[(random >> 8) % std::size(titles)] : "";
    stream += "[HP=40/MA=10]:" + title + "\x1b[79D\x1b[K\x1b[1;31m" + line + "\x1b[0;37m\r\n";
    if (i == lines / 2) stream += std::string(100000, 'x') + "\r\n";
  }
  return stream;
}

struct TConverted {
  TOutcome Outcome;
  std::string Document;
};

TConverted ConvertIn(const TTempDir& dir, const std::string& capture, TInputMode mode,
                     const TOptions& options = test::Html(), bool readAhead = true,
                     std::size_t bytes = 64 * 1024) {
  WriteFile(dir.File("capture.txt"), capture);
  TRequest request = RequestIn(dir, options);
  request.Input = mode;
  request.ReadAhead = readAhead;
  request.ReadAheadBytes = bytes;
  TConverted got;
  got.Outcome = Convert(request, TFileSystem::Real());
  EXPECT_TRUE(got.Outcome.Converted) << got.Outcome.Message;
  if (got.Outcome.Converted) got.Document = ReadFile(request.Output);
  return got;
}

TEST(Inputs, TerminalStreamsGiveTheDocumentOfTheirText) {
  TTempDir dir;
  WriteFile(dir.File("data.txt"), kRules);
  const std::string plain = Capture(3000, "\r\n");
  const std::string stream = TerminalStream(3000);
  // The explanation numbers every line, so the lines the reader counts ahead must be those the
  // helpers cut.
  for (const auto& [form, explain] : {std::pair{TForm::Html, false}, std::pair{TForm::Forum, false},
                                      std::pair{TForm::Html, true}}) {
    TOptions options = test::Html();
    options.Form = form;
    options.Explain = explain;
    const std::string expected = ConvertIn(dir, plain, TInputMode::Auto, options).Document;
    ASSERT_NE(expected.find(explain ? "\n3001\t" : "Grand Total"), std::string::npos);
    // As the run's own thread reads it, and through the helpers in stretches of any size.
    EXPECT_EQ(ConvertIn(dir, stream, TInputMode::Auto, options, false).Document, expected);
    for (const std::size_t bytes : {std::size_t{1}, std::size_t{4096}, std::size_t{64} * 1024}) {
      EXPECT_EQ(ConvertIn(dir, stream, TInputMode::Auto, options, true, bytes).Document, expected)
          << "stretches of " << bytes;
    }
    EXPECT_EQ(ConvertIn(dir, stream, TInputMode::Terminal, options).Document, expected);
    // Text with no control bytes reads the same through the terminal.
    EXPECT_EQ(ConvertIn(dir, plain, TInputMode::Terminal, options).Document, expected);
    if (explain) continue;
    // As text, the stream is its bytes (a "[" of forum markup spelt out).
    const std::string asText = ConvertIn(dir, stream, TInputMode::Text, options).Document;
    EXPECT_NE(asText.find(form == TForm::Forum ? "\x1b&l;79D\x1b&l;K" : "\x1b[79D\x1b[K"),
              std::string::npos);
  }
}

TEST(Inputs, LfFilesReadAsTheirCrLfLines) {
  TTempDir dir;
  const std::string crlf = Capture(2000, "\r\n");
  WriteFile(dir.File("data.txt"), kRules);
  const std::string expected = ConvertIn(dir, crlf, TInputMode::Auto).Document;
  ASSERT_NE(expected.find(">Bob<"), std::string::npos);
  const std::string lf = Capture(2000, "\n");
  EXPECT_EQ(ConvertIn(dir, lf, TInputMode::Auto).Document, expected);
  EXPECT_EQ(ConvertIn(dir, lf, TInputMode::Text).Document, expected);
  EXPECT_EQ(ConvertIn(dir, lf, TInputMode::Auto, test::Html(), true, 100).Document, expected);
  // An LF first, then CR LF and LF CR: every one ends one line.
  std::string mixed = lf.substr(0, lf.size() / 2);
  for (std::size_t i = lf.size() / 2; i < lf.size(); ++i) {
    mixed += lf[i] == '\n' ? (i % 2 ? "\r\n" : "\n\r") : std::string(1, lf[i]);
  }
  EXPECT_EQ(ConvertIn(dir, mixed, TInputMode::Auto).Document, expected);
  // A rule file with LF line ends holds the same rules.
  std::string lfRules;
  for (const char c : kRules) {
    if (c != '\r') lfRules += c;
  }
  WriteFile(dir.File("data.txt"), lfRules);
  EXPECT_EQ(ConvertIn(dir, lf, TInputMode::Auto).Document, expected);
}

TEST(Inputs, TheEndOfFileMarkWithBytesAfterIt) {
  const std::string block(65535, 'a');
  struct Case {
    std::string capture;
    TInputMode mode;
    std::optional<std::uint64_t> at;
  } cases[] = {
      {"abc\r\n", TInputMode::Auto, std::nullopt},
      {"abc\r\n\x1a", TInputMode::Auto, std::nullopt},
      {"abc\r\n\x1a\x1a", TInputMode::Auto, 5},
      {"ab\x1a"
       "c",
       TInputMode::Auto, 2},
      {"\x1a\r\n", TInputMode::Auto, 0},
      {"\x1b[1mab\x1a\x1b[1m", TInputMode::Auto, 6},
      {"ab\x1a"
       "c",
       TInputMode::Terminal, 2},
      {"ab\x1a", TInputMode::Terminal, std::nullopt},
      // At the end of a block read, and in a later block.
      {block + "\x1a", TInputMode::Auto, std::nullopt},
      {block + "\x1a" + "b", TInputMode::Auto, 65535},
      {block + "\r\n" + block + "\x1a" + "b", TInputMode::Auto, 2 * 65535 + 2},
      {block + "\r\n" + block + "\x1a", TInputMode::Terminal, std::nullopt},
  };
  TTempDir dir;
  for (const Case& c : cases) {
    for (const bool readAhead : {false, true}) {
      const TConverted got = ConvertIn(dir, c.capture, c.mode, test::Html(), readAhead, 100);
      EXPECT_EQ(got.Outcome.EndMarkAt, c.at) << c.capture.size() << " bytes";
    }
  }
}

// A terminal stream whose first 64 KB hold CRs but no LF is reported, for its caller to point out
// that its lines are one; a capture read as text, or one with an LF there, is not.
TEST(Inputs, ATerminalStreamWithoutLfIsReported) {
  const std::string crs = "\x1b[0mone\rtwo\rthree\r";
  const std::string fill(TTextInput::kPeekLimit, 'a');
  struct Case {
    std::string capture;
    TInputMode mode;
    bool reported;
  } cases[] = {
      {crs, TInputMode::Auto, true},
      {crs, TInputMode::Terminal, true},
      {crs, TInputMode::Text, false},
      {"one\rtwo\r", TInputMode::Auto, false},
      {"one\rtwo\r", TInputMode::Terminal, true},
      {"\x1b[0mone\r\ntwo\r\n", TInputMode::Auto, false},
      {"\x1b[0mone\ntwo\rthree", TInputMode::Auto, false},
      {"\x1b[0mone two", TInputMode::Auto, false},
      {"", TInputMode::Terminal, false},
      // The LF last of the first 64 KB, and first after them; an LF after a byte 26.
      {crs + fill.substr(crs.size() + 1) + "\n" + crs, TInputMode::Auto, false},
      {crs + fill.substr(crs.size()) + "\n" + crs, TInputMode::Auto, true},
      {crs + "\x1a\n", TInputMode::Auto, true},
      // A CR only after the first 64 KB.
      {"\x1b[0m" + fill + "\r", TInputMode::Auto, false},
  };
  TTempDir dir;
  for (const Case& c : cases) {
    for (const bool readAhead : {false, true}) {
      const TConverted got = ConvertIn(dir, c.capture, c.mode, test::Html(), readAhead, 100);
      std::string shown;
      AppendVisible(shown, c.capture.substr(0, 40));
      EXPECT_EQ(got.Outcome.NoLineFeed, c.reported)
          << shown << ", " << c.capture.size() << " bytes";
    }
  }
}

TEST(Inputs, NoRuleFileIsReportedConvertedOrNot) {
  TTempDir dir;
  EXPECT_TRUE(ConvertIn(dir, "abc\r\n", TInputMode::Auto).Outcome.NoRuleFile);
  TRequest missing = RequestIn(dir, test::Html());
  missing.Capture = dir.File("missing.txt");
  const TOutcome failed = Convert(missing, TFileSystem::Real());
  EXPECT_FALSE(failed.Converted);
  EXPECT_TRUE(failed.NoRuleFile);
  WriteFile(dir.File("QVZdata.txt"), "");
  EXPECT_FALSE(ConvertIn(dir, "abc\r\n", TInputMode::Auto).Outcome.NoRuleFile);
  WriteFile(dir.File("data.txt"), kRules);
  EXPECT_FALSE(ConvertIn(dir, "abc\r\n", TInputMode::Auto).Outcome.NoRuleFile);
}

// Streams cut, overlong or made of nothing but controls convert like the text they show.
TEST(Inputs, BadTerminalStreams) {
  const std::string hit = "Bob hits the orc for 5 damage!";
  struct Case {
    const char* name;
    std::string stream, text;
  } cases[] = {
      {"cut inside a sequence", hit + "\r\n\x1b[1;3", hit + "\r\n"},
      {"cut inside a title", hit + "\r\n\x1b]0;ti", hit + "\r\n"},
      {"a title ended by the next sequence", "\x1b]0;ti\n\x1b[1m" + hit + "\r\n" + hit + "\r\n",
       hit + "\r\n" + hit + "\r\n"},
      {"ESC last", hit + "\r\n\x1b", hit + "\r\n"},
      {"a long CSI", "\x1b[" + std::string(100000, '1') + ";5m" + hit + "\r\n", hit + "\r\n"},
      {"far right", "\x1b[999999999Cx\r\n", std::string(4095, ' ') + "x\r\n"},
      {"NUL bytes", std::string(1000, '\0') + "Bob hits\0 the orc for 5 damage!\r\n\0"s,
       hit + "\r\n"},
      {"all backspaces", "\x1b[1m" + std::string(100000, '\b'), ""},
  };
  TTempDir dir;
  WriteFile(dir.File("data.txt"), kRules);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string expected = ConvertIn(dir, c.text, TInputMode::Text).Document;
    EXPECT_EQ(ConvertIn(dir, c.stream, TInputMode::Terminal).Document, expected);
  }
}

}  // namespace
}  // namespace tavrix
