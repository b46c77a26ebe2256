// Captures, rule files and paths of every awkward kind: each gives a clear outcome, and none
// harms the capture.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "run/run.h"
#include "testutil.h"

namespace tavrix {
namespace {

using test::FileExists;
using test::ReadFile;
using test::TTempDir;
using test::WriteFile;

const std::string kRules =
    "hit={source} hits {target} for\r\n"
    "miss={source} misses {target}\r\n"
    "spell_hit_room={source} storms the room for\r\n"
    "player=Bob\r\nmonster=orc\r\n";

struct TResult {
  bool Converted = false;
  std::string Message;  // of the failure that ended the run
  std::optional<std::string> Output;
  std::string OutputPath;
};

// Converts the file at capture with the rules in dir; output is where the document goes (empty:
// its usual name beside the capture).
TResult ConvertPath(const TTempDir& dir, const std::string& capture, const std::string& output = "",
                    const TOptions& options = test::Html()) {
  TRequest request;
  request.Capture = capture;
  request.Output = output.empty() ? DocumentName(capture, options.Form) : output;
  request.RuleFolder = dir.Path();
  request.Options = options;
  const TOutcome outcome = Convert(request, TFileSystem::Real());
  TResult result;
  result.Converted = outcome.Converted;
  result.Message = outcome.Message;
  result.OutputPath = request.Output;
  // Only a file is read back: a device such as /dev/full never ends.
  std::error_code unknown;
  if (result.OutputPath != capture &&
      std::filesystem::is_regular_file(result.OutputPath, unknown)) {
    result.Output = ReadFile(result.OutputPath);
  }
  return result;
}

std::string Document(const std::string& capture, const TOptions& options = test::Html(),
                     const std::string& rules = kRules) {
  return test::Convert(capture, options, rules);
}

std::string Bytes(std::initializer_list<int> codes) {
  std::string s;
  for (int c : codes) s += static_cast<char>(c);
  return s;
}

// Line ends, byte 26 and missing line ends, each against a capture that spells the same lines
// plainly.
TEST(BadCapture, DegenerateFilesConvertLikeTheirPlainEquivalent) {
  const std::string some = "Bob hits the orc for 5 damage!\r\nThe orc misses Bob.\r\n";
  struct TCase {
    const char* Name;
    std::string Capture;
    std::string SameAs;
  } cases[] = {
      {"only byte 26", "\x1a", ""},
      {"byte 26 first", "\x1a" + some, ""},
      {"byte 26 mid-line", some + "The orc\x1a hits Bob for 9 damage!\r\n", some + "The orc\r\n"},
      {"only CR", "\r\r\r\r", "\r\n\r\n\r\n\r\n"},
      {"only LF", "\n\n\n\n", "\r\n\r\n\r\n\r\n"},
      {"LF ends", "Bob hits the orc for 5 damage!\nThe orc misses Bob.\n", some},
      {"LF within CR LF", "Bob hits the orc for 5 damage!\r\nThe orc\nmisses Bob.",
       "Bob hits the orc for 5 damage!\r\nThe orc\nmisses Bob.\r\n"},
      {"CR without LF", "Bob hits the orc for 5 damage!\rThe orc misses Bob.", some},
      {"no final line end", "Bob hits the orc for 5 damage!\r\nThe orc misses Bob.", some},
  };
  const std::string empty = Document("");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string got = Document(c.Capture);
    EXPECT_EQ(got, Document(c.SameAs));
    if (!c.SameAs.empty()) {
      EXPECT_NE(got, empty);
    }
  }
}

TEST(BadCapture, EmptyFileGivesOnlyTheFrame) {
  const std::string doc = Document("");
  EXPECT_EQ(doc.rfind("<html>\r\n", 0), 0u);
  EXPECT_TRUE(doc.ends_with("</html>\r\n"));
  // Nothing between the head and the damage summary: no capture line was written.
  const std::string noDamage = [] {
    TOptions options = test::Html();
    options.CountDamage = false;
    return Document("", options);
  }();
  EXPECT_EQ(noDamage.find("font"), std::string::npos);
}

// Text is bytes: NUL and every byte above 127 pass through unchanged, on lines of any length.
TEST(BadCapture, NulAndHighBytesThroughoutPassThrough) {
  std::mt19937 random(7);
  std::string capture;
  std::vector<std::string> lines;
  for (int i = 0; i < 400; ++i) {
    std::string line;
    const int length = static_cast<int>(random() % 300);
    for (int j = 0; j < length; ++j) {
      const int pick = static_cast<int>(random() % 129);
      line += static_cast<char>(pick == 128 ? 0 : 128 + pick);
    }
    lines.push_back(line);
    capture += line + "\r\n";
  }
  for (const TForm form : {TForm::Html, TForm::Forum}) {
    SCOPED_TRACE(form == TForm::Forum ? "forum" : "html");
    TOptions options = test::Html();
    options.Form = form;
    const std::string doc = Document(capture, options);
    std::size_t at = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].empty()) continue;
      const std::size_t found = doc.find(lines[i], at);
      ASSERT_NE(found, std::string::npos) << "line " << i << " is missing or changed";
      at = found + lines[i].size();
    }
  }

  // All 256 byte values on one line after a CR LF line: only CR and byte 26 end it, and only the
  // markup characters are changed.
  std::string every;
  for (int c = 0; c < 256; ++c) {
    if (c != 13 && c != 26 && c != '&' && c != '<' && c != '>') every += static_cast<char>(c);
  }
  EXPECT_NE(Document("-\r\n" + every + "\r\n").find(every), std::string::npos);
  const std::string odd = Bytes({'a', 0, 0xff, 0x80, '\n', 0xfe, 'z'});
  EXPECT_NE(Document("-\r\n" + odd).find(odd), std::string::npos);
}

