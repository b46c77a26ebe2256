#include "text/textfile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "testutil.h"
#include "text/failure.h"
#include "text/memoryfs.h"

namespace tavrix {
namespace {

using test::ReadFile;
using test::TTempDir;
using test::WriteFile;

// One byte a read, so that every line end and every block comes apart.
class TTrickle : public TFileSystem {
 public:
  ssize_t Read(int fd, void* buffer, size_t size) override {
    return TFileSystem::Read(fd, buffer, std::min<size_t>(size, 1));
  }
};

std::vector<std::string> ReadLines(const std::string& bytes, bool trickle = false) {
  TTempDir dir;
  WriteFile(dir.File("in"), bytes);
  TTrickle slow;
  TTextInput in(trickle ? slow : TFileSystem::Real());
  in.Open(dir.File("in"));
  std::vector<std::string> lines;
  while (!in.AtEnd()) lines.push_back(in.ReadLine());
  in.Close();
  return lines;
}

// The first CR or LF of a file settles which bytes end its lines.
TEST(TextInput, LineRules) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      // A CR first: CR ends lines, one LF after it belongs to it, an LF elsewhere is text.
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\rb", {"a", "b"}},
      {"a\r\r\nb", {"a", "", "b"}},
      {"a\r\n\nb", {"a", "\nb"}},
      {"a\r\nb\nc\n\r", {"a", "b\nc\n"}},
      {"\r", {""}},
      {"\r\n\r\n", {"", ""}},
      // An LF first: LF ends lines too, and so does CR; the other one right after belongs to it.
      {"a\nb\nc\n", {"a", "b", "c"}},
      {"a\n\rb", {"a", "b"}},
      {"a\nb\r\nc\rd\n\re", {"a", "b", "c", "d", "e"}},
      {"a\n\r\nb", {"a", "", "b"}},
      {"a\n\nb\r\rc", {"a", "", "b", "", "c"}},
      {"\n", {""}},
      {"\n\n\n\n", {"", "", "", ""}},
      // A byte 26 ends the file, and a line end after it settles nothing.
      {"ab\x1a"
       "cd\r\nef",
       {"ab"}},
      {"ab\r\n\x1a"
       "cd",
       {"ab"}},
      {"ab\n\x1a\r\n", {"ab"}},
      {"\x1a", {}},
      {std::string("a\0b\r\n\xff", 6), {std::string("a\0b", 3), "\xff"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadLines(c.bytes), c.lines) << c.bytes;
    EXPECT_EQ(ReadLines(c.bytes, true), c.lines) << c.bytes << " (a byte a read)";
  }
}

TEST(TextInput, LongLinesAndLinesAcrossBufferEnds) {
  const std::string longLine(200000, 'x');
  EXPECT_EQ(ReadLines(longLine + "\r\nend"), (std::vector<std::string>{longLine, "end"}));
  EXPECT_EQ(ReadLines(longLine + "\nend"), (std::vector<std::string>{longLine, "end"}));
  // A line end split between two buffer fills still ends one line.
  const std::string before(64 * 1024 - 1, 'y');
  EXPECT_EQ(ReadLines(before + "\r\nz"), (std::vector<std::string>{before, "z"}));
  EXPECT_EQ(ReadLines("a\n" + before.substr(2) + "\n\rz"),
            (std::vector<std::string>{"a", before.substr(2), "z"}));
  // LF lines, then a CR in a later block than the one searched for it first.
  const std::string far(70000, 'w');
  EXPECT_EQ(ReadLines("a\nb\n" + far + "\rc\nd"),
            (std::vector<std::string>{"a", "b", far, "c", "d"}));
}

std::vector<std::string> ReadLinesOf(std::string_view bytes, TLineEnds ends) {
  TMemoryFileSystem fs("/m/");
  fs.Put("/m/in", bytes.size()).assign(bytes);
  TTextInput in(fs);
  in.Open("/m/in");
  in.AssumeEnds(ends);
  std::vector<std::string> lines;
  while (!in.AtEnd()) lines.push_back(in.ReadLine());
  in.Close();
  return lines;
}

// A line start found in a window of a file, read from on its own, gives the lines the whole file
// gives from there: on random files of both line ends, runs of them, and byte 26, at every
// place before the file's end (a byte 26 or the last byte).
TEST(TextPieces, ALineStartFoundInAWindowGivesTheFilesLinesFromThere) {
  std::uint32_t random = 1;
  for (int round = 0; round < 3000; ++round) {
    std::string bytes;
    random = random * 1103515245u + 12345u;
    const std::size_t size = (random >> 16) % 40;
    for (std::size_t i = 0; i < size; ++i) {
      random = random * 1103515245u + 12345u;
      const unsigned pick = (random >> 16) % 64;
      bytes += pick == 0 ? '\x1a' : pick < 20 ? '\r' : pick < 40 ? '\n' : 'a';
    }
    // The whole file's lines, and where each starts.
    TMemoryFileSystem fs("/m/");
    fs.Put("/m/in", bytes.size()).assign(bytes);
    TTextInput in(fs);
    in.Open("/m/in");
    std::vector<std::string> whole;
    std::vector<std::size_t> starts;
    while (!in.AtEnd()) {
      starts.push_back(in.Consumed());
      whole.push_back(in.ReadLine());
    }
    in.Close();
    const TLineEnds ends = LineEndsOf(bytes);
    const std::size_t end = std::min(bytes.find('\x1a'), bytes.size());
    for (std::size_t from = 1; from < end; ++from) {
      const std::optional<std::size_t> found =
          LineStartIn(std::string_view(bytes).substr(from - 1, 1 + (random >> 8) % 12), ends);
      if (!found) continue;
      const std::size_t start = from - 1 + *found;
      const auto line = std::find(starts.begin(), starts.end(), start);
      // At the end the file gives no more lines; the piece from there gives none before a 26.
      ASSERT_TRUE(line != starts.end() || start >= end)
          << testing::PrintToString(bytes) << " from " << from;
      const std::vector<std::string> rest(whole.begin() + (line - starts.begin()), whole.end());
      if (start >= end) continue;
      EXPECT_EQ(ReadLinesOf(std::string_view(bytes).substr(start), ends), rest)
          << testing::PrintToString(bytes) << " from " << start;
    }
  }
  EXPECT_EQ(LineEndsOf("a\r\nb\n"), TLineEnds::CR);
  EXPECT_EQ(LineEndsOf("a\nb\r"), TLineEnds::LF);
  EXPECT_EQ(LineEndsOf("a\x1a\r\n"), TLineEnds::Unknown);
  EXPECT_EQ(LineEndsOf("no end yet"), TLineEnds::Unknown);
  EXPECT_EQ(LineStartIn("a line\r\nthe next", TLineEnds::CR), 8u);
  // Whether an LF belongs to the CR before it shows only past the CR.
  EXPECT_EQ(LineStartIn("a line\r", TLineEnds::CR), std::nullopt);
}

// Lines taken whole as the file holds them and cut afterwards, as the reading ahead does, are the
// lines read one by one: on random files of both line ends, with runs of line ends, lines longer
// than a block and a byte 26, taken in pieces of every size, also a byte a read.
TEST(TextInput, LinesTakenWholeAndCutAreTheLinesReadOneByOne) {
  std::uint32_t random = 3;
  auto next = [&random] {
    random = random * 1103515245u + 12345u;
    return random >> 16;
  };
  for (int round = 0; round < 120; ++round) {
    std::string bytes = round % 2 == 0 ? "first\r" : "first\n";
    const std::size_t size = round < 12 ? 100000 + next() % 100000 : next() % 2000;
    while (bytes.size() < size) {
      const unsigned pick = next() % 200;
      if (pick == 0) {
        bytes += std::string(next() % 70000, 'L');
      } else {
        bytes += pick < 50 ? '\r' : pick < 100 ? '\n' : 'a';
      }
    }
    if (round % 5 == 4) bytes.insert(next() % bytes.size(), 1, '\x1a');
    const bool trickle = round % 7 == 3 && size < 2000;
    const std::vector<std::string> expected = ReadLines(bytes, trickle);
    const std::size_t pieces[] = {1, 7, 100, 4096, 65536};
    const std::size_t piece = pieces[round % std::size(pieces)];

    TTempDir dir;
    WriteFile(dir.File("in"), bytes);
    TTrickle slow;
    TTextInput in(trickle ? slow : TFileSystem::Real());
    in.Open(dir.File("in"));
    std::vector<std::string> got;
    got.push_back(in.ReadLine());  // the first line settles the line ends
    const TLineEnds ends = in.RawEnds();
    ASSERT_NE(ends, TLineEnds::Unknown);
    for (;;) {
      std::string raw;
      bool more = true;
      std::size_t count = 0;
      while (raw.size() < piece && (more = in.AppendRaw(raw, piece - raw.size(), count))) {
      }
      std::vector<std::size_t> lineEnds;
      CutLines(raw, ends, lineEnds);
      ASSERT_EQ(count, lineEnds.size()) << testing::PrintToString(bytes);
      for (std::size_t i = 0; i < lineEnds.size(); ++i) {
        got.push_back(
            raw.substr(i == 0 ? 0 : lineEnds[i - 1], lineEnds[i] - (i == 0 ? 0 : lineEnds[i - 1])));
      }
      if (!more) break;
    }
    EXPECT_TRUE(in.AtEnd());
    in.Close();
    ASSERT_EQ(got, expected) << "round " << round << " in pieces of " << piece;
  }
}

TEST(TextInput, ReadingPastTheEndAndMissingFiles) {
  TTempDir dir;
  WriteFile(dir.File("empty"), "");
  TTextInput in(TFileSystem::Real());
  in.Open(dir.File("empty"));
  EXPECT_TRUE(in.AtEnd());
  EXPECT_THROW(in.ReadLine(), TIOFailure);
  in.Close();
  EXPECT_FALSE(in.IsOpen());
  try {
    in.Open(dir.File("missing"));
    FAIL() << "opened a missing file";
  } catch (const TIOFailure& failure) {
    EXPECT_STREQ(failure.what(), "File not found");
  }
  try {
    in.Open(dir.Path());
    FAIL() << "opened a folder";
  } catch (const TIOFailure& failure) {
    EXPECT_STREQ(failure.what(), "File access denied");
  }
}

TEST(TextOutput, WritesBytesAndLineEnds) {
  TTempDir dir;
  TTextOutput out(TFileSystem::Real());
  out.Create(dir.File("out"));
  out.WriteText("a");
  out.WriteLine("b");
  out.WriteText(std::string(100000, 'c'));
  out.Close();
  EXPECT_EQ(ReadFile(dir.File("out")), "ab\r\n" + std::string(100000, 'c'));
  // Creating again replaces the file.
  out.Create(dir.File("out"));
  out.WriteLine("");
  out.Close();
  EXPECT_EQ(ReadFile(dir.File("out")), "\r\n");
}

TEST(TextOutput, AFullDiskFailsAtTheClose) {
  TTextOutput out(TFileSystem::Real());
  out.Create("/dev/full");
  out.WriteText("small enough to stay in the buffer");
  try {
    out.Close();
    FAIL() << "close reported success";
  } catch (const TIOFailure& failure) {
    EXPECT_STREQ(failure.what(), "Disk full");
  }
  EXPECT_FALSE(out.IsOpen());
}

// A block writer that writes each block as it is handed over, on the caller's thread.
class TWriteNow : public TBlockWriter {
 public:
  explicit TWriteNow(std::function<void(const TBlock&)> write) : write_(std::move(write)) {}
  void WriteBlock(TBlock& full) override {
    write_(full);
    if (!spare_.Bytes) spare_.Bytes = std::make_unique<char[]>(TTextOutput::kBlockSize);
    std::swap(full, spare_);
  }
  void AwaitWritten() override {}

