#include "run/run.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <future>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

#include "testutil.h"

namespace tavrix {
namespace {

using test::Convert;
using test::FileExists;
using test::OpenDescriptors;
using test::ReadFile;
using test::RequestIn;
using test::TTempDir;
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

TOptions NoDamage() {
  TOptions options = test::Html();
  options.CountDamage = false;
  return options;
}

TEST(DocumentName, BesideTheCapture) {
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
    EXPECT_EQ(DocumentName(c.capture, TForm::Html), c.html) << c.capture;
    EXPECT_EQ(DocumentName(c.capture, TForm::Forum), c.forum) << c.capture;
    // The forms for posts take the HTML name with their own ending for "html".
    const std::string stem(c.html, std::string_view(c.html).size() - 4);
    EXPECT_EQ(DocumentName(c.capture, TForm::BBCode), stem + "bbcode.txt") << c.capture;
    EXPECT_EQ(DocumentName(c.capture, TForm::Discord), stem + "discord.txt") << c.capture;
  }
}

// Whoever starts a run refuses what is likely a rule file, by this test and with this message.
TEST(Refuses, PathsHoldingDataTxt) {
  EXPECT_TRUE(Refuses("/logs/mydata.txt"));
  EXPECT_TRUE(Refuses("/logs/data.txt.bak"));
  EXPECT_TRUE(Refuses("data.txt"));
  EXPECT_TRUE(Refuses("/data.txt/fight.log"));
  // The test is case-sensitive.
  EXPECT_FALSE(Refuses("/logs/Data.txt"));
  EXPECT_FALSE(Refuses("/logs/DATA.TXT"));
  EXPECT_FALSE(Refuses("/logs/data.tx"));
  EXPECT_FALSE(Refuses("/logs/fight.txt"));
  EXPECT_STREQ(kRefusal, "Don't convert your data file! That would be bad.");
}

TEST(Run, WritesHeadBodyAndEnd) {
  const std::string line = kSilver + "Bob hits the orc for 5 damage!<br>\r\n";
  EXPECT_EQ(Convert("Bob hits the orc for 5 damage!\r\n", NoDamage()), kHead + line + kEnd);

  TOptions mono = NoDamage();
  mono.TerminalFont = true;
  EXPECT_EQ(Convert("Bob hits the orc for 5 damage!", mono),
            kHead + "<pre>\r\n" + kSilver + "Bob hits the orc for 5 damage!\r\n</pre>\r\n" + kEnd);

  // Forum markup has neither head nor end, and no pre block even with the terminal font.
  TOptions forum = NoDamage();
  forum.Form = TForm::Forum;
  forum.TerminalFont = true;
  EXPECT_EQ(Convert("a.\r\nb.", forum),
            "[font size=\"2\" color=\"#C0C0C0\"]a.[br][font size=\"2\" color=\"#C0C0C0\"]b.[br]");

  TOptions size3 = NoDamage();
  size3.FontSize = 3;
  EXPECT_EQ(Convert("x.", size3), kHead + "<font size=\"3\" color=\"#C0C0C0\">x.<br>\r\n" + kEnd);
}

TEST(Run, EmptyCaptureAndByte26) {
  EXPECT_EQ(Convert("", NoDamage()), kHead + kEnd);
  // The summary still comes after an empty capture.
  const std::string withSummary = Convert("", test::Html());
  EXPECT_EQ(withSummary.rfind(kHead + "<p>\r\n<TABLE", 0), 0u);
  EXPECT_NE(withSummary.find("Grand Total"), std::string::npos);
  EXPECT_EQ(withSummary.substr(withSummary.size() - kEnd.size() - 8), "</TABLE>" + kEnd);

  EXPECT_EQ(Convert("one.\r\ntw.\x1ao\r\nthree", NoDamage()),
            kHead + kSilver + "one.<br>\r\n" + kSilver + "tw.<br>\r\n" + kEnd);
}

// A capture that ends while a party table or the statistics grid is open: the table is closed
// after the last line, as a line of its own, before the damage summary or the document's end.
TEST(Run, ATableOpenAtTheEndIsClosed) {
  for (const std::string line : {"Name: Bob  Lives/CP: 9/0", "Bob (Warrior)  85%  M - Backrank"}) {
    SCOPED_TRACE(line);
    const std::string html = Convert(line + "\r\n", NoDamage());
    EXPECT_TRUE(html.ends_with("<tr>\r\n</table>\r\n" + kEnd)) << html;
    const std::string summed = Convert(line + "\r\n", test::Html());
    EXPECT_NE(summed.find("<tr>\r\n</table>\r\n<p>\r\n"), std::string::npos) << summed;
    // In forum markup without a line end, as every line is written there.
    TOptions forum = test::Forum();
    forum.CountDamage = false;
    EXPECT_TRUE(Convert(line + "\r\n", forum).ends_with("[tr][/table]"));
  }
  // Closed once, by the line after it, and not again at the end.
  const std::string closed =
      Convert("Name: Bob  Lives/CP: 9/0\r\nObvious exits: north\r\n", NoDamage());
  EXPECT_EQ(closed.find("</table>"), closed.rfind("</table>"));
  EXPECT_TRUE(closed.ends_with("north<br>\r\n" + kEnd));
}

TEST(Run, HtmlEscapesGameText) {
  EXPECT_EQ(Convert("<script>alert(1)</script> & co", NoDamage()),
            kHead + kSilver + "&lt;script&gt;alert(1)&lt;/script&gt; &amp; co<br>\r\n" + kEnd);
}

TEST(Run, TwoRunsGiveTheSameDocument) {
  TTempDir dir;
  WriteFile(dir.File("data.txt"),
            "hit={source} hits {target} for\r\nplayer=Bob\r\nmonster=orc\r\n");
  WriteFile(dir.File("capture.txt"),
            "Bob hits the orc for 5 damage!\r\nYou notice a sign here.\r\n");
  const TRequest request = RequestIn(dir, test::Html());
  const std::set<std::string> fdsBefore = OpenDescriptors();
  const TOutcome first = tavrix::Convert(request, TFileSystem::Real());
  ASSERT_TRUE(first.Converted) << first.Message;
  const std::string document = ReadFile(dir.File("capture.html"));
  const TOutcome second = tavrix::Convert(request, TFileSystem::Real());
  ASSERT_TRUE(second.Converted) << second.Message;
  EXPECT_EQ(ReadFile(dir.File("capture.html")), document);
  EXPECT_NE(document.find(">Bob<"), std::string::npos);
  EXPECT_EQ(OpenDescriptors(), fdsBefore);
}

// Lines read ahead in stretches, their rules found and their output rendered on helper threads,
// make the document (and the explanation) that converting line by line makes, in every form;
// stretches of one line and of several, and a line longer than any stretch. The lines carry
// colours, listings and tables from one to the next across the stretches' ends.
TEST(Run, ReadingAheadChangesNothing) {
  TTempDir dir;
  WriteFile(dir.File("data.txt"),
            "hit={source} hits {target} for\r\nmiss={source} misses {target}\r\n"
            "spell={source} casts a bolt at {target} for\r\nyellow=The sky\r\n"
            "spell_hit=Fire sears {target} for\r\nspell_hit={source} hurls ice at {target} for\r\n"
            "movement=walks into\r\nplayer=Bob\r\nplayer=Ann\r\nmonster=orc\r\n");
  const std::string kinds[] = {
      "Bob hits the orc for 5 damage!", "The orc hits Ann for 3 damage!", "Ann misses the orc",
      "Ann misses the orc, it glances off", "Ann casts a bolt at the orc for 12 damage!",
      // Spells counted for the last attacker, whom the explanation names.
      "Fire sears the orc for 8 damage!", "The shaman hurls ice at Ann for 4 damage!",
      "[HP=40/MA=10]:", "Also here: Bob, Ann, orc.", "You say \"<b> & [b]\"",
      "   Bob                   (Warrior) [ 20/ 40  50%] - Frontrank",
      "   Ann                   (Priest)  [ 20/ 40  50%] - Backrank", "Obvious exits: north, south",
      "You are carrying a rusty dagger, a torch,\r\na coil of rope\r\nYou have no keys.",
      "You notice a sign here.\r\nand a chest", "The sky darkens.", "*Combat Engaged*",
      "*Combat Off*", "You gain 20 experience.", "Bob walks into the room.", "Short heading",
      "Name: Bob Ironhand                 Lives/CP:      9/0\r\n"
      "Race: Human       Exp: 12345       Perception:     50\r\n"
      "Class: Warrior    Level: 5         Stealth:        20\r\n"
      "Hits:    50/50    Armour Class:  10/0    Thievery:  10\r\n"
      "Mana:     5/5     Spellcasting: 40       Traps:     30\r\n"
      "                                         Picklocks: 25\r\n"
      "Strength: 50      Agility: 40      Tracking:       10\r\n"
      "Intellect: 40     Health: 50       Martial Arts:   20\r\n"
      "Willpower: 40     Charm: 40        MagicRes:       30"};
  std::string capture;
  std::uint32_t random = 7;
  for (int i = 0; i < 3000; ++i) {
    random = random * 1103515245u + 12345u;
    capture += kinds[(random >> 16) % std::size(kinds)];
    capture += (random >> 8) % 5 == 0 ? "\r" : "\r\n";
    if (i == 1500) capture += std::string(100000, 'x') + "\nstill the same line\r\n";
  }
  capture += "Bob hits the orc for 7 damage!\x1a not read";
  WriteFile(dir.File("capture.txt"), capture);

  // Posts of a small size too, so that lines fill them, pass to new ones and are cut; and the
  // explanation, as each form classifies.
  struct TCase {
    TForm Form;
    bool TerminalFont = false;
    std::size_t MaxChars = 0;
    bool Explain = false;
  };
  for (const TCase& c :
       {TCase{TForm::Html}, TCase{TForm::Forum}, TCase{TForm::Html, true}, TCase{TForm::Page},
        TCase{TForm::Page, true}, TCase{TForm::BBCode}, TCase{TForm::BBCode, false, 150},
        TCase{TForm::Discord}, TCase{TForm::Discord, false, 120},
        TCase{TForm::Html, false, 0, true}, TCase{TForm::Page, false, 0, true},
        TCase{TForm::Discord, true, 0, true}}) {
    const TForm form = c.Form;
    const bool terminalFont = c.TerminalFont;
    TOptions options = test::Html();
    options.Form = form;
    options.TerminalFont = terminalFont;
    options.MaxChars = c.MaxChars;
    options.Explain = c.Explain;
    TRequest request = RequestIn(dir, options);
    // The session report too, which the page shows and the classic document may have beside it.
    if (!terminalFont && !c.Explain && (form == TForm::Html || form == TForm::Page)) {
      request.Report = TReportForm::Json;
      request.ReportPath = dir.File("capture.report.json");
    }
    auto convert = [&](bool readAhead, std::size_t bytes) {
      request.ReadAhead = readAhead;
      request.WriteBehind = readAhead;
      request.ReadAheadBytes = bytes;
      const TOutcome outcome = tavrix::Convert(request, TFileSystem::Real());
      EXPECT_TRUE(outcome.Converted) << outcome.Message;
      std::string document = ReadFile(request.Output);
      if (outcome.UnlistedCasters) document += "\n" + UnlistedCastersText(*outcome.UnlistedCasters);
      return request.ReportPath.empty() ? document : document + "\n" + ReadFile(request.ReportPath);
    };
    const std::string lineByLine = convert(false, 0);
    ASSERT_NE(lineByLine.find("Bob"), std::string::npos);
    ASSERT_NE(lineByLine.find(c.Explain ? "\t(last: " : "for the last attacker"),
              std::string::npos);
    ASSERT_NE(lineByLine.find("still the same line"), std::string::npos);
    EXPECT_EQ(lineByLine.find("not read"), std::string::npos);
    for (std::size_t ahead :
         {std::size_t{1}, std::size_t{100}, std::size_t{4096}, std::size_t{64} * 1024}) {
      EXPECT_EQ(convert(true, ahead), lineByLine) << "reading " << ahead << " bytes ahead";
    }
  }
}

// A spell whose line names no listed caster counts for the last attacker a combat line named: the
// explanation names that one, also of lines an excerpt starts with, and the run tells of the
// spells whose line names a caster the roster does not list.
TEST(Run, SpellsOfNoListedCasterNameTheLastAttacker) {
  TTempDir dir;
  WriteFile(dir.File("data.txt"),
            "hit={source} hits {target} for\r\nmiss={source} misses {target}\r\n"
            "spell_hit=Fire sears {target} for\r\nspell_hit={source} hurls ice at {target} for\r\n"
            "special_hit_red={source} breathes on {target} for\r\n"
            "player=Bob\r\nplayer=Ann\r\nmonster=orc\r\n");
  WriteFile(dir.File("capture.txt"),
            "Fire sears the orc for 3 damage!\r\n"             // nobody named yet
            "Bob hits the orc for 5 damage!\r\n"               // 2
            "Fire sears the orc for 9 damage!\r\n"             // no caster in the pattern
            "The mire hag hurls ice at Bob for 4 damage!\r\n"  // 4: an unlisted caster
            "Ann misses the orc\r\n"                           // a miss names Ann
            "The \x1b"
            "drake breathes on Ann for 6 damage!\r\n"       // 6
            "The orc hurls ice at Bob for 2 damage!\r\n");  // a listed caster
  TOptions options = test::Html();
  options.Explain = true;
  TRequest request = RequestIn(dir, options);
  request.Output = dir.File("capture.tsv");
  // The attacker column of each line (after the header), as the explanation gives it.
  auto attackers = [&] {
    const TOutcome outcome = tavrix::Convert(request, TFileSystem::Real());
    EXPECT_TRUE(outcome.Converted) << outcome.Message;
    std::vector<std::string> column;
    std::istringstream lines(ReadFile(request.Output));
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line)) {
      const std::size_t from = line.find('\t', line.find('\t') + 1) + 1;
      column.push_back(line.substr(from, line.find('\t', from) - from));
    }
    return std::pair{column, outcome.UnlistedCasters};
  };
  const auto [whole, casters] = attackers();
  EXPECT_EQ(whole, (std::vector<std::string>{"", "Bob", "(last: Bob)", "(last: Bob)", "Ann",
                                             "(last: Ann)", "orc"}));
  ASSERT_TRUE(casters.has_value());
  EXPECT_EQ(casters->Spells, 1u);
  EXPECT_EQ(casters->Specials, 1u);
  EXPECT_EQ(casters->FirstLine, 4u);
  EXPECT_EQ(casters->Caster, "mire hag");

  // Lines an excerpt leaves out name their attackers all the same; only its lines are told of.
  request.Excerpt.Kind = TExcerpt::TKind::Lines;
  request.Excerpt.FirstLine = 3;
  request.Excerpt.LastLine = 3;
  const auto [excerpt, none] = attackers();
  EXPECT_EQ(excerpt, std::vector<std::string>{"(last: Bob)"});
  EXPECT_FALSE(none.has_value());
  request.Excerpt.FirstLine = request.Excerpt.LastLine = 6;
  const auto [drake, told] = attackers();
  EXPECT_EQ(drake, std::vector<std::string>{"(last: Ann)"});
  ASSERT_TRUE(told.has_value());
  EXPECT_EQ(UnlistedCastersText(*told),
            "1 special attack counted for the last attacker, its caster not on the roster (line "
            "6: \"\\033drake\"); list it as monster= or player=");
}