// A hundred thousand rules cost time, not correctness: a line matched only by the last one gets
// the same document as with that rule alone.
TEST(BadRules, HundredThousandRules) {
  std::string many;
  for (int i = 0; i < 99999; ++i) many += "grey=never said " + std::to_string(i) + " times\r\n";
  const std::string last = "red={source} roars\r\nplayer=Bob\r\n";
  const std::string capture = "Bob roars.\r\nnobody speaks\r\nBob hits the orc for 3 damage!\r\n";
  const std::string alone = Document(capture, test::Html(), last);
  EXPECT_EQ(Document(capture, test::Html(), many + last), alone);
  EXPECT_NE(alone, Document(capture, test::Html(), "player=Bob\r\n"));
}

// Patterns whose first fragment is empty never match, whatever their shape.
TEST(BadRules, PatternsThatCanNeverMatch) {
  const std::string capture =
      "Bob hits the orc for 12 damage!\r\n{source} hits {target} for\r\n{}{}\r\n \r\n\r\nx}y{z\r\n";
  const std::string none = Document(capture, test::Html(), "player=Bob\r\n");
  for (const char* pattern :
       {"", "{source}", "{}", "{a}{b}", "{source}{target} hits", "{{}", "{}{x}{y}{z}", "{ }"}) {
    SCOPED_TRACE(std::string("pattern '") + pattern + "'");
    for (const char* cls : {"hit=", "red=", "="}) {
      EXPECT_EQ(Document(capture, test::Html(), std::string(cls) + pattern + "\r\nplayer=Bob\r\n"),
                none);
    }
  }
}

// Patterns and roster lines of every odd shape convert to the end, with damage counting on.
TEST(BadRules, OddShapesConvertToTheEnd) {
  const std::string capture =
      "Bob hits the orc for 12 damage!\r\nThe orc hits Bob for 3 damage!\r\nYoung Bob hits you\r\n"
      "{\r\n}\r\n}{\r\nabc{def\r\na}b{c}d\r\n=\r\n==\r\nBob storms the room for 7 damage!\r\n"
      "the orc storms the room for 2 life!\r\n- Frontrank ( ) - \r\nLives/CP: MagicRes:\r\n";
  const std::string longBraces(10000, '{');
  const std::string longCloses(10000, '}');
  const std::string patterns[] = {
      "{",
      "}",
      "}{",
      "{{{{",
      "}}}}",
      "abc{def",
      "a}b{c}d",
      "X{a}{b}ZZZ",
      "=",
      "==",
      " ",
      "{source} hits {target}",
      "{target}",
      "{source}",
      "{source}}}",
      "{{source}",
      longBraces,
      longCloses,
      "hits {source}{target}{source}{target}",
      std::string(20000, 'x') + "{a}b",
  };
  const char* const classes[] = {"hit", "miss", "spell_hit", "spell_hit_room", "special_hit_red",
                                 "",    "???",  "movement"};
  const char* const rosters[] = {"", "player=\r\nmonster=\r\n", "player=Bob\r\nmonster=orc\r\n",
                                 "monster=player=\r\nplayer={\r\n"};
  // Every pattern under every class; the roster shapes take turns, shifted for each pattern so
  // that every class meets every shape.
  for (std::size_t p = 0; p < std::size(patterns); ++p) {
    const std::string& pattern = patterns[p];
    for (std::size_t c = 0; c < std::size(classes); ++c) {
      const char* cls = classes[c];
      const char* roster = rosters[(p + c) % std::size(rosters)];
      SCOPED_TRACE(std::string(cls) + "=" + pattern.substr(0, 40) + " / " + roster);
      TTempDir dir;
      WriteFile(dir.File("data.txt"), std::string(cls) + "=" + pattern + "\r\n" + roster);
      WriteFile(dir.File("capture.txt"), capture);
      const TResult got = ConvertPath(dir, dir.File("capture.txt"));
      EXPECT_TRUE(got.Converted) << got.Message;
      ASSERT_TRUE(got.Output.has_value());
      EXPECT_TRUE(got.Output->ends_with("</html>\r\n"));
    }
  }
}

