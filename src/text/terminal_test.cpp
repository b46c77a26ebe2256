#include "text/terminal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "testutil.h"

namespace tavrix {
namespace {

using namespace std::string_literals;
using Lines = std::vector<std::string>;

// The lines of a stream, handed to a terminal in pieces of `piece` bytes (0: all at once).
Lines TerminalLines(const std::string& stream, std::size_t piece = 0) {
  TLineTerminal terminal;
  Lines lines;
  std::string_view rest(stream);
  while (!rest.empty()) {
    const std::size_t size = piece == 0 ? rest.size() : std::min(piece, rest.size());
    const std::size_t took = terminal.Write(rest.substr(0, size));
    EXPECT_LE(took, size);
    rest.remove_prefix(took);
    if (terminal.Finished()) {
      lines.emplace_back();
      terminal.TakeLine(lines.back());
    } else {
      EXPECT_EQ(took, size) << "stopped without finishing a line";
    }
  }
  if (terminal.End()) {
    lines.emplace_back();
    terminal.TakeLine(lines.back());
  }
  return lines;
}

std::string Blanks(std::size_t n) { return std::string(n, ' '); }

// The start of a stream as a failure shows it, control bytes spelt out.
std::string Shown(const std::string& stream) {
  std::string shown;
  for (const char c : stream.substr(0, 80)) {
    const auto b = static_cast<unsigned char>(c);
    shown += b >= 32 && b < 127 ? std::string(1, c) : "<" + std::to_string(b) + ">";
  }
  return shown;
}

TEST(LineTerminal, BytesGiveTheLinesOnScreen) {
  struct Case {
    std::string stream;
    Lines lines;
  } cases[] = {
      // Line ends: LF finishes a line, CR only moves the cursor; a last line needs a character.
      {"", {}},
      {"abc", {"abc"}},
      {"abc\r\n", {"abc"}},
      {"a\n\nb\n", {"a", "", "b"}},
      {"\r\n", {""}},
      {"abc\r", {"abc"}},
      {"gold:  12   \n", {"gold:  12   "}},
      // Writing over what is there, and backspaces.
      {"Loading...\rThe room.\n", {"The room.."}},
      {"abcdef\rXY\x1b[2CZ\n", {"XYcdZf"}},
      {"sD\bouth\n", {"south"}},
      {"\b\b\bab\n", {"ab"}},
      {":lx\b \book\n", {":look"}},
      // Cursor moves and erasing.
      {"[HP=49]:\x1b[79D\x1b[KYou hit it.\r\n", {"You hit it."}},
      {"abcdef\x1b[3D\x1b[K\n", {"abc"}},
      {"abcdef\x1b[0D\x1b[0K\n", {"abcde"}},
      {"ab\x1b[5Cc\n", {"ab" + Blanks(5) + "c"}},
      {"a\x1b[Cb\x1b[0Cc\n", {"a b c"}},
      {"a\x1b[999999999Cx\n", {"a" + Blanks(4094) + "x"}},
      {std::string(4090, 'a') + "\x1b[10Cb\n", {std::string(4090, 'a') + Blanks(5) + "b"}},
      {std::string(5000, 'a') + "\x1b[10Cb\n", {std::string(5000, 'a') + "b"}},
      {"abcdef\x1b[3D\x1b[1K\n", {"    ef"}},
      {"ab\x1b[1K\n", {"  "}},
      {"abcdef\x1b[1KXY\x1b[1K\n", {Blanks(8)}},
      {"abc\x1b[1K\rX\n", {"X  "}},
      {"abc\x1b[1K\rX\x1b[1K\n", {Blanks(3)}},
      {"abc\x1b[2Cx\x1b[1K\n", {Blanks(6)}},
      {"abcdef\x1b[3D\x1b[2KX\n", {"   X"}},
      {"abcdef\x1b[2KX\x1b[2KY\n", {Blanks(7) + "Y"}},
      {"abc\x1b[2K\n", {""}},
      {"abc\x1b[2K", {}},
      // Sequences that do nothing: colours, other parameters, intermediates, other finals.
      {"\x1b[1;31mred\x1b[0m\n", {"red"}},
      {"ab\x1b[3Kc\x1b[?25ld\x1b[1;2De\x1b[2 Df\x1b[2J\x1b[H\n", {"abcdef"}},
      {"a\x1b[" + std::string(100000, '1') + "Cb\n", {"a" + Blanks(4094) + "b"}},
      {"a\x1b[" + std::string(100000, ';') + "Cb\n", {"ab"}},
      // Operating system commands, LFs within them finishing no line: to BEL, CAN or ESC "\",
      // to any other ESC, which begins a sequence of its own, or to the end of the data.
      {"a\x1b]0;title\x07"
       "b\x1b]2;t\x1b\\c\x1b]0;t\n\x18"
       "d\n",
       {"abcd"}},
      {"\x1b[1mstart\n\x1b]0;title\n\x1b[0mafter\nYou gain 5.\n",
       {"start", "after", "You gain 5."}},
      {"abc\x1b]0;t\x1b[2DX\n", {"aXc"}},
      {"a\x1b]x\x1bqy\x1b\x1b\\b\n", {"ayb"}},
      {"a\x1b]x\x1b]y\n\x07"
       "b\x1b]z\x1b\x1b[1Dc\n",
       {"ac"}},
      {"a\x1b]x\x1b(Bb\x1b]y\x1b\nc\x1b]z\x1b\x07"
       "d\n",
       {"ab", "cd"}},
      {"a\x1b]0;title\nmore\n", {"a"}},
      {"a\x1b]0;t\x1b", {"a"}},
      {"a\x07\x18"
       "b\n",
       {"ab"}},
      // Other escapes: dropped with their intermediates and final, or the ESC alone.
      {"a\x1b(Bb\x1b"
       "7c\x1bMd\x1b#8e\n",
       {"abcde"}},
      {"a\x1b\x01"
       "b\n",
       {"ab"}},
      {"ab\x1b\x1b[1D\x1b[K\n", {"a"}},
      {"a\x1b(\nb", {"a(", "b"}},
      {"a\x1b( ", {"a( "}},
      {"a\x1b", {"a"}},
      {"a\x1b[12", {"a"}},
      {"a\x1b[1;", {"a"}},
      // A byte that cannot go on a sequence ends it, and counts itself.
      {"ab\x1b[1\ncd\n", {"ab", "cd"}},
      {"ab\x1b[2 \rX\n", {"Xb"}},
      // Bytes dropped, and bytes kept as they are.
      {"a\0b\x7f\x01\x0b\x0c\x1f\x1c"
       "c\n"s,
       {"abc"}},
      {"a\tb\xe9\x9b\xff\n", {"a\tb\xe9\x9b\xff"}},
      {std::string(1000, '\b'), {}},
      {std::string(1000, '\0'), {}},
  };
  for (const Case& c : cases) {
    for (const std::size_t piece : {0, 1, 2, 3, 7}) {
      EXPECT_EQ(TerminalLines(c.stream, piece), c.lines)
          << "piece " << piece << ": " << Shown(c.stream);
    }
  }
}

TEST(LineTerminal, TakesNoMoreThanTheLineItFinishes) {
  TLineTerminal terminal;
  const std::string stream = "one\ntwo\n";
  EXPECT_EQ(terminal.Write(stream), 4u);
  ASSERT_TRUE(terminal.Finished());
  EXPECT_EQ(terminal.Line(), "one");
  std::string text = "before|";
  terminal.TakeLine(text);
  EXPECT_EQ(text, "before|one");
  EXPECT_FALSE(terminal.Finished());
  EXPECT_EQ(terminal.Write(std::string_view(stream).substr(4)), 4u);
  EXPECT_EQ(terminal.Line(), "two");
}

// A long line handed over whole, then short ones again: none keeps anything of another.
TEST(LineTerminal, LongLinesAndTheLinesAfterThem) {
  const std::string big(3 << 20, 'x');
  EXPECT_EQ(TerminalLines(big + "\nab\n" + big + "\x1b[2Kc\n", 4096),
            (Lines{big, "ab", Blanks(big.size()) + "c"}));
}

// Reading from a file: the stream before the first byte 26, through the terminal, one line at a
// time; the auto test looks for ESC "[" among the first 65,536 bytes before any byte 26.
class TerminalFile : public ::testing::Test {
 protected:
  // One byte a read, so that every piece of the stream comes on its own.
  class TTrickle : public TFileSystem {
   public:
    ssize_t Read(int fd, void* buffer, size_t size) override {
      return TFileSystem::Read(fd, buffer, std::min<size_t>(size, 1));
    }
  };

