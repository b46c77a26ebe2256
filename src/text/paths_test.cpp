#include "text/paths.h"

#include <gtest/gtest.h>

#include <string>

#include "text/failure.h"
#include "text/memoryfs.h"
#include "text/textfile.h"

namespace tavrix {
namespace {

// The lines of a rule file read through the limit, as the rule set reads them; the failure's
// message when there is one.
std::string ReadRules(TFileSystem& fs, const std::string& path, std::uint64_t limit) {
  TRuleFileReads limited(fs, limit);
  TTextInput file(limited);
  std::string lines;
  try {
    file.Open(path, false);
    while (!file.AtEnd()) lines += file.ReadLine() + "|";
    file.Close();
  } catch (const TIOFailure& failure) {
    return failure.what();
  }
  return lines;
}

// A file of the limit's size is read whole, one larger fails to open; a device that never ends
// fails once the limit is read, within a line that has no end.
TEST(RuleFileReads, NothingPastTheLimitIsRead) {
  TMemoryFileSystem fs("/rules");
  fs.Put("/rules/data.txt", 10) = "one\r\ntwo\r\n";
  fs.Put("/rules/QVZdata.txt", 11) = "one\r\ntwo\r\n3";
  EXPECT_EQ(ReadRules(fs, "/rules/data.txt", 10), "one|two|");
  EXPECT_EQ(ReadRules(fs, "/rules/QVZdata.txt", 10), "File too large");
  EXPECT_EQ(ReadRules(TFileSystem::Real(), "/dev/zero", 200000), "File too large");
  // The count starts again with each file.
  TRuleFileReads limited(fs, 10);
  for (int i = 0; i < 2; ++i) {
    TTextInput file(limited);
    file.Open("/rules/data.txt", false);
    EXPECT_EQ(file.ReadLine(), "one");
    EXPECT_EQ(file.ReadLine(), "two");
    EXPECT_TRUE(file.AtEnd());
  }
}

}  // namespace
}  // namespace tavrix
