#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>

#include "core/converter.h"
#include "core/failure.h"
#include "testutil.h"

namespace tavrix {
namespace {

using test::Convert;
using test::DefaultOptions;
using test::FileExists;
using test::ReadFile;
using test::TTempDir;
using test::TTestHost;
using test::WriteFile;

const std::string kHead =
    "<html>\r\n<head>\r\n<title>Tavrix2HTML Capture</title>\r\n"
    "<META name=\"description\" content=\"Tavrix HTML /w Ostrevan, Brynt, Quorvath, "
    "Mordquist\">\r\n"
    "<META name=\"keywords\" content=\"mmud, capture, Majormud, Ostrevan, Brynt, Quorvath, "
    "Mordquist\">\r\n"
    "</head>\r\n<body BGCOLOR=\"#000000\">\r\n";
const std::string kEnd = "</body>\r\n</html>\r\n";
const std::string kSilver = "<font size=\"2\" color=\"#C0C0C0\">";

TConversionOptions NoDamage() {
  TConversionOptions options = DefaultOptions();
  options.chkdmg = false;
  return options;
}

TEST(MakeNewFile, DerivesTheOutputName) {
  struct Case {
    const char* capture;
    const char* html;
    const char* forum;
  } cases[] = {
      {"/logs/fight.txt", "/logs/fight.html", "/logs/fight.txt.mfc"},
      {"/logs/FIGHT.TXT", "/logs/FIGHT.html", "/logs/FIGHT.TXT.mfc"},
      {"/logs/a.b.txt", "/logs/a.b.html", "/logs/a.b.txt.mfc"},
      {"/logs/x.abcde", "/logs/x.html", "/logs/x.abcde.mfc"},
      {"/logs/x.abcdef", "/logs/x.abcdef.html", "/logs/x.abcdef.mfc"},
      {"/logs/fight", "/logs/fight.html", "/logs/fight.mfc"},
      {"/logs/log.", "/logs/log.html", "/logs/log..mfc"},
      // A dot in a folder name is no extension: the document stays in the capture's folder.
      {"/logs.x/ab", "/logs.x/ab.html", "/logs.x/ab.mfc"},
      {"a.txt", "a.html", "a.txt.mfc"},
      {"", ".html", ".mfc"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DeriveOutputName(c.capture, false), c.html) << c.capture;
    EXPECT_EQ(DeriveOutputName(c.capture, true), c.forum) << c.capture;
  }
}

TEST(Run, WritesHeadBodyAndEnd) {
  const std::string line = kSilver + "Bob hits the orc for 5 damage!<br>\r\n";
  EXPECT_EQ(Convert("Bob hits the orc for 5 damage!\r\n", NoDamage()), kHead + line + kEnd);

  TConversionOptions mono = NoDamage();
  mono.chkmono = true;
  EXPECT_EQ(Convert("Bob hits the orc for 5 damage!", mono),
            kHead + "<pre>\r\n" + kSilver + "Bob hits the orc for 5 damage!\r\n</pre>\r\n" + kEnd);

  // Forum markup has neither head nor end, and no pre block even with the terminal font.
  TConversionOptions forum = NoDamage();
  forum.Forum = true;
  forum.chkmono = true;
  EXPECT_EQ(Convert("a.\r\nb.", forum),
            "[font size=\"2\" color=\"#C0C0C0\"]a.[br][font size=\"2\" color=\"#C0C0C0\"]b.[br]");

  TConversionOptions size3 = NoDamage();
  size3.chkFontSize = false;
  EXPECT_EQ(Convert("x.", size3), kHead + "<font size=\"3\" color=\"#C0C0C0\">x.<br>\r\n" + kEnd);
}

TEST(Run, EmptyCaptureAndByte26) {
  EXPECT_EQ(Convert("", NoDamage()), kHead + kEnd);
  // The summary still comes after an empty capture.
  const std::string withSummary = Convert("", DefaultOptions());
  EXPECT_EQ(withSummary.rfind(kHead + "<p>\r\n<TABLE", 0), 0u);
  EXPECT_NE(withSummary.find("Grand Total"), std::string::npos);
  EXPECT_EQ(withSummary.substr(withSummary.size() - kEnd.size() - 8), "</TABLE>" + kEnd);

  EXPECT_EQ(Convert("one.\r\ntw.\x1ao\r\nthree", NoDamage()),
            kHead + kSilver + "one.<br>\r\n" + kSilver + "tw.<br>\r\n" + kEnd);
}

TEST(Run, HtmlEscapesGameText) {
  EXPECT_EQ(Convert("<script>alert(1)</script> & co", NoDamage()),
            kHead + kSilver + "&lt;script&gt;alert(1)&lt;/script&gt; &amp; co<br>\r\n" + kEnd);
}

TEST(Run, TwoRunsGiveTheSameDocument) {
  TTempDir dir;
  WriteFile(dir.File("data.txt"),
            "hit={source} hits {target} for\r\nplayer=Bob\r\nmonster=orc\r\n");
  WriteFile(dir.File("cap.txt"), "Bob hits the orc for 5 damage!\r\nYou notice a sign here.\r\n");
  TTestHost host;
  host.Capture = dir.File("cap.txt");
  host.Rules = dir.Path();
  TCaptureConverter converter;
  ASSERT_EQ(converter.RunConversion(DefaultOptions(), host), TRunOutcome::Converted);
  const std::string first = ReadFile(dir.File("cap.html"));
  ASSERT_EQ(converter.RunConversion(DefaultOptions(), host), TRunOutcome::Converted);
  EXPECT_EQ(ReadFile(dir.File("cap.html")), first);
  EXPECT_NE(first.find(">Bob<"), std::string::npos);
  EXPECT_EQ(host.CursorCalls, (std::vector<bool>{true, false, true, false}));
  EXPECT_FALSE(converter.InFile.IsOpen());
  EXPECT_FALSE(converter.OutFile.IsOpen());
  EXPECT_EQ(converter.Rules, nullptr);
}

// Lines read ahead in stretches, their rules found on a second thread, make the document that
// converting line by line makes; stretches of one line and of several, and a line longer than
// any stretch.
TEST(Run, ReadingAheadChangesNothing) {
  TTempDir dir;
  WriteFile(dir.File("data.txt"),
            "hit={source} hits {target} for\r\nmiss={source} misses {target}\r\n"
            "spell={source} casts a bolt at {target} for\r\nplayer=Bob\r\nplayer=Ann\r\n"
            "monster=orc\r\n");
  const std::string kinds[] = {"Bob hits the orc for 5 damage!",
                               "The orc hits Ann for 3 damage!",
                               "Ann misses the orc",
                               "Ann casts a bolt at the orc for 12 damage!",
                               "[HP=40/MA=10]:",
                               "Also here: Bob, Ann, orc.",
                               "You say \"<b> & [b]\"",
                               "   Bob                   (Warrior) [ 20/ 40  50%] - Frontrank",
                               "Obvious exits: north, south"};
  std::string capture;
  std::uint32_t random = 7;
  for (int i = 0; i < 3000; ++i) {
    random = random * 1103515245u + 12345u;
    capture += kinds[(random >> 16) % std::size(kinds)];
    capture += (random >> 8) % 5 == 0 ? "\r" : "\r\n";
    if (i == 1500) capture += std::string(100000, 'x') + "\nstill the same line\r\n";
  }
  capture += "Bob hits the orc for 7 damage!\x1a not read";
  WriteFile(dir.File("cap.txt"), capture);

  for (const bool forum : {false, true}) {
    TConversionOptions options = DefaultOptions();
    options.Forum = forum;
    const std::string output = dir.File(forum ? "cap.txt.mfc" : "cap.html");
    auto convert = [&](bool readAhead, std::size_t bytes) {
      TTestHost host;
      host.Capture = dir.File("cap.txt");
      host.Rules = dir.Path();
      TCaptureConverter converter;
      converter.ReadAhead = readAhead;
      converter.ReadAheadBytes = bytes;
      EXPECT_EQ(converter.RunConversion(options, host), TRunOutcome::Converted);
      return ReadFile(output);
    };
    const std::string lineByLine = convert(false, 0);
    ASSERT_NE(lineByLine.find("Bob"), std::string::npos);
    ASSERT_NE(lineByLine.find("still the same line"), std::string::npos);
    EXPECT_EQ(lineByLine.find("not read"), std::string::npos);
    for (std::size_t ahead :
         {std::size_t{1}, std::size_t{100}, std::size_t{4096}, std::size_t{64} * 1024}) {
      EXPECT_EQ(convert(true, ahead), lineByLine) << "reading " << ahead << " bytes ahead";
    }
  }
}

// Of a capture of long lines, the helper threads read no more than about one line ahead of what
// has been written, whatever room the ring of stretches has.
TEST(Run, ReadsAboutOneLongLineAhead) {
  class TWatchedFiles : public TFileSystem {
   public:
    int Open(const char* path, int flags, mode_t mode) override {
      const int fd = TFileSystem::Open(path, flags, mode);
      if (std::string_view(path).ends_with("cap.txt")) capture_ = fd;
      return fd;
    }
    ssize_t Read(int fd, void* buffer, size_t size) override {
      const ssize_t got = TFileSystem::Read(fd, buffer, size);
      if (fd == capture_ && got > 0) {
        const long long ahead = (read_ += got) - written_;
        if (ahead > MostAhead) MostAhead = ahead;
      }
      return got;
    }
    ssize_t Write(int fd, const void* buffer, size_t size) override {
      const ssize_t put = TFileSystem::Write(fd, buffer, size);
      if (put > 0) written_ += put;
      return put;
    }
    std::atomic<long long> MostAhead = 0;

   private:
    std::atomic<int> capture_ = -1;
    std::atomic<long long> read_ = 0, written_ = 0;
  };
  TTempDir dir;
  WriteFile(dir.File("data.txt"), "hit={source} hits {target} for\r\n");
  constexpr long long kLong = 1 << 20;
  std::string capture;
  for (int i = 0; i < 20; ++i) {
    for (int k = 0; k < 100; ++k) capture += "Bob hits the orc for 5 damage!\r\n";
    capture += std::string(kLong, 'x') + "\r\n";
  }
  WriteFile(dir.File("cap.txt"), capture);
  TWatchedFiles files;
  TTestHost host;
  host.Capture = dir.File("cap.txt");
  host.Rules = dir.Path();
  TCaptureConverter converter(&files);
  converter.ReadAheadBytes = 4096;
  ASSERT_EQ(converter.RunConversion(DefaultOptions(), host), TRunOutcome::Converted);
  EXPECT_GT(ReadFile(dir.File("cap.html")).size(), capture.size());
  // One line, plus what the reading and the writing buffer and the ring's short stretches hold.
  EXPECT_LT(files.MostAhead.load(), kLong + kLong / 2);
}

TEST(Run, CancelAndRefusalWriteNothing) {
  TTempDir dir;
  TTestHost host;
  host.Rules = dir.Path();
  TCaptureConverter converter;
  EXPECT_EQ(converter.RunConversion(DefaultOptions(), host), TRunOutcome::Cancelled);
  host.Capture = "";
  EXPECT_EQ(converter.RunConversion(DefaultOptions(), host), TRunOutcome::Cancelled);
  EXPECT_TRUE(host.Refusals.empty());
  EXPECT_EQ(host.LastFilter, "Text files (*.txt)|*.TXT|Capture files (*.cap)|*.CAP");

  for (const char* name : {"mydata.txt", "data.txt.bak"}) {
    WriteFile(dir.File(name), "x");
    host.Capture = dir.File(name);
    EXPECT_EQ(converter.RunConversion(DefaultOptions(), host), TRunOutcome::Refused);
  }
  EXPECT_EQ(host.Refusals,
            (std::vector<std::string>(2, "Don't convert your data file! That would be bad.")));
  EXPECT_TRUE(host.CursorCalls.empty());
  EXPECT_FALSE(FileExists(dir.File("mydata.html")));
  EXPECT_FALSE(FileExists(dir.File("data.txt.html")));

  // The test is case-sensitive.
  WriteFile(dir.File("Data.txt"), "x");
  host.Capture = dir.File("Data.txt");
  EXPECT_EQ(converter.RunConversion(DefaultOptions(), host), TRunOutcome::Converted);
  EXPECT_TRUE(FileExists(dir.File("Data.html")));
}

void ExpectFailure(TCaptureConverter& converter, TTestHost& host, const char* message) {
  try {
    converter.RunConversion(DefaultOptions(), host);
    ADD_FAILURE() << "the run reported success";
  } catch (const TFailure& failure) {
    EXPECT_STREQ(failure.what(), message);
  }
  EXPECT_EQ(host.CursorCalls, (std::vector<bool>{true, false}));
  EXPECT_FALSE(converter.InFile.IsOpen());
  EXPECT_FALSE(converter.OutFile.IsOpen());
}

TEST(Run, FailuresEndTheRunThroughItsCleanUp) {
  TTempDir dir;
  TCaptureConverter converter;
  {
    TTestHost host;
    host.Rules = dir.Path();
    host.Capture = dir.File("missing.txt");
    ExpectFailure(converter, host, "File not found");
    EXPECT_FALSE(FileExists(dir.File("missing.html")));
  }
  {
    TTestHost host;
    host.Rules = dir.Path();
    WriteFile(dir.File("cap.txt"), "line\r\n");
    host.Capture = dir.File("cap.txt");
    host.Output = dir.File("no-such-folder/out.html");
    ExpectFailure(converter, host, "File not found");
    EXPECT_EQ(ReadFile(dir.File("cap.txt")), "line\r\n");
  }
  {
    // A full disk at the final close is a failure, not a success.
    TTestHost host;
    host.Rules = dir.Path();
    host.Capture = dir.File("cap.txt");
    host.Output = "/dev/full";
    ExpectFailure(converter, host, "Disk full");
  }
}

TEST(Run, NeverWritesOverTheCapture) {
  TTempDir dir;
  const std::string capture = "keep me\r\n";
  WriteFile(dir.File("cap.html"), capture);
  ASSERT_EQ(symlink(dir.File("cap.html").c_str(), dir.File("link.txt").c_str()), 0);
  ASSERT_EQ(link(dir.File("cap.html").c_str(), dir.File("hard.txt").c_str()), 0);
  struct Case {
    std::string capture, output;
  } cases[] = {
      {dir.File("cap.html"), ""},                    // its own derived name
      {dir.File("cap.html"), dir.File("link.txt")},  // through a symbolic link
      {dir.File("cap.html"), dir.File("hard.txt")},  // through a hard link
  };
  for (const Case& c : cases) {
    TCaptureConverter converter;
    TTestHost host;
    host.Rules = dir.Path();
    host.Capture = c.capture;
    host.Output = c.output;
    ExpectFailure(converter, host, "File access denied");
    EXPECT_EQ(ReadFile(dir.File("cap.html")), capture) << c.output;
  }
}

TEST(Run, FileSizeLimitEndsTheRunWithDiskFull) {
  // The document's writes fail part way: what reached the file stays, without the end.
  TTempDir dir;
  std::string capture;
  for (int i = 0; i < 5000; ++i) capture += "a line of the capture that goes on for a while\r\n";
  WriteFile(dir.File("cap.txt"), capture);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {100000, 100000};
    setrlimit(RLIMIT_FSIZE, &limit);
    TCaptureConverter converter;
    TTestHost host;
    host.Rules = dir.Path();
    host.Capture = dir.File("cap.txt");
    try {
      converter.RunConversion(DefaultOptions(), host);
      _exit(10);
    } catch (const TFailure& failure) {
      _exit(std::string(failure.what()) == "Disk full" ? 0 : 11);
    }
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string partial = ReadFile(dir.File("cap.html"));
  EXPECT_LE(partial.size(), 100000u);
  EXPECT_EQ(partial.rfind(kHead, 0), 0u);
  EXPECT_EQ(partial.find("</html>"), std::string::npos);
}

TEST(Dispatch, FirstMatchingRuleDecides) {
  const std::string red = "<font size=\"2\" color=\"#FF0000\">";
  const std::string blue = "<font size=\"2\" color=\"#0000FF\">";
  struct Case {
    std::string rules, line, expected;
  } cases[] = {
      // An earlier rule hides a later one.
      {"spell=casts\r\nhit=casts\r\n", "Al casts", blue + "Al casts<br>"},
      // A rule without "=" has the empty class: the default form.
      {"zap\r\n", "zap zap", kSilver + "zap zap<br>"},
      // A rule may name the unmatched class: its lines get the built-in recognition.
      {"\?\?\?=Obvious\r\n", "Obvious exits: north",
       "<font size=\"2\" color=\"#008000\">Obvious "
       "exits: north<br>"},
      {"hit=hits\r\n", "Bob hits", red + "Bob hits<br>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Convert(c.line, NoDamage(), c.rules), kHead + c.expected + "\r\n" + kEnd) << c.rules;
  }
}

TEST(Dispatch, DamageGoesToClassesHoldingHitOrMiss) {
  const std::string rules = "player=Bob\r\nmonster=orc\r\n";
  struct Case {
    std::string rule;
    bool counted;
  } cases[] = {
      {"hit={source} hits {target} for", true},
      {"white={source} hits {target} for", true},  // counted as seen, no row of its own
      {"HIT={source} hits {target} for", false},
      {"{source} hits {target} for", false},
  };
  for (const Case& c : cases) {
    TTempDir dir;
    WriteFile(dir.File("data.txt"), c.rule + "\r\n" + rules);
    WriteFile(dir.File("cap.txt"), "Bob hits the orc for 5 damage!\r\n");
    TTestHost host;
    host.Capture = dir.File("cap.txt");
    host.Rules = dir.Path();
    TCaptureConverter converter;
    converter.RunConversion(DefaultOptions(), host);
    EXPECT_EQ(converter.LastSource, c.counted ? "Bob" : "") << c.rule;
  }
}

// The dispatch remembers the slots of roster names; a cleared table must give them new ones.
TEST(Dispatch, RosterNamesGetNewSlotsAfterTheTableIsCleared) {
  test::TColorizer colorizer(DefaultOptions());
  TCaptureConverter& c = colorizer.Converter;
  using Lines = std::vector<std::string>;
  c.Rules = std::make_unique<Lines>(Lines{"hit={source} hits {target} for"});
  c.Roster = std::make_unique<Lines>(Lines{"player=Bob", "monster=orc"});
  c.IndexRules();
  auto dispatch = [&c](const std::string& line) {
    c.CurLine = line;
    c.FindRule(c.CurLine);
  };
  dispatch("Bob hits the orc for 5 damage!");
  EXPECT_EQ(c.Combatants[1].Name, "Bob");
  EXPECT_EQ(c.Combatants[2].Name, "orc");
  c.Combatants.Clear();
  dispatch("The orc hits Bob for 3 damage!");
  EXPECT_EQ(c.Combatants[1].Name, "orc");
  EXPECT_EQ(c.Combatants[1].HitDamage, 3);
  EXPECT_EQ(c.Combatants[2].Name, "Bob");
  EXPECT_EQ(c.Combatants[2].DamageTaken, 3);
}

}  // namespace
}  // namespace tavrix
