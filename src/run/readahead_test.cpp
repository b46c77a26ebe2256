#include "run/readahead.h"

#include <gtest/gtest.h>

#include <string>

#include "rules/ruleset.h"
#include "testutil.h"

namespace tavrix {
namespace {

using test::TTempDir;
using test::WriteFile;

// Stretches of lines of the usual length are coloured ahead; one that a very long line makes
// longer than a few stretches is not, so that its output is never held whole beside it.
TEST(ReadAhead, ColoursAheadAllButTheStretchesOfVeryLongLines) {
  TTempDir dir;
  std::string capture;
  for (int i = 0; i < 200; ++i) capture += "Bob hits the orc for 5 damage!\r\n";
  capture += std::string(20000, '&') + "\r\n";
  for (int i = 0; i < 200; ++i) capture += "Ann misses the orc\r\n";
  WriteFile(dir.File("capture.txt"), capture);

  const auto rules = TRuleSet::FromLines({"hit={source} hits {target} for", "player=Bob"});
  const TClassifier classifier(*rules, TEscaping::Html, true);
  TTextOutput out(TFileSystem::Real());
  out.Create(dir.File("out.html"));
  TWriterOptions options;
  const auto writer = MakeWriter(options, out);
  TTextInput input(TFileSystem::Real());
  input.Open(dir.File("capture.txt"));

  constexpr std::size_t kStretch = 1000;
  TLineBatch first;
  ReadBatch(input, kStretch, first);
  TClassifier::TScratch scratch;
  ExamineBatch(classifier, first, scratch);
  TReadAhead ahead(input, classifier, kStretch, {writer.get(), false});
  ASSERT_GT(ahead.Running(), 0u);
  ahead.Begin(std::move(first));
  std::size_t coloured = 0, notColoured = 0, longOnes = 0;
  for (bool firstOne = true;; firstOne = false) {
    const TLineBatch& batch = ahead.Next();
    const bool veryLong = batch.Bytes.size() > 4 * kStretch;
    longOnes += veryLong;
    if (!firstOne) (batch.Coloured ? coloured : notColoured) += 1;
    // The last stretch may hold no line, when the one before ended with the file.
    if (batch.Coloured && batch.Lines() > 0) {
      EXPECT_FALSE(veryLong);
      ASSERT_EQ(batch.OutputEnds.size(), batch.Lines());
      EXPECT_EQ(batch.Output.size(), batch.OutputEnds.back());
      EXPECT_NE(batch.Output.find("<br>"), std::string::npos);
    }
    if (batch.Last) break;
    ahead.Done();
  }
  EXPECT_EQ(longOnes, 1u);
  EXPECT_EQ(notColoured, 1u);
  EXPECT_GT(coloured, 5u);
}

}  // namespace
}  // namespace tavrix