 private:
  std::function<void(const TBlock&)> write_;
  TBlock spare_;
};

// A document takes its room ahead of its writes and gives back what it did not fill: on a file
// system that takes room ahead, the file holds no more blocks than its bytes need. Where taking
// room fails (at the first call or a later one), the writes go on, and no more room is asked.
TEST(TextOutput, RoomTakenAheadAndGivenBack) {
  class TRoom : public TFileSystem {
   public:
    int Reserve(int fd, off_t offset, off_t length) override {
      ++Calls;
      if (FailAt >= 0 && Calls > FailAt) {
        errno = ENOSPC;
        return -1;
      }
      return TFileSystem::Reserve(fd, offset, length);
    }
    int Truncate(int fd, off_t size) override {
      ++Cuts;
      return TFileSystem::Truncate(fd, size);
    }
    int FailAt = -1;  // the calls that succeed before one fails; -1 for none
    int Calls = 0, Cuts = 0;
  };
  TTempDir dir;
  // Whether the folder's file system takes room ahead at all (one in memory does not).
  const int probe = open(dir.File("probe").c_str(), O_CREAT | O_RDWR, 0600);
  ASSERT_GE(probe, 0);
  const bool takes = TFileSystem::Real().Reserve(probe, 0, 4096) == 0;
  close(probe);
  for (const int failAt : {-1, 0, 2}) {
    for (const std::size_t size : {std::size_t{0}, std::size_t{100}, std::size_t{10} << 20}) {
      TRoom files;
      files.FailAt = failAt;
      const std::string path = dir.File("out");
      TTextOutput out(files);
      out.Create(path);
      if (size > 4096) out.WriteBehind(std::make_unique<TWriteNow>(out.BlockWriting()));
      std::string text;
      for (std::size_t i = 0; text.size() < size; ++i) text += std::to_string(i) + ' ';
      text.resize(size);
      for (std::size_t at = 0; at < size; at += 70000) out.WriteText(text.substr(at, 70000));
      out.Close();
      EXPECT_EQ(ReadFile(path), text) << failAt << " " << size;
      struct stat info;
      ASSERT_EQ(stat(path.c_str(), &info), 0);
      EXPECT_LE(static_cast<std::uint64_t>(info.st_blocks) * 512, size + 65536)
          << failAt << " " << size;
      if (size > (std::size_t{4} << 20)) {
        EXPECT_EQ(files.Calls, !takes ? 1 : failAt < 0 ? 5 : failAt + 1);
      }
      // A file that took no room is never cut: of a file system that keeps none of the bytes
      // (as the web page's, which hands them on), a cut would make them up.
      if (failAt == 0 || !takes) {
        EXPECT_EQ(files.Cuts, 0) << size;
      }
    }
  }
}

// A document handed on by its file system as it is written (as the web page's hands it to the
// browser), of which the file system keeps nothing, is not made up at its close: no room was
// taken in memory, so none is given back by cutting the file to its length.
TEST(TextOutput, NothingMadeUpOfADocumentHandedOn) {
  class THandedOn : public TMemoryFileSystem {
   public:
    ssize_t Write(int, const void*, size_t size) override {
      Handed += size;
      return static_cast<ssize_t>(size);
    }
    using TMemoryFileSystem::TMemoryFileSystem;
    std::size_t Handed = 0;
  } files("/out/");
  TTextOutput out(files);
  out.Create("/out/doc.html");
  for (int i = 0; i < 50; ++i) out.WriteText(std::string(100000, 'h'));
  out.Close();
  EXPECT_EQ(files.Handed, 5000000u);
  ASSERT_EQ(files.Files.count("/out/doc.html"), 1u);
  EXPECT_EQ(files.Files.at("/out/doc.html").Bytes.size(), 0u);
}

TEST(IOFailure, ErrnoMessages) {
  struct Case {
    int err;
    const char* message;
  } cases[] = {
      {ENOENT, "File not found"},
      {ENOTDIR, "File not found"},
      {EACCES, "File access denied"},
      {EPERM, "File access denied"},
      {EROFS, "File access denied"},
      {EISDIR, "File access denied"},
      {ETXTBSY, "File access denied"},
      {EMFILE, "Too many open files"},
      {ENFILE, "Too many open files"},
      {ENAMETOOLONG, "Invalid filename"},
      {EINVAL, "Invalid filename"},
      {ENOSPC, "Disk full"},
      {EDQUOT, "Disk full"},
      {EFBIG, "File too large"},
      {ENXIO, "Not a file or a device"},
      {EIO, "I/O error 5"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(TIOFailure::FromErrno(c.err).what(), c.message) << c.err;
    EXPECT_EQ(TIOFailure::FromErrno(c.err).Code(), c.err);
  }
}

}  // namespace
}  // namespace tavrix