  Lines Read(const std::string& bytes, bool trickle, bool* looked = nullptr) {
    test::WriteFile(dir_.File("in"), bytes);
    TTrickle slow;
    TTextInput in(trickle ? slow : TFileSystem::Real());
    in.Open(dir_.File("in"));
    const bool terminal = LooksLikeTerminalStream(in);
    if (looked) *looked = terminal;
    TTerminalLines terminalLines(in);
    TLineSource& source = terminal ? static_cast<TLineSource&>(terminalLines) : in;
    Lines lines;
    std::string line;
    while (source.AppendNext(line)) {
      lines.push_back(line);
      line.clear();
    }
    EXPECT_FALSE(source.AppendNext(line));
    in.Close();
    return lines;
  }

  test::TTempDir dir_;
};

TEST_F(TerminalFile, TheAutoTestAndTheLinesAfterIt) {
  const std::string before(65534, 'a');
  struct Case {
    std::string bytes;
    bool terminal;
    Lines lines;
  } cases[] = {
      {"", false, {}},
      {"\x1b[1mab\r\ncd\x1a\x1b[1mzz\n", true, {"ab", "cd"}},
      {"ab\x1a\x1b[1m\n", false, {"ab"}},
      {"\x1b(ab\r\n", false, {"\x1b(ab"}},
      {before + "\x1b[1mb\n", true, {before + "b"}},
      {before + "a\x1b[1mb\n", false, {before + "a\x1b[1mb"}},
      {"x\r\n" + std::string(70000, 'y') + "\x1b[1m\r\n",
       false,
       {"x", std::string(70000, 'y') + "\x1b[1m"}},
  };
  for (const Case& c : cases) {
    for (const bool trickle : {false, true}) {
      bool terminal = false;
      EXPECT_EQ(Read(c.bytes, trickle, &terminal), c.lines) << c.bytes.size() << " " << trickle;
      EXPECT_EQ(terminal, c.terminal) << c.bytes.size();
    }
  }
}

// A stream taken whole after its first line, in pieces of every size, and cut by terminals of
// their own, gives the lines the one terminal gives: on random streams of colour and cursor
// sequences, ESC "]" with LFs inside, ended by BEL, CAN, ESC "\\" or another sequence, ESCs in
// runs and at the ends of pieces, lines longer than a block, and byte 26; also a byte a read.
TEST_F(TerminalFile, TakenWholeAndCutByTerminalsOfTheirOwn) {
  const std::string pieces[] = {"ab",     "\n",       "\r\n",       "\r",    "\x1b[1;31m",
                                "\x1b[K", "\x1b[79D", "\x1b]0;t\n", "\x07",  "\x1b\\",
                                "\x1b",   "]",        "\x1b[",      "\x1b(", "\x1b\x1b]",
                                "\x08",   " ",        "\x1b[2",     "\x18",  "\\"};
  std::uint32_t random = 9;
  auto next = [&random](std::uint32_t n) {
    random = random * 1103515245u + 12345u;
    return (random >> 8) % n;
  };
  for (int round = 0; round < 150; ++round) {
    std::string bytes = "\x1b[1mfirst\n";
    const std::size_t size = round < 10 ? 100000 + next(100000) : next(3000);
    while (bytes.size() < size) {
      if (next(300) == 0) {
        bytes += std::string(next(70000), 'L');
      } else {
        bytes += pieces[next(std::size(pieces))];
      }
    }
    if (round % 5 == 4)
      bytes.insert(20 + next(static_cast<std::uint32_t>(bytes.size() - 20)), 1, '\x1a');
    const bool trickle = round % 7 == 3 && size < 3000;
    const Lines expected = Read(bytes, trickle);
    const std::size_t sizes[] = {1, 7, 100, 4096, 65536};
    const std::size_t piece = sizes[round % std::size(sizes)];

    test::WriteFile(dir_.File("in"), bytes);
    TTrickle slow;
    TTextInput in(trickle ? slow : TFileSystem::Real());
    in.Open(dir_.File("in"));
    TTerminalLines source(in);
    Lines got(1);
    ASSERT_TRUE(source.AppendNext(got[0]));  // as the run's thread reads the first stretch
    for (bool more = true; more;) {
      ASSERT_TRUE(source.RawStream());
      std::string raw;
      std::size_t count = 0;
      while (raw.size() < piece && (more = source.AppendRaw(raw, piece - raw.size(), count))) {
      }
      std::vector<std::size_t> lineEnds;
      CutStreamLines(raw, lineEnds);
      // Only the piece the stream ends in may give one line more: the last, which no LF ends.
      ASSERT_TRUE(lineEnds.size() == count || (lineEnds.size() == count + 1 && !in.More()))
          << "round " << round;
      for (std::size_t i = 0; i < lineEnds.size(); ++i) {
        const std::size_t from = i == 0 ? 0 : lineEnds[i - 1];
        got.push_back(raw.substr(from, lineEnds[i] - from));
      }
    }
    in.Close();
    ASSERT_EQ(got, expected) << "round " << round << " in pieces of " << piece;
  }
}

// A line start found in a window of a stream is one from which a new terminal gives the rest of
// the stream's lines: the lines before it and after it are the stream's. A window that holds no
// ESC, BEL or CAN shows none, whatever its LFs.
TEST(LineTerminal, LineStartsFoundInAWindow) {
  const std::string pieces[] = {
      "ab",        "\n",     "\r\n",   "\x1b[1;31m", "\x1b]0;t\n",
      "\x07",      "\x1b\\", "\x1b",   "]",          "\x1b(",
      "\x1b\x1b]", "\x18",   "\x1b[2", "\\",         "\x1b]2;a\nb\x1b\\\n"};
  std::uint32_t random = 5;
  auto next = [&random](std::uint32_t n) {
    random = random * 1103515245u + 12345u;
    return (random >> 8) % n;
  };
  std::size_t found = 0;
  for (int round = 0; round < 40; ++round) {
    std::string bytes;
    while (bytes.size() < 2000) bytes += pieces[next(std::size(pieces))];
    const Lines whole = TerminalLines(bytes);
    for (std::size_t at = 0; at + 1 < bytes.size(); at += 1 + next(40)) {
      const std::optional<std::size_t> start = StreamLineStartIn(bytes.substr(at, 48));
      if (!start) continue;
      ++found;
      ASSERT_GE(*start, 1u);
      const std::size_t from = at + *start;
      Lines got = TerminalLines(bytes.substr(0, from));
      const Lines after = TerminalLines(bytes.substr(from));
      got.insert(got.end(), after.begin(), after.end());
      ASSERT_EQ(got, whole) << "round " << round << ", a start at " << from << ": "
                            << Shown(bytes.substr(from > 40 ? from - 40 : 0));
    }
  }
  EXPECT_GT(found, 1000u);
  EXPECT_EQ(StreamLineStartIn("one\ntwo\nthree\n"), std::nullopt);
  EXPECT_EQ(StreamLineStartIn("\x1b]0;title\nstill the title\n"), std::nullopt);
  EXPECT_EQ(StreamLineStartIn("x\x1b[31mred\nnext"), 10u);
  EXPECT_EQ(StreamLineStartIn("x\x1b]0;t\x07\nnext"), 8u);
}

}  // namespace
}  // namespace tavrix
