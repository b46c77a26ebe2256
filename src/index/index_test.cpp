// The index in a folder of memory: what a run converts, what a later run converts again, and the
// files it leaves alone.
#include "index/index.h"

#include <gtest/gtest.h>

#include <string>

#include "index/manifest.h"
#include "text/failure.h"
#include "text/memoryfs.h"

namespace tavrix {
namespace {

using TWhat = TIndexedCapture::TWhat;

// Capture's lines are written to fit these templates: "Korrin slashes cave rat for 12 damage!"
// fits hit, and "The cave rat collapses" fits death. A change to either text must be carried into
// the other, or the counts that FirstRunConvertsEveryCapture expects no longer hold.
const std::string kRules =
    "player=Korrin\r\nmonster=cave rat\r\nhit={source} slashes {target} for {n} damage!\r\n"
    "death={source} collapses\r\nyellow=You gain\r\ncombat=*Combat\r\n";

// One fight with one collapse, one gain of 40 experience and one prompt at 7 HP. Only the damage
// and the spoken word vary, so "zanzibar" with 12 and "zanzibaR" with 21 give captures of the same
// size.
std::string Capture(const std::string& word, int damage) {
  return "Realm AT 22:05 18-JUN-25\r\n*Combat Engaged*\r\nKorrin slashes cave rat for " +
         std::to_string(damage) +
         " damage!\r\nThe cave rat collapses\r\nYou gain 40 experience.\r\n" +
         "*Combat Off*\r\n[HP=7]:\r\nKorrin says \"" + word + "\"\r\n";
}

// Each test gets its own fixture and so its own file system, while the Build calls within one test
// share it: a second Build is a later run over the folder the first one left.
class Index : public ::testing::Test {
 protected:
  Index() {
    fs_.Folders.insert("/logs");
    fs_.Folders.insert("/logs/b");
    fs_.Folders.insert("/rules");
    Put("/rules/data.txt", kRules);
    Put("/logs/night.txt", Capture("zanzibar", 12));
    Put("/logs/b/night.txt", Capture("quux", 30));
  }
  void Put(const std::string& path, const std::string& bytes, std::int64_t modified = 1) {
    fs_.Put(path, bytes.size()) = bytes;
    fs_.Files[path].Modified = modified;
  }
  TIndexOutcome Build(std::vector<std::string> captures = {"/logs/night.txt", "/logs/b/night.txt"},
                      bool names = false) {
    TIndexRequest request;
    // The slash at the end must not show up doubled in the outcome: Index is expected as
    // /logs/index/index.html.
    request.Folder = "/logs/index/";
    request.Captures = std::move(captures);
    request.Run.RuleFolder = "/rules";
    request.Run.Redact.Names = names;
    return BuildIndex(request, fs_);
  }
  static std::vector<TWhat> Whats(const TIndexOutcome& outcome) {
    std::vector<TWhat> whats;
    for (const TIndexedCapture& c : outcome.Captures) whats.push_back(c.What);
    return whats;
  }
  // Read again from the folder at each call, so it shows the state after the latest Build. A
  // manifest that cannot be parsed is recorded as a test failure and an empty one returned.
  TManifest Manifest() {
    const std::optional<TManifest> manifest =
        ReadManifest(fs_.Files.at("/logs/index/index-manifest.txt").Bytes);
    EXPECT_TRUE(manifest);
    return manifest.value_or(TManifest{});
  }
  // The page's name is taken from the manifest, not worked out from the capture's, since night.txt
  // in two folders has two pages.
  std::string PageOf(const std::string& capture) {
    for (const TSessionRecord& s : Manifest().Sessions) {
      if (s.Capture == capture) return "/logs/index/sessions/" + s.Name + ".html";
    }
    ADD_FAILURE() << capture << " not in the manifest";
    return "";
  }
  // The reference points into the file system's own bytes, so it must be used before a later Build
  // or Put changes the file.
  const std::string& Text(const std::string& path) { return fs_.Files.at(path).Bytes; }

