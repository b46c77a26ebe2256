#include "rules/ruleset.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "testutil.h"
#include "text/failure.h"

namespace tavrix {
namespace {

using test::TTempDir;
using test::WriteFile;
using Lines = std::vector<std::string>;

// Loads the two files (an empty optional: no such file) the way a run does.
std::unique_ptr<const TRuleSet> Load(const std::optional<std::string>& data,
                                     const std::optional<std::string>& qvz) {
  TTempDir dir;
  if (data) WriteFile(dir.File("data.txt"), *data);
  if (qvz) WriteFile(dir.File("QVZdata.txt"), *qvz);
  return TRuleSet::Load(dir.Path(), TFileSystem::Real());
}

TEST(RuleSet, ClassifiesLines) {
  struct Case {
    std::string data;
    Lines rules, roster;
  } cases[] = {
      {"hit={source} hits {target}\r\n\r\n** a comment\r\nplayer=Bob\r\nmonster=orc\r\n",
       {"hit={source} hits {target}"},
       {"player=Bob", "monster=orc"}},
      {"** player=Bob\r\n", {}, {}},                                   // the comment wins
      {"player=Bob monster=Bob\r\n", {}, {"player=Bob monster=Bob"}},  // one entry
      {" \r\n", {" "}, {}},                                            // blanks are no empty line
      {"a=b=c\r\n=x\r\nhit=\r\n", {"a=b=c", "=x", "hit="}, {}},
      {"Player=Bob\r\n", {"Player=Bob"}, {}},        // keys are case-sensitive
      {"hit=a\nmiss=b\n", {"hit=a", "miss=b"}, {}},  // LF line ends
      {"hit=a\nplayer=Bob\n", {"hit=a"}, {"player=Bob"}},
      {"hit=a\n** b\n", {"hit=a"}, {}},
      {"hit=a\r\nplayer=Bob\nmiss=b\n", {"hit=a"}, {"player=Bob\nmiss=b\n"}},  // CR LF first
      {"hit=a\r\nmi\x1ass=b\r\nlost=c\r\n", {"hit=a", "mi"}, {}},
      {"hit = a \r\nhit=a\r\nhit=a", {"hit = a ", "hit=a", "hit=a"}, {}},
  };
  for (const Case& c : cases) {
    const auto loaded = Load(c.data, std::nullopt);
    EXPECT_EQ(loaded->Rules(), c.rules) << c.data;
    EXPECT_EQ(loaded->Roster().Entries(), c.roster) << c.data;
  }
}

TEST(RuleSet, ReadsBothFilesInOrder) {
  EXPECT_EQ(Load("hit=a\r\n", "hit=a\r\nmiss=b\r\n")->Rules(), (Lines{"hit=a", "hit=a", "miss=b"}));
  EXPECT_EQ(Load(std::nullopt, "miss=b\r\nplayer=Al\r\n")->Rules(), Lines{"miss=b"});
  EXPECT_EQ(Load(std::nullopt, "miss=b\r\nplayer=Al\r\n")->Roster().Entries(), Lines{"player=Al"});
  const auto none = Load(std::nullopt, std::nullopt);
  EXPECT_TRUE(none->Rules().empty());
  EXPECT_EQ(none->Roster().Size(), 0u);
  // A rule folder that is a file holds no rule files either.
  TTempDir dir;
  WriteFile(dir.File("plain"), "hit=a\r\n");
  const auto inFile = TRuleSet::Load(dir.File("plain"), TFileSystem::Real());
  EXPECT_TRUE(inFile->Rules().empty());
  EXPECT_FALSE(inFile->File(0).Found);
}

// Which file each rule came from and its line there, and what each file was.
TEST(RuleSet, RecordsFilesAndTheOriginOfEachRule) {
  struct Origin {
    std::uint32_t file, line;
    bool operator==(const Origin&) const = default;
  };
  struct Case {
    std::optional<std::string> data, qvz;
    TRuleFileRead files[2];
    std::vector<Origin> origins;
  } cases[] = {
      // Empty lines, comments and roster lines count as lines, and the count starts again in
      // the second file.
      {"hit=a\r\n\r\n** c\r\nplayer=Bob\r\nmiss=b\r\n",
       "\r\nspell=c",
       {{true, 5}, {true, 2}},
       {{0, 1}, {0, 5}, {1, 2}}},
      {std::nullopt, "hit=a\r\n", {{false, 0}, {true, 1}}, {{1, 1}}},
      {"", std::nullopt, {{true, 0}, {false, 0}}, {}},
      {"hit=a\r\nmiss=b\n\r\nspell=c\r\n",
       std::nullopt,
       {{true, 3}, {false, 0}},
       {{0, 1}, {0, 2}, {0, 3}}},
      {"hit=a\nmiss=b\n\r\nspell=c\r\n",
       std::nullopt,
       {{true, 4}, {false, 0}},
       {{0, 1}, {0, 2}, {0, 4}}},
      {"hit=a\r\n\x1amiss=b\r\n", std::nullopt, {{true, 1}, {false, 0}}, {{0, 1}}},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE("case " + std::to_string(i));
    const auto set = Load(c.data, c.qvz);
    for (std::size_t f = 0; f < 2; ++f) {
      EXPECT_EQ(set->File(f).Found, c.files[f].Found) << kRuleFileNames[f];
      EXPECT_EQ(set->File(f).Lines, c.files[f].Lines) << kRuleFileNames[f];
    }
    std::vector<Origin> origins;
    for (std::size_t r = 0; r < set->Rules().size(); ++r) {
      origins.push_back({set->Facts(r).Origin.File, set->Facts(r).Origin.Line});
    }
    EXPECT_EQ(origins, c.origins);
  }
  // Lines given as a rule file's are numbered as its lines.
  const auto given = TRuleSet::FromLines({"hit=a", "", "player=Bob", "miss=b"});
  EXPECT_TRUE(given->File(0).Found);
  EXPECT_EQ(given->File(0).Lines, 4u);
  EXPECT_FALSE(given->File(1).Found);
  ASSERT_EQ(given->Rules().size(), 2u);
  EXPECT_EQ(given->Facts(1).Origin.File, 0u);
  EXPECT_EQ(given->Facts(1).Origin.Line, 4u);
}

TEST(RuleSet, AnUnreadableRuleFileRaisesItsFailureUnderItsName) {
  // A folder in a rule file's place cannot be read, even by root.
  for (const char* name : kRuleFileNames) {
    SCOPED_TRACE(name);
    TTempDir dir;
    for (const char* other : kRuleFileNames) {
      if (other != name) WriteFile(dir.File(other), "hit=a\r\n");
    }
    ASSERT_EQ(mkdir(dir.File(name).c_str(), 0755), 0);
    try {
      TRuleSet::Load(dir.Path(), TFileSystem::Real());
      FAIL() << "the rules were loaded";
    } catch (const TIOFailure& failure) {
      EXPECT_EQ(failure.what(), dir.File(name) + ": File access denied");
      EXPECT_EQ(failure.Code(), EISDIR);
    }
  }
}

// Counts the times data.txt is opened, to tell a set loaded anew from one handed on.
class TCountingFiles : public TFileSystem {
 public:
  std::atomic<int> RuleFilesOpened{0};  // data.txt, that is
  int Open(const char* path, int flags, mode_t mode) override {
    if (std::strstr(path, "/data.txt")) ++RuleFilesOpened;
    return TFileSystem::Open(path, flags, mode);
  }
};

// Gives a file the modification time of seconds since the epoch.
void SetTime(const std::string& path, long seconds) {
  const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(RuleSetCache, SharesTheSetWhileTheFilesStayAsTheyWere) {
  TTempDir dir, other;
  WriteFile(dir.File("data.txt"), "hit=a\r\n");
  WriteFile(other.File("data.txt"), "hit=z\r\n");
  SetTime(dir.File("data.txt"), 1000);
  TCountingFiles fs;
  TRuleSetCache cache;
  const auto first = cache.Get(dir.Path(), fs);
  EXPECT_EQ(cache.Get(dir.Path(), fs), first);
  EXPECT_EQ(fs.RuleFilesOpened, 1);
  // Each change gives a set read anew: another size; the same size at another time; the same size
  // and time in another file put in its place; a second rule file; that file gone; another folder.
  struct Change {
    const char* what;
    std::function<void()> make;
    Lines rules;
  } changes[] = {
      {"size",
       [&] {
         WriteFile(dir.File("data.txt"), "hit=bb\r\n");
         SetTime(dir.File("data.txt"), 1000);
       },
       {"hit=bb"}},
      {"time",
       [&] {
         WriteFile(dir.File("data.txt"), "hit=cc\r\n");
         SetTime(dir.File("data.txt"), 2000);
       },
       {"hit=cc"}},
      {"file",
       [&] {
         WriteFile(dir.File("new.txt"), "hit=dd\r\n");
         SetTime(dir.File("new.txt"), 2000);
         ASSERT_EQ(std::rename(dir.File("new.txt").c_str(), dir.File("data.txt").c_str()), 0);
       },
       {"hit=dd"}},
      {"second file",
       [&] { WriteFile(dir.File("QVZdata.txt"), "miss=e\r\n"); },
       {"hit=dd", "miss=e"}},
      {"second file gone", [&] { std::remove(dir.File("QVZdata.txt").c_str()); }, {"hit=dd"}},
  };
  std::shared_ptr<const TRuleSet> last = first;
  for (const Change& c : changes) {
    c.make();
    const auto now = cache.Get(dir.Path(), fs);
    EXPECT_NE(now, last) << c.what;
    EXPECT_EQ(now->Rules(), c.rules) << c.what;
    EXPECT_EQ(cache.Get(dir.Path(), fs), now) << c.what;
    last = now;
  }
  EXPECT_EQ(cache.Get(other.Path(), fs)->Rules(), Lines{"hit=z"});
  // A rule file that cannot be read fails every run that asks, until it can be read again.
  ASSERT_EQ(std::remove(dir.File("data.txt").c_str()), 0);
  ASSERT_EQ(mkdir(dir.File("data.txt").c_str(), 0755), 0);
  for (int i = 0; i < 2; ++i) EXPECT_THROW(cache.Get(dir.Path(), fs), TIOFailure);
  ASSERT_EQ(rmdir(dir.File("data.txt").c_str()), 0);
  WriteFile(dir.File("data.txt"), "hit=f\r\n");
  EXPECT_EQ(cache.Get(dir.Path(), fs)->Rules(), Lines{"hit=f"});
}

TEST(RuleSetCache, ThreadsAskingAtOnceShareOneLoad) {
  TTempDir dir;
  std::string rules;
  for (int i = 0; i < 20000; ++i) rules += "hit=rule " + std::to_string(i) + "\r\n";
  WriteFile(dir.File("data.txt"), rules);
  TCountingFiles fs;
  TRuleSetCache cache;
  std::vector<std::shared_ptr<const TRuleSet>> got(8);
  std::vector<std::thread> threads;
  for (auto& set : got) threads.emplace_back([&] { set = cache.Get(dir.Path(), fs); });
  for (auto& thread : threads) thread.join();
  for (const auto& set : got) EXPECT_EQ(set, got[0]);
  EXPECT_EQ(got[0]->Rules().size(), 20000u);
  EXPECT_EQ(fs.RuleFilesOpened, 1);
}

}  // namespace
}  // namespace tavrix
