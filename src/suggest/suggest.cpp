#include "suggest/suggest.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

#include "colorize/colorizer.h"
#include "markup/marks.h"
#include "rules/classifier.h"
#include "rules/placeholders.h"
#include "rules/ruleset.h"
#include "text/bytes.h"
#include "text/failure.h"
#include "text/textfile.h"

namespace tavrix {

namespace {

// The rules listed first, whose share of the lines the suggestions' comment tells.
constexpr std::size_t kTop = 20;
// A line left out as part of a layout that fills this many bytes goes on in the next line.
constexpr std::size_t kFullLine = 60;
// A line of this many bytes that ends in the middle of a sentence was wrapped: it goes on in the
// next line. The game's messages are shorter.
constexpr std::size_t kWrapped = 70;

bool Wrapped(std::string_view line) {
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  return line.size() >= kWrapped && line.back() != '.' && line.back() != '!' && line.back() != '?';
}

// Whether the placeholder stands in the pattern in front of literal text, so that what stands
// for it in a line ends where that text begins.
bool Bounded(std::string_view pattern, std::string_view placeholder) {
  const std::size_t at = pattern.find(placeholder);
  if (at == std::string_view::npos) return false;
  const std::size_t end = at + placeholder.size();
  return end < pattern.size() && pattern[end] != '{';
}

// No game message is this long.
constexpr std::size_t kLongest = 1024;

bool LaysOut(std::string_view line) {
  if (line.front() == ' ' || line.front() == '\t' || line.size() > kLongest) return true;
  if (Contains(line, "   ")) return true;
  for (std::size_t i = 1; i < line.size(); ++i) {
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (letter(line[i - 1]) && letter(line[i])) return false;
  }
  return true;
}

bool Blank(std::string_view line) {
  return line.find_first_not_of(" \t") == std::string_view::npos;
}

// Reads every line of a capture as a conversion would, each with what the rules and the
// built-in recognitions made of it: seen(line, finding, facts, recognition).
template <typename Seen>
void ReadCapture(const std::string& path, TInputMode mode, const TClassifier& classifier,
                 TFileSystem& fs, Seen&& seen) {
  TTextInput input(fs);
  input.Open(path);
  std::optional<TTerminalLines> terminal;
  if (mode == TInputMode::Terminal ||
      (mode == TInputMode::Auto && LooksLikeTerminalStream(input))) {
    terminal.emplace(input);
  }
  TLineSource& lines = terminal ? static_cast<TLineSource&>(*terminal) : input;
  // The classic HTML document's colourizer, whose recognitions --explain names; it keeps the
  // texts of the marks by reference.
  const TMarkTexts texts('<', '>', 2, true);
  TColorizer colorizer(texts, TEscaping::Html, false, false);
  TClassifier::TScratch scratch;
  std::string line;
  for (;;) {
    line.clear();
    if (!lines.AppendNext(line)) break;
    const TFinding finding = classifier.Examine(line, scratch);
    const TRuleFacts* facts = FactsOf(classifier.Rules(), finding);
    colorizer.Colorize(line, facts ? facts->Kind : TLineKind::Unmatched, finding.Words,
                       finding.Safe);
    seen(std::string_view(line), finding, facts, colorizer.Recognition());
  }
  input.Close();
}

// "1 line", "12 lines".
std::string Count(std::uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

TRuleSuggestions SuggestRules(const TSuggestRequest& request, TFileSystem& fs) {
  const std::unique_ptr<const TRuleSet> rules = TRuleSet::Load(request.RuleFolder, fs);
  TRuleSuggestions out;
  out.NoRuleFile = !rules->File(0).Found && !rules->File(1).Found;
  const TClassifier classifier(*rules, TEscaping::Html, false);
  TSuggester suggester(rules->Roster());
  for (const std::string& path : request.Captures) out.Captures.push_back({path, ""});

  // The names first, from every capture, so that a monster named late folds its early lines.
  for (TSuggestedCapture& capture : out.Captures) {
    try {
      ReadCapture(capture.Path, request.Input, classifier, fs,
                  [&](std::string_view line, const TFinding& finding, const TRuleFacts* facts,
                      TRecognition recognition) {
                    if (facts && facts->Counts) {
                      const std::string_view pattern =
                          rules->Rule(static_cast<std::size_t>(finding.Rule)).Pattern;
                      const TPlaceholderText text = ReadPlaceholders(pattern, line);
                      if (Bounded(pattern, "{source}")) {
                        suggester.LearnName(CombatantName(text.Source));
                      }
                      if (Bounded(pattern, "{target}")) {
                        suggester.LearnName(CombatantName(text.Target));
                      }
                    } else if (recognition == TRecognition::AlsoHere) {
                      for (const std::string_view name : NamesAlsoHere(line)) {
                        suggester.LearnName(name);
                      }
                    } else if (recognition == TRecognition::PartyRow) {
                      // "  Korrin Ashdown   (Warrior) ...": the lines call him Korrin.
                      const std::size_t from = line.find_first_not_of(' ');
                      if (from != std::string_view::npos) {
                        const std::size_t end = line.find(' ', from);
                        suggester.LearnName(
                            line.substr(from, end == std::string_view::npos ? end : end - from));
                      }
                    }
                  });
    } catch (const TFailure& failure) {
      capture.Failure = failure.what();
    }
  }

  for (std::size_t c = 0; c < out.Captures.size(); ++c) {
    TSuggestedCapture& capture = out.Captures[c];
    if (!capture.Failure.empty()) continue;
    std::uint64_t number = 0, lines = 0, left = 0, layout = 0;
    // The line before was left out and filled the screen's width, or was wrapped.
    bool goesOn = false;
    try {
      ReadCapture(capture.Path, request.Input, classifier, fs,
                  [&](std::string_view line, const TFinding&, const TRuleFacts* facts,
                      TRecognition recognition) {
                    ++number;
                    ++lines;
                    if (facts || Blank(line)) {
                      goesOn = false;
                      return;
                    }
                    if (recognition != TRecognition::None) {
                      suggester.Keep(line);
                      goesOn = Wrapped(line);
                      return;
                    }
                    if (goesOn || LaysOut(line) || Wrapped(line)) {
                      ++layout;
                      suggester.Keep(line);
                      goesOn = line.size() >= kFullLine || Wrapped(line);
                      return;
                    }
                    goesOn = false;
                    ++left;
                    suggester.Take(line, c, number);
                  });
    } catch (const TFailure& failure) {
      // Its lines read before the failure are kept.
      capture.Failure = failure.what();
    }
    out.Lines += lines;
    out.Left += left;
    out.Layout += layout;
  }
  out.Rules = suggester.Suggest();
  return out;
}

std::string SuggestionsText(const TRuleSuggestions& s) {
  std::string text;
  // A comment of words, on lines of up to 100 columns.
  auto comment = [&text](std::string_view words) {
    constexpr std::size_t kWidth = 100;
    std::string line = "**";
    for (std::size_t at = 0; at < words.size();) {
      const std::size_t end = std::min(words.find(' ', at), words.size());
      if (line.size() > 2 && line.size() + 1 + (end - at) > kWidth) {
        text += line + "\r\n";
        line = "**";
      }
      line += ' ';
      line += words.substr(at, end - at);
      at = end + 1;
    }
    text += line + "\r\n";
  };
  std::size_t read = 0;
  for (const TSuggestedCapture& capture : s.Captures) read += capture.Failure.empty() ? 1 : 0;
  const std::string where =
      read == 1 ? std::string("the capture") : std::to_string(read) + " captures";
  if (s.Left == 0) {
    comment("Every line of " + where + " (" + std::to_string(s.Lines) +
            " in all) has a rule or a built-in recognition, or lays out a room, a list or a "
            "table (" +
            std::to_string(s.Layout) + " of them).");
    return text;
  }
  const std::string layout = s.Layout == 0 ? ""
                             : s.Layout == 1
                                 ? " (1 more lays out a room, a list or a table and is left out)"
                                 : " (" + std::to_string(s.Layout) +
                                       " more lay out rooms, lists and tables and are left out)";
  // Rules of a single line without damage are not listed, only counted.
  std::vector<const TSuggestion*> listed;
  std::uint64_t top = 0, inList = 0, ruled = 0;
  for (const TSuggestion& rule : s.Rules) {
    ruled += rule.Lines;
    if (rule.Lines < 2 && rule.Damage == 0) continue;
    if (listed.size() < kTop) top += rule.Lines;
    inList += rule.Lines;
    listed.push_back(&rule);
  }
  char share[32];
  std::snprintf(share, sizeof share, "%.1f%%",
                100.0 * static_cast<double>(top) / static_cast<double>(s.Left));
  comment("Rules for the game's messages that no rule classified in " + where + ": " +
          std::to_string(s.Left) + " of " + Count(s.Lines, "line", "lines") + layout +
          ". Most damage first, then the most lines; each takes the lines counted above it when "
          "pasted after the rule files in this order. " +
          (listed.size() > kTop ? "The first 20 take " : "They take ") + share + " of the " +
          std::to_string(s.Left) + ".");
  for (const TSuggestion* rule : listed) {
    std::string about = Count(rule->Lines, "line", "lines");
    if (rule->Damage != 0) about += ", " + std::to_string(rule->Damage) + " damage";
    about += "; line " + std::to_string(rule->Line);
    if (s.Captures.size() > 1) {
      about += " of ";
      AppendVisible(about, s.Captures[rule->Capture].Path);
    }
    about += ": ";
    AppendVisible(about, rule->Example);
    text += "** " + about + "\r\n" + rule->Rule + "\r\n";
  }
  if (ruled > inList) {
    comment(ruled - inList == 1
                ? "1 more line, of a shape no other line has and without damage, is not listed."
                : std::to_string(ruled - inList) +
                      " more lines, each of a shape no other line has and without damage, are not "
                      "listed.");
  }
  if (s.Left > ruled) {
    comment(s.Left - ruled == 1
                ? "1 more line has no rule here: its shape tells too little, or a rule of it "
                  "would also take lines that the built-in recognitions write or that lay "
                  "something out."
                : std::to_string(s.Left - ruled) +
                      " more lines have no rule here: their shapes tell too little, or a rule of "
                      "them would also take lines that the built-in recognitions write or that "
                      "lay something out.");
  }
  return text;
}

}  // namespace tavrix
