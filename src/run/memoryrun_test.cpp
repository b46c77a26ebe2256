// A run over the in-memory file system writes exactly the document a run on disk writes: the web
// page depends on it.
#include <gtest/gtest.h>

#include <string>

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
