// Publishing without exposing anyone: the login screen, private messages and chat left out, the
// other players renamed, in every form and the report; the explanation, the player's own, as it
// was; the figures those of the named players.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "run/run.h"
#include "testutil.h"

namespace tavrix {
namespace {

using test::ReadFile;
using test::RequestIn;
using test::TTempDir;
using test::WriteFile;

constexpr char kCapture[] =
    "Welcome to the Realm BBS\r\n"
    "If you already have a User-ID on this system, type it in and press ENTER.\r\n"
    "Otherwise type \"new\": Grak\r\n"
    "Enter your password: ********\r\n"
    "Greetings, Grak, glad to see you back again.\r\n"
    "Town Square\r\n"
    "Also here: Korrin, Violet.\r\n"
    "Korrin gossips: anyone for the cave?\r\n"
    "Violet telepaths: meet me at the gate\r\n"
    "--- Telepath Sent to Violet ---\r\n"
    "*Combat Engaged*\r\n"
    "Korrin hits the orc for 7 damage!\r\n"
    "Grak hits the orc for 3 damage!\r\n"
    "Violet hits the orc for 11 damage!\r\n"
    "Korrin says \"nice one, Violet\"\r\n"
    "You gain 20 experience.\r\n"
    "*Combat Off*\r\n"
    "         Current Adventurers\r\n"
    "         ===================\r\n"
    "\r\n"
    "         Korrin Thunderfist  -  Warrior\r\n"
    "         Lyra Silverwood     -  Cleric\r\n"
    "\r\n";
constexpr char kRules[] =
    "hit={source} hits {target} for\r\ncombat=*Combat\r\nplayer=Korrin\r\nplayer=Grak\r\n"
    "player=Violet\r\nmonster=orc\r\n";

struct TConverted {
  TOutcome Outcome;
  std::string Document, Report;
};

TConverted ConvertWith(const TTempDir& dir, TForm form, const TRedaction& redact,
                       bool explain = false) {
  TOptions options = test::Html();
  options.Form = form;
  options.Explain = explain;
  TRequest request = RequestIn(dir, options);
  request.Redact = redact;
  request.Output = dir.File("doc");
  if (!explain) {
    request.Report = TReportForm::Json;
    request.ReportPath = dir.File("doc.report.json");
  }
  TConverted got;
  got.Outcome = Convert(request, TFileSystem::Real());
  EXPECT_TRUE(got.Outcome.Converted) << got.Outcome.Message;
  got.Document = ReadFile(request.Output);
  if (!explain) got.Report = ReadFile(request.ReportPath);
  return got;
}

// The damage summary's figures of each name, as the report has them.
std::vector<std::string> Totals(const std::string& report) {
  std::vector<std::string> totals;
  static const std::regex player(R"re(\{"name": "([^"]*)", .*?"total_damage": (\d+))re");
  const std::string players = report.substr(0, report.find("\"outside_fights\""));
  for (std::sregex_iterator it(players.begin(), players.end(), player), end; it != end; ++it) {
    totals.push_back((*it)[1].str() + "=" + (*it)[2].str());
  }
  return totals;
}

TEST(Redact, PrivateLeavesNoneExposedInAnyForm) {
  TTempDir dir;
  WriteFile(dir.File("capture.txt"), kCapture);
  WriteFile(dir.File("data.txt"), kRules);
  TRedaction privately;
  privately.Login = privately.Tells = privately.Names = true;
  const TConverted named = ConvertWith(dir, TForm::Html, {});
  for (const TForm form : {TForm::Html, TForm::Forum, TForm::Page, TForm::BBCode, TForm::Discord}) {
    const std::string what(FormRow(form).Name);
    const TConverted got = ConvertWith(dir, form, privately);
    for (const std::string& text : {got.Document, got.Report}) {
      for (const char* exposed : {"Korrin", "Violet", "Lyra", "User-ID", "password", "telepaths",
                                  "Telepath Sent", "meet me at the gate"}) {
        EXPECT_EQ(text.find(exposed), std::string::npos) << what << ": " << exposed;
      }
    }
    // The capturing player keeps the name; the others are numbered as the capture names them.
    EXPECT_NE(got.Document.find("Grak"), std::string::npos) << what;
    EXPECT_NE(got.Document.find("Player 1 hits the orc for 7 damage!"), std::string::npos) << what;
    EXPECT_NE(got.Document.find("Player 2 hits the orc for 11 damage!"), std::string::npos) << what;
    EXPECT_NE(got.Document.find("Player 3"), std::string::npos) << what;  // Lyra, of the who list
    EXPECT_NE(got.Document.find("anyone for the cave?"), std::string::npos) << what;  // chat kept
    // The figures are those of the named players, under the pseudonyms.
    EXPECT_EQ(Totals(got.Report), (std::vector<std::string>{"Player 2=11", "Player 1=7", "Grak=3"}))
        << what;
    EXPECT_EQ(Totals(named.Report), (std::vector<std::string>{"Violet=11", "Korrin=7", "Grak=3"}));
    EXPECT_FALSE(got.Outcome.LoginScreen) << what;
  }
}

TEST(Redact, ChatAloneLeavesEveryChannelOutAndChangesNoFigure) {
  TTempDir dir;
  WriteFile(dir.File("capture.txt"), kCapture);
  WriteFile(dir.File("data.txt"), kRules);
  TRedaction chat;
  chat.Chat = true;
  const TConverted named = ConvertWith(dir, TForm::Page, {});
  const TConverted got = ConvertWith(dir, TForm::Page, chat);
  for (const char* line : {"gossips", "telepaths", "Telepath Sent", "says"}) {
    EXPECT_NE(named.Document.find(line), std::string::npos) << line;
    EXPECT_EQ(got.Document.find(line), std::string::npos) << line;
  }
  // The page keeps the capture's line numbers, and the figures are the same.
  EXPECT_NE(got.Document.find("<li id=L12 "), std::string::npos);
  EXPECT_EQ(got.Document.find("<li id=L8 "), std::string::npos);
  EXPECT_EQ(Totals(got.Report), Totals(named.Report));
  EXPECT_NE(got.Document.find("Korrin"), std::string::npos);
}

// Read ahead in stretches, the players are learned and the lines left out and renamed on the
// helpers as on one thread, in every form.
TEST(Redact, ReadingAheadChangesNothing) {
  TTempDir dir;
  std::string capture = kCapture;
  for (int i = 0; i < 300; ++i) {
    capture += std::string("Korrin hits the orc for ") + std::to_string(i % 9) + " damage!\r\n" +
               (i % 7 == 0 ? "Violet telepaths: again\r\n" : "") +
               (i == 150 ? "Nimbus just entered the Realm.\r\n" : "") +
               (i % 11 == 0 ? "Nimbus waves to Korrin.\r\n" : "");
  }
  WriteFile(dir.File("capture.txt"), capture);
  WriteFile(dir.File("data.txt"), kRules);
  for (const TForm form : {TForm::Html, TForm::Page, TForm::BBCode, TForm::Discord}) {
    TOptions options = test::Html();
    options.Form = form;
    TRequest request = RequestIn(dir, options);
    request.Redact.Login = request.Redact.Tells = request.Redact.Names = true;
    auto convert = [&](bool ahead) {
      request.ReadAhead = ahead;
      request.ReadAheadBytes = ahead ? 256 : 64 * 1024;
      const TOutcome outcome = Convert(request, TFileSystem::Real());
      EXPECT_TRUE(outcome.Converted) << outcome.Message;
      return ReadFile(request.Output);
    };
    const std::string alone = convert(false);
    EXPECT_EQ(alone.find("Korrin"), std::string::npos);
    // Shown to be a player at line 150 or so, renamed before it too.
    EXPECT_EQ(alone.find("Nimbus"), std::string::npos);
    EXPECT_EQ(alone.find("telepaths"), std::string::npos);
    EXPECT_EQ(convert(true), alone) << FormRow(form).Name;
  }
}

// A login screen left in is told of; the explanation is the player's own and never redacted.
TEST(Redact, TheLoginScreenIsToldOfAndTheExplanationKept) {
  TTempDir dir;
  WriteFile(dir.File("capture.txt"), kCapture);
  WriteFile(dir.File("data.txt"), kRules);
  const TConverted named = ConvertWith(dir, TForm::Html, {});
  ASSERT_TRUE(named.Outcome.LoginScreen);
  EXPECT_EQ(named.Outcome.LoginScreen->First, 2u);
  EXPECT_EQ(named.Outcome.LoginScreen->Last, 5u);
  EXPECT_NE(named.Document.find("User-ID"), std::string::npos);
  TRedaction all;
  all.Login = all.Tells = all.Chat = all.Names = true;
  const TConverted explained = ConvertWith(dir, TForm::Html, all, true);
  EXPECT_NE(explained.Document.find("Korrin gossips"), std::string::npos);
  EXPECT_NE(explained.Document.find("User-ID"), std::string::npos);
}

}  // namespace
}  // namespace tavrix