// Many combatants and sums past the 32-bit range are counted like any others.
TEST(BadRules, CrowdsAndLargeSumsAreCounted) {
  std::string crowdRules = "hit={source} hits {target} for\r\n";
  std::string crowd;
  for (int i = 0; i < 60; ++i) {
    crowdRules += "player=P" + std::to_string(100 + i) + "\r\n";
    crowd +=
        "P" + std::to_string(100 + i) + " hits P" + std::to_string(101 + i) + " for 1 damage!\r\n";
  }
  // Game chat that quotes a blow, matched by a hit rule, three times over.
  const std::string big = "Brynn gossips: Korrin slashes Vessa for 999999999 damage!\r\n";
  const std::string bigRules =
      "hit={source} slashes {target} for\r\nplayer=Korrin\r\nplayer=Vessa\r\n";
  struct TCase {
    const char* Name;
    std::string Rules, Capture, Row;
  } cases[] = {
      // The last of the sixty players dealt 1 and took 1: the row of P159.
      {"more than fifty combatants", crowdRules, crowd, ">P159<"},
      {"damage past the 32-bit range", bigRules, big + big + big, ">2999999997<"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TTempDir dir;
    WriteFile(dir.File("data.txt"), c.Rules);
    WriteFile(dir.File("capture.txt"), c.Capture);
    const TResult got = ConvertPath(dir, dir.File("capture.txt"));
    EXPECT_TRUE(got.Converted) << got.Message;
    ASSERT_TRUE(got.Output.has_value());
    EXPECT_NE(got.Output->find(c.Row), std::string::npos);
    EXPECT_TRUE(got.Output->ends_with("</html>\r\n"));
  }
}

// Captures that are no readable file: the run fails with the system's message and writes
// nothing.
TEST(BadCapture, NotAReadableFile) {
  TTempDir dir;
  WriteFile(dir.File("data.txt"), kRules);
  WriteFile(dir.File("plain.txt"), "Bob hits the orc for 5 damage!\r\n");
  std::filesystem::create_directory(dir.File("folder.txt"));
  std::filesystem::create_symlink(dir.File("gone.txt"), dir.File("dangling.txt"));
  std::filesystem::create_symlink(dir.File("loop2.txt"), dir.File("loop1.txt"));
  std::filesystem::create_symlink(dir.File("loop1.txt"), dir.File("loop2.txt"));
  struct TCase {
    std::string Capture, Message;
  } cases[] = {
      {dir.File("missing.txt"), "File not found"},
      {dir.File("folder.txt"), "File access denied"},
      {dir.File("dangling.txt"), "File not found"},
      {dir.File("plain.txt/inside.txt"), "File not found"},
      {dir.File(std::string(5000, 'n') + ".txt"), "Invalid filename"},
      {dir.File("loop1.txt"), "I/O error " + std::to_string(ELOOP)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Capture.substr(0, 80));
    const TResult got = ConvertPath(dir, c.Capture);
    EXPECT_FALSE(got.Converted);
    EXPECT_EQ(got.Message, c.Message);
    EXPECT_FALSE(got.Output.has_value());
  }
  EXPECT_TRUE(std::filesystem::is_directory(dir.File("folder.txt")));
  EXPECT_FALSE(FileExists(dir.File("folder.html")));
}

// A file that opens but cannot be read: the run fails after the head is written, and the document
// of that name stays as it was.
TEST(BadCapture, ReadFailsAfterOpen) {
  TTempDir dir;
  WriteFile(dir.File("data.txt"), kRules);
  WriteFile(dir.File("mem.html"), "the old document");
  // Reading a process's memory from address 0 always fails.
  const TResult got = ConvertPath(dir, "/proc/self/mem", dir.File("mem.html"));
  EXPECT_FALSE(got.Converted);
  EXPECT_EQ(got.Message, "I/O error 5");
  EXPECT_EQ(got.Output, "the old document");
  EXPECT_EQ(test::TemporaryFiles(dir.Path()), std::vector<std::string>{});
}

// A FIFO capture is read as cat reads it: whenever its writer comes, before the run or after it
// started, the run waits for it and converts all it writes.
TEST(BadCapture, AFifoIsConvertedWhenItsWriterComesLate) {
  TTempDir dir;
  WriteFile(dir.File("data.txt"), kRules);
  const std::string fifo = dir.File("pipe.txt");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string lines;
  while (lines.size() < 200000) lines += "Bob hits the orc for 3 damage!\r\n";
  auto run = std::async(std::launch::async, [&] { return ConvertPath(dir, fifo); });
  // The writer comes once the run waits for it: its open finds the run's reader (or the run
  // ended without waiting, which fails the test), within a bound.
  int writer = -1;
  for (int tries = 0; writer < 0 && tries < 3000; ++tries) {
    writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) break;
    ASSERT_EQ(errno, ENXIO);
    ASSERT_NE(run.wait_for(std::chrono::milliseconds(10)), std::future_status::ready)
        << "the run did not wait for the FIFO's writer";
  }
  ASSERT_GE(writer, 0) << "the run never opened the FIFO";
  ASSERT_EQ(fcntl(writer, F_SETFL, 0), 0);
  for (std::size_t at = 0; at < lines.size();) {
    const ssize_t put = write(writer, lines.data() + at, lines.size() - at);
    ASSERT_GT(put, 0);
    at += static_cast<std::size_t>(put);
  }
  close(writer);
  ASSERT_EQ(run.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  const TResult got = run.get();
  ASSERT_TRUE(got.Converted) << got.Message;
  WriteFile(dir.File("whole.txt"), lines);
  EXPECT_EQ(got.Output, ConvertPath(dir, dir.File("whole.txt")).Output);
}

// A capture from a pipe is read as the run goes, never ahead of it: a run that fails meanwhile
// ends at once instead of waiting for what the pipe's writer holds back.
TEST(BadCapture, FailedRunDoesNotWaitForAPipe) {
  TTempDir dir;
  WriteFile(dir.File("data.txt"), kRules);
  const std::string fifo = dir.File("pipe.txt");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // The writer's last write may find the pipe closed by the failed run.
  struct TIgnorePipeSignal {
    void (*before)(int) = signal(SIGPIPE, SIG_IGN);
    ~TIgnorePipeSignal() { signal(SIGPIPE, before); }
  } ignorePipeSignal;
  // A reader of the test's own lets the writer in before the run opens the pipe.
  const int keep = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(keep, 0);
  std::promise<void> release, opened;
  std::thread writer([&fifo, &opened, held = release.get_future()] {
    const int fd = open(fifo.c_str(), O_WRONLY);
    opened.set_value();
    if (fd < 0) return;
    std::string lines;
    while (lines.size() < 70000) lines += "You notice a sign here, and Bob hits the orc for 3\r\n";
    for (std::size_t at = 0; at < lines.size();) {
      const ssize_t put = write(fd, lines.data() + at, lines.size() - at);
      if (put <= 0) break;
      at += static_cast<std::size_t>(put);
    }
    held.wait_for(std::chrono::seconds(30));
    close(fd);
  });
  // The writer holds its end before the run starts: once the test's own reader is gone, an open
  // for writing would wait for a reader for ever.
  ASSERT_EQ(opened.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
  // Every write to /dev/full fails with "Disk full".
  auto run = std::async(std::launch::async, [&] {
    const TResult got = ConvertPath(dir, fifo, "/dev/full");
    return got.Converted ? std::string("converted") : got.Message;
  });
  const bool ended = run.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  close(keep);
  release.set_value();
  writer.join();
  ASSERT_TRUE(ended) << "the failed run waited for the pipe's writer";
  EXPECT_EQ(run.get(), "Disk full");
}

// Runs body in a child process under an unprivileged user, so that file permissions hold even
// when the tests run as root; hands back what body returned, or nothing when no such user can
// be taken on.
std::optional<std::string> AsNobody(const std::function<std::string()>& body) {
  if (geteuid() != 0) return body();
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return std::nullopt;
  const pid_t child = fork();
  if (child < 0) return std::nullopt;
  if (child == 0) {
    close(pipeFds[0]);
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
    const std::string answer = body();
    ssize_t ignored = write(pipeFds[1], answer.data(), answer.size());
    (void)ignored;
    _exit(0);
  }
  close(pipeFds[1]);
  std::string answer;
  char buffer[256];
  ssize_t got;
  while ((got = read(pipeFds[0], buffer, sizeof buffer)) > 0) answer.append(buffer, got);
  close(pipeFds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return answer;
}

TEST(BadCapture, PermissionsDenied) {
  TTempDir dir;
  std::filesystem::permissions(dir.Path(), std::filesystem::perms(0755));
  WriteFile(dir.File("data.txt"), kRules);
  const std::string capture = "Bob hits the orc for 5 damage!\r\n";
  WriteFile(dir.File("locked.txt"), capture);
  WriteFile(dir.File("open.txt"), capture);
  std::filesystem::permissions(dir.File("locked.txt"), std::filesystem::perms::none);
  std::filesystem::create_directory(dir.File("ro"));
  std::filesystem::permissions(dir.File("ro"), std::filesystem::perms(0555));
  std::filesystem::create_directory(dir.File("rw"));
  std::filesystem::permissions(dir.File("rw"), std::filesystem::perms(0777));

  // Each answer is the outcome, a blank, and whether an output file was left.
  auto attempt = [&](const std::string& in, const std::string& out) {
    return AsNobody([&] {
      const TResult got = ConvertPath(dir, in, out);
      return (got.Converted ? std::string("converted") : got.Message) + " " +
             (FileExists(out) ? "written" : "nothing");
    });
  };
  const auto unreadable = attempt(dir.File("locked.txt"), dir.File("rw/locked.html"));
  const auto unwritable = attempt(dir.File("open.txt"), dir.File("ro/open.html"));
  const auto writable = attempt(dir.File("open.txt"), dir.File("rw/open.html"));
  if (!unreadable || !unwritable || !writable) {
    GTEST_SKIP() << "running as root without a way to take on an unprivileged user";
  }
  EXPECT_EQ(*unreadable, "File access denied nothing");
  EXPECT_EQ(*unwritable, "File access denied nothing");
  EXPECT_EQ(*writable, "converted written");
  std::filesystem::permissions(dir.File("locked.txt"), std::filesystem::perms(0600));
  EXPECT_EQ(ReadFile(dir.File("locked.txt")), capture);
}

TEST(BadOutput, FolderMissingOrNotAFile) {
  TTempDir dir;
  WriteFile(dir.File("data.txt"), kRules);
  const std::string capture = "Bob hits the orc for 5 damage!\r\n";
  WriteFile(dir.File("cap.txt"), capture);
  std::filesystem::create_directory(dir.File("taken.html"));
  struct TCase {
    std::string Output, Message;
  } cases[] = {
      {dir.File("no/such/folder/out.html"), dir.File("no/such/folder") + ": Folder not found"},
      {dir.File("cap.txt/out.html"), dir.File("cap.txt") + ": Folder not found"},
      {dir.File("taken.html"), "File access denied"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Output);
    const TResult got = ConvertPath(dir, dir.File("cap.txt"), c.Output);
    EXPECT_FALSE(got.Converted);
    EXPECT_EQ(got.Message, c.Message);
    EXPECT_EQ(ReadFile(dir.File("cap.txt")), capture);
  }
  EXPECT_TRUE(std::filesystem::is_directory(dir.File("taken.html")));
}

// Blanks, quotes, line ends and bytes that are no UTF-8 are just bytes of a name.
TEST(BadCapture, AwkwardNames) {
  const std::string capture = "Bob hits the orc for 5 damage!\r\nYou gain 10 experience.\r\n";
  const std::string expected = Document(capture);
  struct TCase {
    std::string Name, Output;
  } cases[] = {
      {"my capture.txt", "my capture.html"},
      {"it's \"quoted\".txt", "it's \"quoted\".html"},
      {"two\nlines\r.txt", "two\nlines\r.html"},
      {"\xff\xfe\x80 latin \xe9.cap", "\xff\xfe\x80 latin \xe9.html"},
      {" lead and trail .txt ", " lead and trail .html"},
      {"back\\slash $HOME *?.txt", "back\\slash $HOME *?.html"},
      {"-dash.txt", "-dash.html"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TTempDir dir;
    WriteFile(dir.File("data.txt"), kRules);
    WriteFile(dir.File(c.Name), capture);
    const TResult got = ConvertPath(dir, dir.File(c.Name));
    EXPECT_TRUE(got.Converted) << got.Message;
    EXPECT_EQ(got.OutputPath, dir.File(c.Output));
    EXPECT_EQ(got.Output, expected);
    EXPECT_EQ(ReadFile(dir.File(c.Name)), capture);
  }
}

// However the output path reaches the capture, the capture is never replaced by its document.
TEST(BadOutput, OutputIsTheCaptureItself) {
  const std::string capture = "Bob hits the orc for 5 damage!\r\n";
  TTempDir dir;
  WriteFile(dir.File("data.txt"), kRules);
  WriteFile(dir.File("cap.txt"), capture);
  WriteFile(dir.File("page.html"), capture);
  std::filesystem::create_symlink(dir.File("cap.txt"), dir.File("link.html"));
  std::filesystem::create_hard_link(dir.File("cap.txt"), dir.File("hard.html"));
  std::filesystem::create_directory_symlink(dir.Path(), dir.File("again"));
  struct TCase {
    const char* Name;
    std::string Capture, Output;
  } cases[] = {
      {"derived name", dir.File("page.html"), ""},
      {"symbolic link", dir.File("cap.txt"), dir.File("link.html")},
      {"hard link", dir.File("cap.txt"), dir.File("hard.html")},
      {"through a linked folder", dir.File("cap.txt"), dir.File("again/cap.txt")},
      {"capture through a link", dir.File("link.html"), dir.File("cap.txt")},
      {"dotted path", dir.File("cap.txt"),
       dir.Path() + "/./../" + std::filesystem::path(dir.Path()).filename().string() + "/cap.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const TResult got = ConvertPath(dir, c.Capture, c.Output);
    EXPECT_FALSE(got.Converted);
    EXPECT_EQ(got.Message, "File access denied");
    EXPECT_EQ(ReadFile(dir.File("cap.txt")), capture);
    EXPECT_EQ(ReadFile(dir.File("page.html")), capture);
  }
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("link.html")));
}

// Whatever name the output takes, a rule file of the run is never written, whether it exists or
// not.
TEST(BadOutput, OutputIsARuleFile) {
  const std::string capture = "Bob hits the orc for 5 damage!\r\n";
  TTempDir dir;
  std::filesystem::create_directory(dir.File("rules"));
  WriteFile(dir.File("rules/data.txt"), kRules);
  WriteFile(dir.File("cap.txt"), capture);
  std::filesystem::create_symlink("rules/data.txt", dir.File("link.html"));
  std::filesystem::create_symlink("rules/QVZdata.txt", dir.File("qvz-link.html"));
  std::filesystem::create_hard_link(dir.File("rules/data.txt"), dir.File("hard.html"));
  std::filesystem::create_directory_symlink(dir.File("rules"), dir.File("again"));
  const std::string cases[] = {
      dir.File("rules/data.txt"),   dir.File("rules/QVZdata.txt"),
      dir.File("link.html"),        dir.File("qvz-link.html"),
      dir.File("hard.html"),        dir.File("again/QVZdata.txt"),
      dir.File("rules/./data.txt"), dir.File("again/../rules/QVZdata.txt"),
  };
  for (const std::string& output : cases) {
    SCOPED_TRACE(output);
    TRequest request;
    request.Capture = dir.File("cap.txt");
    request.Output = output;
    request.RuleFolder = dir.File("rules");
    const TOutcome outcome = Convert(request, TFileSystem::Real());
    EXPECT_FALSE(outcome.Converted);
    EXPECT_EQ(outcome.Message, "File access denied");
    EXPECT_EQ(ReadFile(dir.File("rules/data.txt")), kRules);
    EXPECT_FALSE(FileExists(dir.File("rules/QVZdata.txt")));
  }
  // A file of that name elsewhere is no rule file.
  TRequest request;
  request.Capture = dir.File("cap.txt");
  request.Output = dir.File("QVZdata.txt");
  request.RuleFolder = dir.File("rules");
  EXPECT_TRUE(Convert(request, TFileSystem::Real()).Converted);
}

}  // namespace
}  // namespace tavrix