TEST(Run, UnlistedCastersText) {
  struct TCase {
    std::uint64_t Spells, Specials;
    const char* Caster;
    const char* Text;
  } cases[] = {
      {12, 0, "small grey mire hag",
       "12 spells counted for the last attacker, their caster not on the roster (line 9: \"small "
       "grey mire hag\"); list it as monster= or player="},
      {1, 0, "orc",
       "1 spell counted for the last attacker, its caster not on the roster (line 9: "
       "\"orc\"); list it as monster= or player="},
      {0, 3, "orc",
       "3 special attacks counted for the last attacker, their caster not on the "
       "roster (line 9: \"orc\"); list it as monster= or player="},
      {1, 1, "You",
       "2 spells and special attacks counted for the last attacker, their caster not "
       "on the roster (line 9: \"You\"); list it as player=You"},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(UnlistedCastersText({c.Spells, c.Specials, 9, c.Caster}), c.Text);
  }
}

// Where a document first differs from the expected one, from the start of that line.
std::string FirstDifference(const std::string& got, const std::string& expected) {
  const std::size_t at =
      std::mismatch(got.begin(), got.end(), expected.begin(), expected.end()).first - got.begin();
  const std::size_t from = expected.rfind('\n', at) + 1;  // 0 when none
  return "they differ from byte " + std::to_string(at) + ": \"" + got.substr(from, 200) +
         "\" where \"" + expected.substr(from, 200) + "\" was expected";
}