  TMemoryFileSystem fs_;
};

TEST_F(Index, FirstRunConvertsEveryCapture) {
  const TIndexOutcome outcome = Build();
  EXPECT_EQ(outcome.Index, "/logs/index/index.html");
  EXPECT_EQ(Whats(outcome), (std::vector<TWhat>{TWhat::Converted, TWhat::Converted}));
  const std::string a = PageOf("/logs/night.txt"), b = PageOf("/logs/b/night.txt");
  EXPECT_NE(a, b);  // one name in two folders: two pages
  EXPECT_TRUE(fs_.Files.count(a) && fs_.Files.count(b));
  // The 5 is the length of ".html"; the report shares the rest of the page's name.
  EXPECT_TRUE(fs_.Files.count(a.substr(0, a.size() - 5) + ".report.json"));
  const TManifest manifest = Manifest();
  ASSERT_EQ(manifest.Sessions.size(), 2u);
  const TSessionRecord& s = manifest.Sessions[0];
  // The banner's "22:05 18-JUN-25" with the year put first. Both captures hold the same banner,
  // gain and prompt, so these checks hold whichever session comes first.
  EXPECT_EQ(s.Date, "2025-06-18 22:05");
  EXPECT_TRUE(s.DateFromBanner);
  EXPECT_EQ(s.Fights, 1u);
  EXPECT_EQ(s.Experience, 40);
  EXPECT_EQ(s.Deaths, 1u);
  ASSERT_EQ(s.Lows.size(), 1u);
  EXPECT_EQ(s.Lows[0].Hp, 7);
  EXPECT_EQ(s.TopPlayer, "Korrin");
  const std::string& index = Text(outcome.Index);
  EXPECT_NE(index.find("href=\"sessions/"), std::string::npos);
  EXPECT_NE(index.find("data/g1-sessions.js"), std::string::npos);
  EXPECT_TRUE(fs_.Files.count("/logs/index/data/g1-s0.js"));
  EXPECT_FALSE(fs_.AnyOpen());
}

TEST_F(Index, LaterRunsConvertOnlyWhatChanged) {
  Build();
  const std::string a = PageOf("/logs/night.txt"), b = PageOf("/logs/b/night.txt");
  // A page written anew gets a new inode here, so an equal inode shows that the page was left
  // alone and not merely rewritten with the same text.
  const ino_t pageA = fs_.Files.at(a).Inode, pageB = fs_.Files.at(b).Inode;
  EXPECT_EQ(Whats(Build()), (std::vector<TWhat>{TWhat::Unchanged, TWhat::Unchanged}));
  EXPECT_EQ(fs_.Files.at(a).Inode, pageA);
  // The same bytes written anew: the digest says they did not change.
  Put("/logs/night.txt", Capture("zanzibar", 12), 2);
  EXPECT_EQ(Whats(Build()), (std::vector<TWhat>{TWhat::Unchanged, TWhat::Unchanged}));
  // Bytes of the same size changed, at a later time.
  Put("/logs/night.txt", Capture("zanzibaR", 21), 3);
  // 12 became 21 and one letter changed its case, so the size is as before and only the time and
  // the bytes tell.
  EXPECT_EQ(Whats(Build()), (std::vector<TWhat>{TWhat::Converted, TWhat::Unchanged}));
  EXPECT_NE(fs_.Files.at(a).Inode, pageA);
  EXPECT_EQ(fs_.Files.at(b).Inode, pageB);
  // A capture given for the first time, beside those indexed before and not given now.
  Put("/logs/third.txt", Capture("new", 1));
  const TIndexOutcome more = Build({"/logs/third.txt"});
  EXPECT_EQ(Whats(more),
            (std::vector<TWhat>{TWhat::Converted, TWhat::Unchanged, TWhat::Unchanged}));
  EXPECT_EQ(Manifest().Sessions.size(), 3u);
  // A rule file changed: every page is converted again.
  Put("/rules/data.txt", kRules + "miss={source} misses\r\n");
  // An empty list gives no capture, so the three in the outcome come from the manifest alone, and
  // they too are converted when the rules change.
  EXPECT_EQ(Whats(Build({})),
            (std::vector<TWhat>{TWhat::Converted, TWhat::Converted, TWhat::Converted}));
  // So is a page removed.
  fs_.Files.erase(b);
  EXPECT_EQ(Whats(Build({"/logs/b/night.txt"})),
            (std::vector<TWhat>{TWhat::Converted, TWhat::Unchanged, TWhat::Unchanged}));
}

TEST_F(Index, TheDataOfEachRunReplacesTheLastOnes) {
  Build();
  const TManifest first = Manifest();
  Build();
  const TManifest second = Manifest();
  EXPECT_EQ(second.Generation, first.Generation + 1);
  // Paths in Written are relative to the index's folder. None of the first run's files may remain,
  // or each run would leave its data behind and the folder would grow.
  for (const std::string& file : first.Written) {
    EXPECT_FALSE(fs_.Files.count("/logs/index/" + file)) << file;
  }
  for (const std::string& file : second.Written) {
    EXPECT_TRUE(fs_.Files.count("/logs/index/" + file)) << file;
  }
  const std::string& index = Text("/logs/index/index.html");
  const std::string generation = "data/g" + std::to_string(second.Generation);
  EXPECT_NE(index.find("<script src=\"" + generation + "-index.js\">"), std::string::npos);
  EXPECT_NE(index.find("<script src=\"" + generation + "-sessions.js\">"), std::string::npos);
}

TEST_F(Index, ACaptureGoneKeepsItsRowAndPage) {
  Build();
  const std::string b = PageOf("/logs/b/night.txt");
  fs_.Files.erase("/logs/b/night.txt");
  const TIndexOutcome outcome = Build();
  // The lost capture is still named in this run, yet it is Gone and not Failed, because the
  // manifest knows it from before.
  EXPECT_EQ(Whats(outcome), (std::vector<TWhat>{TWhat::Unchanged, TWhat::Gone}));
  EXPECT_EQ(outcome.Captures[1].Message, "File not found");
  EXPECT_TRUE(fs_.Files.count(b));
  const std::string& index = Text(outcome.Index);
  EXPECT_NE(index.find("the capture is gone; its page stays"), std::string::npos);
  EXPECT_NE(index.find("href=\"" + b.substr(std::string("/logs/index/").size()) + "\""),
            std::string::npos);
  // Its page removed too: the row stays, without a link.
  fs_.Files.erase(b);
  const std::string& again = Text(Build().Index);
  EXPECT_EQ(again.find(b.substr(std::string("/logs/index/").size())), std::string::npos);
  EXPECT_NE(again.find("the capture is gone</td>"), std::string::npos);
}

TEST_F(Index, AFailedCaptureIsListedAndTheRestConverted) {
  fs_.Folders.insert("/logs/folder.txt");
  const TIndexOutcome outcome = Build({"/logs/night.txt", "/logs/folder.txt", "/logs/none.txt"});
  // A folder in the place of a capture cannot be read, and a missing path that was never indexed
  // is Failed where an indexed one would be Gone.
  EXPECT_EQ(Whats(outcome), (std::vector<TWhat>{TWhat::Converted, TWhat::Failed, TWhat::Failed}));
  EXPECT_EQ(outcome.Captures[1].Message, "File access denied");
  EXPECT_EQ(outcome.Captures[2].Message, "File not found");
  const std::string& index = Text(outcome.Index);
  EXPECT_NE(index.find("folder.txt</td>"), std::string::npos);
  EXPECT_NE(index.find("failed: File access denied"), std::string::npos);
  EXPECT_NE(index.find("failed: File not found"), std::string::npos);
  // Once it can be read, it is converted.
  fs_.Folders.erase("/logs/folder.txt");
  Put("/logs/folder.txt", Capture("late", 3));
  EXPECT_EQ(Whats(Build({"/logs/folder.txt"}))[0], TWhat::Converted);
}

TEST_F(Index, FilesItDidNotWriteAreLeftAlone) {
  fs_.Folders.insert("/logs/index");
  fs_.Folders.insert("/logs/index/data");
  fs_.Folders.insert("/logs/index/sessions");
  Put("/logs/index/notes.txt", "mine");
  // The first generation would use this very name for its data, as FirstRunConvertsEveryCapture
  // shows, so the run has to take another.
  Put("/logs/index/data/g1-s0.js", "mine too");
  Build();
  Build();
  EXPECT_EQ(Text("/logs/index/notes.txt"), "mine");
  EXPECT_EQ(Text("/logs/index/data/g1-s0.js"), "mine too");
  EXPECT_NE(Manifest().Generation, 1u);
  // A page of the name the index would give: that capture fails, the file stays.
  const std::string page = PageOf("/logs/night.txt");
  Put("/logs/new.txt", Capture("x", 1));
  Build({"/logs/new.txt"});
  const std::string taken = PageOf("/logs/new.txt");
  // The run above served to learn the name the index gives this capture. Its files and its record
  // are now taken out, so the file put under that name is one the manifest knows nothing of.
  fs_.Files.erase(taken);
  fs_.Files.erase(taken.substr(0, taken.size() - 5) + ".report.json");
  TManifest manifest = Manifest();
  std::erase_if(manifest.Sessions,
                [](const TSessionRecord& s) { return s.Capture == "/logs/new.txt"; });
  Put("/logs/index/index-manifest.txt", ManifestText(manifest));
  Put(taken, "a page of my own");
  const TIndexOutcome outcome = Build({"/logs/new.txt"});
  EXPECT_EQ(outcome.Captures[0].What, TWhat::Failed);
  EXPECT_NE(outcome.Captures[0].Message.find("not written by tavrix2html"), std::string::npos);
  EXPECT_EQ(Text(taken), "a page of my own");
  EXPECT_TRUE(fs_.Files.count(page));
}

TEST_F(Index, AFolderThatIsNoIndexIsLeftAsItIs) {
  // Runs Build with the two usual captures and wants a TFailure whose text holds the message; a
  // run that succeeds is a test failure.
  auto fails = [&](const std::string& message) {
    try {
      Build();
      ADD_FAILURE() << "no failure";
    } catch (const TFailure& failure) {
      EXPECT_NE(std::string(failure.what()).find(message), std::string::npos) << failure.what();
    }
  };
  Put("/logs/index", "a file");
  fails("Not a folder");
  fs_.Files.erase("/logs/index");
  fs_.Folders.insert("/logs/index");
  Put("/logs/index/index.html", "my own page");
  fails("index.html was not written by tavrix2html");
  EXPECT_EQ(Text("/logs/index/index.html"), "my own page");
  // index.html still stands there, yet the failure is now the manifest's: it is judged before the
  // page.
  Put("/logs/index/index-manifest.txt", "my own list");
  fails("index-manifest.txt is not an index's manifest");
  EXPECT_EQ(fs_.Files.size(), 5u);  // the rules, the two captures and the folder's own two
  fs_.Folders.erase("/logs/index");
  fs_.Files.erase("/logs/index/index.html");
  fs_.Files.erase("/logs/index/index-manifest.txt");
  fs_.Folders.erase("/logs");
  fails("/logs: Folder not found");
}

// One player has one pseudonym in every session: the index learns them over all its captures.
TEST_F(Index, PseudonymsAreTheSameInEverySession) {
  fs_.Files.erase("/rules/data.txt");
  Put("/rules/data.txt", kRules + "player=Mira\r\n");
  Put("/logs/night.txt", "Korrin says \"hi\"\r\nMira says \"hi\"\r\n");
  Put("/logs/b/night.txt", "Mira says \"again\"\r\nKorrin says \"again\"\r\n");
  Build({"/logs/night.txt", "/logs/b/night.txt"}, true);
  const std::string& second = Text(PageOf("/logs/b/night.txt"));
  EXPECT_EQ(second.find("Mira"), std::string::npos);
  // Korrin comes first in the first capture and is Player 1, Mira is Player 2. Here Mira speaks
  // first, so numbers given per session would show Player 1 before Player 2.
  EXPECT_LT(second.find("Player 2 says"), second.find("Player 1 says"));
  // A new player in a capture converts every page again, as any of them may name it.
  Put("/logs/third.txt", "Vessa says \"new\"\r\n");
  EXPECT_EQ(Whats(Build({"/logs/third.txt"}, true)),
            (std::vector<TWhat>{TWhat::Converted, TWhat::Converted, TWhat::Converted}));
}

}  // namespace
}  // namespace tavrix
