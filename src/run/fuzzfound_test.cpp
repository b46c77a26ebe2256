// What the conversion fuzzer found, kept as tests (the inputs are in fuzz/regressions/).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "rules/ruleindex.h"
#include "testutil.h"

namespace tavrix {
namespace {

// fuzz/regressions/rule-index-short-line: rules of odd bytes and a line shorter than the index's
// window once made the index miss a rule that matched. Every piece of the line, each in a buffer
// of exactly its size so that a read past its end is caught, must get the rule that trying the
// rules one by one gets.
TEST(FuzzFound, RuleIndexAgreesWithTheLoopOnShortLines) {
  using namespace std::string_literals;
  const std::vector<std::string> rules = {
      "moement ls:",
      "\x01`p\0\0"
      "0\x10\x1eps:"s,
      "most\nTraps:",
      "=Po\0\0\0\0\0o=P\0"s,
      "c:",
      "=\xff\xee",
      "\xff\xff{x}\0o"s,
  };
  const std::string line = "c:\xff\xff\xff\xee\0o"s;
  TRuleIndex index;
  index.Build(rules);
  TRuleIndex::TScratch scratch;
  for (std::size_t from = 0; from <= line.size(); ++from) {
    for (std::size_t size = 0; from + size <= line.size(); ++size) {
      SCOPED_TRACE("bytes " + std::to_string(from) + " to " + std::to_string(from + size));
      std::unique_ptr<char[]> exact(new char[size ? size : 1]);
      std::memcpy(exact.get(), line.data() + from, size);
      const std::string_view piece(exact.get(), size);
      EXPECT_EQ(index.FindFirst(piece, scratch), test::FirstRuleByTrying(rules, piece));
    }
  }
}

}  // namespace
}  // namespace tavrix