// While the document is slow to take what is written, the helpers read ahead until every slot of
// the ring holds a stretch, and must then wait for the one being written to be given back rather
// than read into it.
TEST(Run, FullRingOfStretchesChangesNothing) {
  class TSlowDocument : public TFileSystem {
   public:
    ssize_t Write(int fd, const void* buffer, size_t size) override {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      ++Writes;
      return TFileSystem::Write(fd, buffer, size);
    }
    std::atomic<int> Writes = 0;
  };
  TTempDir dir;
  WriteFile(dir.File("data.txt"),
            "hit={source} hits {target} for\r\nmiss={source} misses {target}\r\n"
            "player=Bob\r\nmonster=orc\r\n");
  const std::string kinds[] = {"Bob hits the orc for 5 damage!", "The orc misses Bob",
                               "You notice a sign here.", "Obvious exits: north, south"};
  // Lines of 64 bytes, each numbered so that a line out of place or twice shows, in stretches of
  // four lines of exactly the stretch's size: once the ring is full, only its count of slots, not
  // the bytes read ahead, holds the helpers back.
  constexpr std::size_t kLine = 64, kStretch = 4 * kLine;
  std::string capture;
  for (int i = 0; i < 16000; ++i) {
    char number[16];
    std::snprintf(number, sizeof number, " #%06d", i);
    std::string line = kinds[i % std::size(kinds)];
    line.resize(kLine - std::strlen(number), '.');
    capture += line + number + "\r\n";
  }
  WriteFile(dir.File("capture.txt"), capture);

  TRequest request = RequestIn(dir, test::Html());
  request.ReadAheadBytes = kStretch;
  request.ReadAhead = false;
  const TOutcome single = tavrix::Convert(request, TFileSystem::Real());
  ASSERT_TRUE(single.Converted) << single.Message;
  const std::string oneThread = ReadFile(request.Output);
  ASSERT_NE(oneThread.find("#015999"), std::string::npos);

  // The run with the helpers is watched from here: one that never ends fails the test instead of
  // holding up the others, and keeps the file system and the request it shares with its thread.
  struct TAheadRun {
    TSlowDocument Files;
    TRequest Request;
  };
  auto run = std::make_shared<TAheadRun>();
  run->Request = request;
  run->Request.ReadAhead = true;
  std::promise<TOutcome> ended;
  std::future<TOutcome> outcome = ended.get_future();
  std::thread([run, ended = std::move(ended)]() mutable {
    ended.set_value(tavrix::Convert(run->Request, run->Files));
  }).detach();
  ASSERT_EQ(outcome.wait_for(std::chrono::seconds(30)), std::future_status::ready)
      << "the run never ended";
  const TOutcome ahead = outcome.get();
  ASSERT_TRUE(ahead.Converted) << ahead.Message;
  // Each write held the run's thread back while the helpers went on.
  EXPECT_GT(run->Files.Writes.load(), 10);
  const std::string document = ReadFile(request.Output);
  EXPECT_TRUE(document == oneThread) << FirstDifference(document, oneThread);
}

