// The manifest reads back as it was written, and nothing else is taken for one.
#include "index/manifest.h"

#include <gtest/gtest.h>

namespace tavrix {
namespace {

// The first session's fields all differ from their defaults, so one that the writer or the reader
// drops fails the comparison.
TEST(Manifest, ReadsBackAsWritten) {
  TManifest manifest;
  manifest.Generation = 7;
  manifest.Options = 0xFEDCBA9876543210ull;
  manifest.Written = {"data/g7-index.js", "data/g7-s0.js"};
  TSessionRecord& s = manifest.Sessions.emplace_back();
  // Holds a tab, a backslash, a newline and a control byte, which take four different branches of
  // the escaping.
  s.Capture = "/logs/a\tb\\c\nd\x01.txt";
  s.Name = "a_b-0123abcd";
  s.Size = 123;
  s.Modified = 1750284300123456789;
  s.Hash = 0xFFFFFFFFFFFFFFFFull;
  s.Failed = true;
  s.Message = "I/O error 5";
  s.Page = true;
  s.Date = "2025-06-18 22:05";
  s.DateFromBanner = true;
  s.Lines = 400;
  s.Fights = 3;
  s.Kills = 2;
  s.Deaths = 1;
  s.Experience = 1500;
  s.Coins = 12;
  s.Minutes = 90;
  s.ExperiencePerHour = 1000;
  s.TopPlayer = "Korrin";
  s.TopDamage = 99;
  s.BestFight = 2;
  s.BestFightLine = 40;
  s.Players = {{"Korrin", 99, 3, 1}, {"You", 0, 0, 0}};
  s.Monsters = {{"red dragon", 2, 40}};
  s.DeathLines = {{41, "Korrin", "red dragon"}, {50, "", ""}};
  s.Lows = {{42, -3}};
  // Nearly all defaults: covers empty fields, unset optionals written as "-", and a second session
  // opened after the first one's "end".
  manifest.Sessions.emplace_back().Capture = "/logs/second.txt";
  const std::string text = ManifestText(manifest);
  const std::optional<TManifest> read = ReadManifest(text);
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, manifest);
  EXPECT_EQ(text.find('\x01'), std::string::npos);
}

TEST(Manifest, NoOtherFileIsOne) {
  // Valid by itself and ending in a newline with no session open, so a refusal below comes from
  // the lines appended to it.
  const std::string good = ManifestText(TManifest{});
  for (const std::string& text : {
           std::string(""), std::string("my notes\n"),
           good + "session\t/a.txt\ta\n",                   // never ended
           good + "figures\t1\n",                           // outside a session
           good + "generation\tmany\n",                     // not a number
           good + "session\t/a\\q.txt\ta\nend\n",           // an escape that is none
           good + "session\t/a.txt\ta\nfile\t1\t2\nend\n",  // a field short
       }) {
    // The refusal must come back as nullopt; the text is printed to show which case was taken for
    // a manifest.
    EXPECT_FALSE(ReadManifest(text)) << text;
  }
}

}  // namespace
}  // namespace tavrix