// Of a capture of long lines, the helper threads read no more than about one line ahead of what
// has been written, whatever room the ring of stretches has.
TEST(Run, ReadsAboutOneLongLineAhead) {
  class TWatchedFiles : public TFileSystem {
   public:
    int Open(const char* path, int flags, mode_t mode) override {
      const int fd = TFileSystem::Open(path, flags, mode);
      if (std::string_view(path).ends_with("capture.txt")) capture_ = fd;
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
  WriteFile(dir.File("capture.txt"), capture);
  TWatchedFiles files;
  TRequest request = RequestIn(dir, test::Html());
  request.ReadAheadBytes = 4096;
  const TOutcome outcome = tavrix::Convert(request, files);
  ASSERT_TRUE(outcome.Converted) << outcome.Message;
  EXPECT_GT(ReadFile(dir.File("capture.html")).size(), capture.size());
  // One line, plus what the reading and the writing buffer and the ring's short stretches hold.
  EXPECT_LT(files.MostAhead.load(), kLong + kLong / 2);
}

// The run ends with the failure's message and leaves no file open.
void ExpectFailure(const TRequest& request, const std::string& message) {
  const std::set<std::string> fdsBefore = OpenDescriptors();
  const TOutcome outcome = tavrix::Convert(request, TFileSystem::Real());
  EXPECT_FALSE(outcome.Converted) << "the run reported success";
  EXPECT_EQ(outcome.Message, message);
  EXPECT_EQ(OpenDescriptors(), fdsBefore);
}

TEST(Run, FailuresEndTheRunThroughItsCleanUp) {
  TTempDir dir;
  {
    TRequest request = RequestIn(dir, test::Html());
    request.Capture = dir.File("missing.txt");
    request.Output = dir.File("missing.html");
    ExpectFailure(request, "File not found");
    EXPECT_FALSE(FileExists(dir.File("missing.html")));
  }
  WriteFile(dir.File("capture.txt"), "line\r\n");
  {
    TRequest request = RequestIn(dir, test::Html());
    request.Output = dir.File("no-such-folder/out.html");
    ExpectFailure(request, dir.File("no-such-folder") + ": Folder not found");
    EXPECT_EQ(ReadFile(dir.File("capture.txt")), "line\r\n");
  }
  {
    // A full disk at the final close is a failure, not a success.
    TRequest request = RequestIn(dir, test::Html());
    request.Output = "/dev/full";
    ExpectFailure(request, "Disk full");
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
      {dir.File("cap.html"), DocumentName(dir.File("cap.html"), TForm::Html)},  // its own name
      {dir.File("cap.html"), dir.File("link.txt")},  // through a symbolic link
      {dir.File("cap.html"), dir.File("hard.txt")},  // through a hard link
  };
  for (const Case& c : cases) {
    TRequest request = RequestIn(dir, test::Html());
    request.Capture = c.capture;
    request.Output = c.output;
    ExpectFailure(request, "File access denied");
    EXPECT_EQ(ReadFile(dir.File("cap.html")), capture) << c.output;
  }
}

// A run given up before it starts, or between two stretches of lines, ends as cancelled, and the
// document of that name stays as it was.
TEST(Run, CancelledRunLeavesTheOldDocument) {
  // Gives the run up at its first write, which a stretch of lines makes.
  class TCancelAtFirstWrite : public TFileSystem {
   public:
    TProgress Progress;
    std::atomic<int> Writes = 0;
    ssize_t Write(int fd, const void* buffer, size_t size) override {
      ++Writes;
      Progress.Cancel = true;
      return TFileSystem::Write(fd, buffer, size);
    }
  };
  TTempDir dir;
  std::string capture;
  for (int i = 0; i < 50000; ++i) capture += "Bob hits the orc for 5 damage!\r\n";
  WriteFile(dir.File("capture.txt"), capture);
  for (const bool early : {true, false}) {
    for (const bool readAhead : {false, true}) {
      SCOPED_TRACE(std::string(early ? "before the run" : "during the run") +
                   (readAhead ? ", reading ahead" : ""));
      WriteFile(dir.File("capture.html"), "the old document");
      TCancelAtFirstWrite files;
      files.Progress.Cancel = early;
      TRequest request = RequestIn(dir, test::Html());
      request.ReadAhead = readAhead;
      request.ReadAheadBytes = 4096;
      request.Progress = &files.Progress;
      const TOutcome outcome = tavrix::Convert(request, files);
      EXPECT_FALSE(outcome.Converted);
      EXPECT_TRUE(outcome.Cancelled);
      EXPECT_EQ(outcome.Message, "Cancelled");
      EXPECT_EQ(ReadFile(dir.File("capture.html")), "the old document");
      EXPECT_EQ(test::TemporaryFiles(dir.Path()), std::vector<std::string>{});
      // Ended at the stretch after the one that filled the buffer: long before the end.
      EXPECT_LE(files.Writes.load(), early ? 0 : 1);
    }
  }
}

TEST(Run, FileSizeLimitEndsTheRun) {
  // The document's writes fail part way: the run ends with "File too large", and the document of
  // that name stays as it was.
  TTempDir dir;
  std::string capture;
  for (int i = 0; i < 5000; ++i) capture += "a line of the capture that goes on for a while\r\n";
  WriteFile(dir.File("capture.txt"), capture);
  WriteFile(dir.File("capture.html"), "the old document");
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {100000, 100000};
    setrlimit(RLIMIT_FSIZE, &limit);
    const TOutcome outcome = tavrix::Convert(RequestIn(dir, test::Html()), TFileSystem::Real());
    if (outcome.Converted) _exit(10);
    _exit(outcome.Message == "File too large" ? 0 : 11);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadFile(dir.File("capture.html")), "the old document");
  EXPECT_EQ(test::TemporaryFiles(dir.Path()), std::vector<std::string>{});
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

// A line goes to the accounting only when its rule's class holds "hit" or "miss"; one that does
// names the last actor even when its class counts no damage, and a spell that names no caster is
// that actor's.
TEST(Dispatch, DamageGoesToClassesHoldingHitOrMiss) {
  const std::string rules =
      "spell_hit=A bolt strikes {target} for\r\nplayer=Bob\r\nmonster=orc\r\n";
  const std::string capture =
      "Bob hits the orc for 5 damage!\r\nA bolt strikes the orc for 12 damage!\r\n";
  struct Case {
    std::string rule;
    bool counted;
    const char* total;  // of the summary
  } cases[] = {
      {"hit={source} hits {target} for", true, "17"},
      {"white={source} hits {target} for", true, "12"},  // counted as seen, no damage of its own
      {"HIT={source} hits {target} for", false, "0"},
      {"{source} hits {target} for", false, "0"},
  };
  for (const Case& c : cases) {
    const std::string document = Convert(capture, test::Html(), c.rule + "\r\n" + rules);
    EXPECT_EQ(document.find("\">Bob</FONT>") != std::string::npos, c.counted) << c.rule;
    EXPECT_NE(document.find(std::string("<B><center>") + c.total + "</B>"), std::string::npos)
        << c.rule;
  }
}

}  // namespace
}  // namespace tavrix
