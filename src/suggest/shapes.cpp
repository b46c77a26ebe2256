#include "suggest/shapes.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <queue>
#include <tuple>
#include <unordered_set>

#include "rules/classifier.h"
#include "rules/pattern.h"
#include "rules/ruleset.h"
#include "suggest/templates.h"
#include "text/bytes.h"

namespace tavrix {

using namespace shapes;

namespace {

// The most shapes kept: the lines of any more are counted, and go to no rule.
constexpr std::size_t kMaxShapes = 200000;
// The most names learned, and the longest, so that folding a line stays quick.
constexpr std::size_t kMaxNames = 20000;
constexpr std::size_t kMaxName = 64;
// The most common shapes are tried two by two for what they share.
constexpr std::size_t kPaired = 400;
// The most bytes of the lines kept from the rules suggested.
constexpr std::size_t kMaxKept = std::size_t{32} * 1024 * 1024;

bool Digit(char c) { return c >= '0' && c <= '9'; }
bool Alnum(char c) { return Letter(c) || Digit(c); }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameLower(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (Lower(text[i]) != lower[i]) return false;
  }
  return true;
}

std::string LowerText(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = Lower(c);
  return lower;
}

// The articles a name may stand behind in a line, lower-cased.
constexpr std::string_view kArticles[] = {"the ", "a ", "an "};

std::string_view TakeArticle(std::string_view name) {
  for (const std::string_view article : kArticles) {
    if (name.size() > article.size() && SameLower(name.substr(0, article.size()), article)) {
      return name.substr(article.size());
    }
  }
  return name;
}

// Whether a word of a line cannot stand in a rule as it is: a brace would be read as a
// placeholder, "**" makes the rule a comment, "player=" and "monster=" a roster line, and a CR,
// an LF or a NUL would end or cut the line in the rule file.
bool Unwritable(std::string_view word) {
  for (const char c : word) {
    if (c == '{' || c == '}' || c == '\r' || c == '\n' || c == '\0') return true;
  }
  return Contains(word, "**") || Contains(word, "player=") || Contains(word, "monster=");
}

std::vector<std::string_view> Words(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  for (;;) {
    const std::size_t blank = text.find(' ', at);
    words.push_back(text.substr(at, blank == std::string_view::npos ? blank : blank - at));
    if (blank == std::string_view::npos) return words;
    at = blank + 1;
  }
}

bool Before(const TSuggestion& a, const TSuggestion& b) {
  return std::tie(b.Damage, b.Lines, a.Capture, a.Line) <
         std::tie(a.Damage, a.Lines, b.Capture, b.Line);
}

}  // namespace

std::vector<std::string_view> NamesAlsoHere(std::string_view line) {
  static constexpr std::string_view kAlsoHere = "Also here:";
  std::vector<std::string_view> names;
  const std::size_t at = line.find(kAlsoHere);
  if (at == std::string_view::npos) return names;
  std::string_view rest = line.substr(at + kAlsoHere.size());
  while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t')) rest.remove_suffix(1);
  // Without its full stop the line goes on in the next one: its last name may be cut short.
  const bool whole = rest.ends_with('.');
  if (whole) rest.remove_suffix(1);
  std::size_t from = 0;
  for (;;) {
    const std::size_t comma = rest.find(',', from);
    if (comma == std::string_view::npos && !whole) break;
    std::string_view name =
        rest.substr(from, comma == std::string_view::npos ? comma : comma - from);
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    if (!name.empty()) names.push_back(name);
    if (comma == std::string_view::npos) break;
    from = comma + 1;
  }
  return names;
}

std::string_view ProposedClass(std::string_view pattern, std::string_view example) {
  const std::string text = LowerText(pattern);
  auto holds = [&text](std::initializer_list<std::string_view> words) {
    return std::any_of(words.begin(), words.end(),
                       [&text](std::string_view word) { return Contains(text, word); });
  };
  if (holds({"heal"})) return "spell_heal";
  if (holds({" damage"})) return holds({" cast"}) ? "spell_hit" : "hit";
  if (holds({"collapses", "collapes", " dies", " dead", "killed", " slain"})) return "death";
  if (holds({", but", "miss", "dodge", "glances", "deflect"})) return "miss";
  if (holds({" at {target}"}) && example.ends_with('!')) return "miss";
  if (holds({"into the room", "the room from", "just left", "just arrived"})) return "movement";
  return "grey";
}

TSuggester::TSuggester(const TRoster& roster) {
  Add("You");
  for (std::size_t i = 0; i < roster.Size(); ++i) LearnName(roster.Name(i));
}

void TSuggester::LearnName(std::string_view name) {
  while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.remove_prefix(1);
  while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
  name = TakeArticle(name);
  // What a line calls the one it speaks of is no name ("... but your armour deflects").
  static constexpr std::string_view kPronouns[] = {
      "you", "your", "yourself", "he",   "she",   "it",      "his",      "her",
      "its", "him",  "they",     "them", "their", "someone", "something"};
  for (const std::string_view pronoun : kPronouns) {
    if (SameLower(name, pronoun)) return;
  }
  Add(name);
}

// Names are filed by their first two bytes, lower-cased.
std::uint16_t KeyAt(std::string_view text, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(Lower(text[at])) << 8 |
                                    static_cast<unsigned char>(Lower(text[at + 1])));
}

void TSuggester::Add(std::string_view name) {
  if (name.size() > kMaxName || known_.size() >= kMaxNames) return;
  if (static_cast<std::size_t>(std::count_if(name.begin(), name.end(), Letter)) < 2) return;
  // A name that starts or ends inside a word would never stand as a whole word.
  if (!Alnum(name.front()) || !Alnum(name.back())) return;
  std::string lower = LowerText(name);
  if (!known_.insert(lower).second) return;
  std::vector<std::string>& names = names_[KeyAt(lower, 0)];
  const auto at = std::find_if(names.begin(), names.end(), [&lower](const std::string& other) {
    return other.size() < lower.size();
  });
  names.insert(at, std::move(lower));
}

std::size_t TSuggester::NameAt(std::string_view line, std::size_t at) const {
  if (at + 1 >= line.size()) return 0;
  const auto found = names_.find(KeyAt(line, at));
  if (found == names_.end()) return 0;
  for (const std::string& name : found->second) {
    const std::size_t end = at + name.size();
    if (end <= line.size() && SameLower(line.substr(at, name.size()), name) &&
        (end == line.size() || !Alnum(line[end]))) {
      return name.size();
    }
  }
  return 0;
}

std::string TSuggester::ShapeOf(std::string_view line) const {
  std::string shape;
  std::size_t parties = 0;
  bool target = false;
  for (std::size_t i = 0; i < line.size();) {
    if (i == 0 || line[i - 1] == ' ') {
      const std::size_t end = std::min(line.find(' ', i), line.size());
      if (Unwritable(line.substr(i, end - i))) {
        shape += "{text}";
        i = end;
        continue;
      }
    }
    if ((i == 0 || !Alnum(line[i - 1])) && Letter(line[i])) {
      std::size_t at = i, name = NameAt(line, i);
      for (const std::string_view article : kArticles) {
        if (i + article.size() <= line.size() &&
            SameLower(line.substr(i, article.size()), article)) {
          // "The" goes with the name behind it, unless "The" alone is a name.
          if (const std::size_t after = NameAt(line, i + article.size())) {
            at = i + article.size();
            name = after;
          }
          break;
        }
      }
      if (name > 0) {
        // The one a line starts with acts; the first named after it is acted upon.
        if (i == 0 && parties == 0) {
          shape += "{source}";
        } else if (!target) {
          shape += "{target}";
          target = true;
        } else {
          shape += "{other}";
        }
        ++parties;
        i = at + name;
        continue;
      }
    }
    if (Digit(line[i])) {
      while (i < line.size() && Digit(line[i])) ++i;
      shape += "{n}";
      continue;
    }
    shape += line[i++];
  }
  return shape;
}

void TSuggester::Keep(std::string_view line) {
  if (keptBytes_ + line.size() > kMaxKept) return;
  // Digits are alike to the rules suggested, whose numbers are placeholders.
  std::string kept;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (Digit(line[i]) && i > 0 && Digit(line[i - 1])) continue;
    kept += Digit(line[i]) ? '0' : line[i];
  }
  keptBytes_ += kept.size();
  kept_.insert(std::move(kept));
}

void TSuggester::Take(std::string_view line, std::size_t capture, std::uint64_t number) {
  ++lines_;
  std::string shape = ShapeOf(line);
  auto found = shapeOf_.find(shape);
  if (found == shapeOf_.end()) {
    if (shapes_.size() >= kMaxShapes) return;
    found = shapeOf_.emplace(shape, shapes_.size()).first;
    shapes_.push_back({std::move(shape), 0, 0, 0, std::string(line), capture, number});
  }
  TShape& s = shapes_[found->second];
  ++s.Lines;
  if (line == s.Example) ++s.Same;
  s.Damage += DamageNumber(line);
}

std::vector<TSuggestion> TSuggester::Suggest() const {
  const std::size_t n = shapes_.size();
  std::vector<std::vector<std::string_view>> words(n);
  for (std::size_t s = 0; s < n; ++s) words[s] = Words(shapes_[s].Text);
  // The shapes by their telling words, for the ones a template may take.
  std::unordered_map<std::string_view, std::vector<std::size_t>> byWord;
  for (std::size_t s = 0; s < n; ++s) {
    std::unordered_set<std::string_view> seen;
    for (const std::string_view w : words[s]) {
      if (LettersOf(w) >= 2 && seen.insert(w).second) byWord[w].push_back(s);
    }
  }

  // The candidates: every shape as it is, and what two of the most common ones share, with the
  // shapes each takes.
  struct TCandidate {
    TTemplate Items;
    std::vector<std::size_t> Shapes;
    std::size_t Spans = 0;
  };
  std::vector<TCandidate> candidates;
  for (std::size_t s = 0; s < n; ++s) {
    TCandidate exact;
    for (const std::string_view w : words[s]) exact.Items.push_back({w, false});
    exact.Shapes = {s};
    candidates.push_back(std::move(exact));
  }
  std::vector<std::size_t> common(n);
  for (std::size_t s = 0; s < n; ++s) common[s] = s;
  std::stable_sort(common.begin(), common.end(), [this](std::size_t a, std::size_t b) {
    return shapes_[a].Lines > shapes_[b].Lines;
  });
  common.resize(std::min(n, kPaired));
  std::vector<char> paired(n, 0);
  for (const std::size_t s : common) paired[s] = 1;
  std::unordered_set<std::string> known;
  for (const std::size_t a : common) {
    // Only shapes that share a telling word share enough.
    std::unordered_set<std::size_t> partners;
    for (const std::string_view w : words[a]) {
      if (LettersOf(w) < 3) continue;
      for (const std::size_t b : byWord[w]) {
        if (b > a && paired[b]) partners.insert(b);
      }
    }
    std::vector<std::size_t> ordered(partners.begin(), partners.end());
    std::sort(ordered.begin(), ordered.end());
    for (const std::size_t b : ordered) {
      TTemplate shared = Shared(words[a], words[b]);
      if (shared.empty() || !known.insert(KeyOf(shared)).second) continue;
      // The shapes it may take hold its rarest telling word.
      const std::vector<std::size_t>* fewest = nullptr;
      for (const TItem& item : shared) {
        if (item.Span || LettersOf(item.Word) < 2) continue;
        const auto found = byWord.find(item.Word);
        if (found != byWord.end() && (!fewest || found->second.size() < fewest->size())) {
          fewest = &found->second;
        }
      }
      if (!fewest) continue;
      TCandidate candidate;
      candidate.Items = std::move(shared);
      for (const TItem& item : candidate.Items) candidate.Spans += item.Span ? 1 : 0;
      for (const std::size_t s : *fewest) {
        if (Follows(candidate.Items, 0, words[s], 0)) candidate.Shapes.push_back(s);
      }
      if (candidate.Shapes.size() >= 2) candidates.push_back(std::move(candidate));
    }
  }

  // Chosen greedily: the candidate that takes the most lines not yet taken, the one of fewer
  // spans of two that take as many; of those left out (banned), none.
  struct TGroup {
    std::string Rule;
    std::size_t Candidate;
    bool AsItReads;  // the rule is its first line as it reads: it takes the lines that read alike
  };
  auto choose = [&](const std::vector<char>& banned) {
    std::vector<char> taken(n, 0);
    auto gain = [&](const TCandidate& c) {
      std::uint64_t lines = 0;
      for (const std::size_t s : c.Shapes) lines += taken[s] ? 0 : shapes_[s].Lines;
      return lines;
    };
    using TRank = std::tuple<std::uint64_t, std::size_t, std::size_t>;  // gain, fewer spans, first
    std::priority_queue<TRank> queue;
    for (std::size_t c = 0; c < candidates.size(); ++c) {
      if (!banned[c]) {
        queue.emplace(gain(candidates[c]), 2 - candidates[c].Spans, candidates.size() - c);
      }
    }
    std::vector<TGroup> groups;
    while (!queue.empty()) {
      const auto [was, fewer, back] = queue.top();
      queue.pop();
      const std::size_t index = candidates.size() - back;
      const TCandidate& c = candidates[index];
      const std::uint64_t now = gain(c);
      if (now == 0) continue;
      if (now < was) {
        queue.emplace(now, fewer, back);
        continue;
      }
      const TShape* first = nullptr;
      for (const std::size_t s : c.Shapes) {
        if (taken[s]) continue;
        taken[s] = 1;
        if (!first) first = &shapes_[s];
      }
      std::string pattern = PatternOf(c.Items);
      // A shape whose words tell too little is suggested as its first line reads, when that does.
      bool asItReads = false;
      if (!Telling(pattern)) {
        asItReads = Telling(first->Example) && !Unwritable(first->Example);
        pattern = asItReads ? first->Example : "";
      }
      std::string rule = pattern.empty() ? "" : RuleOf(pattern, first->Example);
      if (!rule.empty()) groups.push_back({std::move(rule), index, asItReads});
    }
    return groups;
  };
  // A rule that would take a line the built-in recognitions write, or one that lays something
  // out, is left out, and its lines chosen for anew.
  std::vector<char> banned(candidates.size(), 0);
  std::vector<TGroup> groups;
  for (int round = 0;; ++round) {
    groups = choose(banned);
    std::vector<std::string> lines;
    for (const TGroup& group : groups) lines.push_back(group.Rule);
    const std::unique_ptr<const TRuleSet> rules = TRuleSet::FromLines(lines);
    const TClassifier classifier(*rules, TEscaping::Html, false);
    TClassifier::TScratch scratch;
    std::vector<char> takes(groups.size(), 0);
    bool any = false;
    for (const std::string& line : kept_) {
      const long rule = classifier.Examine(line, scratch).Rule;
      if (rule >= 0) takes[static_cast<std::size_t>(rule)] = any = true;
    }
    if (!any) break;
    for (std::size_t g = 0; g < groups.size(); ++g) {
      if (takes[g]) banned[groups[g].Candidate] = 1;
    }
    if (round == 8) {
      std::vector<TGroup> harmless;
      for (std::size_t g = 0; g < groups.size(); ++g) {
        if (!takes[g]) harmless.push_back(std::move(groups[g]));
      }
      groups = std::move(harmless);
      break;
    }
  }
  std::unordered_set<std::string> literal;
  for (const TGroup& group : groups) {
    if (group.AsItReads) literal.insert(group.Rule);
  }

  // Each shape goes to the first rule that takes its first line when the rules are pasted in
  // their order, as the rule set's own classifier finds it; the rules are then ordered by what
  // they took, until the order stays.
  auto assign = [this, &literal](const std::vector<TSuggestion>& order) {
    std::vector<std::string> lines;
    for (const TSuggestion& s : order) lines.push_back(s.Rule);
    const std::unique_ptr<const TRuleSet> rules = TRuleSet::FromLines(lines);
    const TClassifier classifier(*rules, TEscaping::Html, false);
    TClassifier::TScratch scratch;
    std::vector<TSuggestion> took;
    for (const TSuggestion& s : order) took.push_back({s.Rule, 0, 0, "", 0, 0});
    for (const TShape& shape : shapes_) {
      const long rule = classifier.Examine(shape.Example, scratch).Rule;
      if (rule < 0) continue;
      TSuggestion& s = took[static_cast<std::size_t>(rule)];
      const bool alike = literal.count(s.Rule) > 0;
      if (alike && shape.Same == 0) continue;
      if (s.Lines == 0 || std::tie(shape.Capture, shape.Line) < std::tie(s.Capture, s.Line)) {
        s.Example = shape.Example;
        s.Capture = shape.Capture;
        s.Line = shape.Line;
      }
      if (alike) {
        s.Lines += shape.Same;
        s.Damage += static_cast<std::int64_t>(shape.Same) * DamageNumber(shape.Example);
      } else {
        s.Lines += shape.Lines;
        s.Damage += shape.Damage;
      }
    }
    // A rule that took nothing changes nothing for those after it.
    std::erase_if(took, [](const TSuggestion& s) { return s.Lines == 0; });
    return took;
  };
  std::vector<TSuggestion> suggestions;
  for (const TGroup& group : groups) suggestions.push_back({group.Rule, 0, 0, "", 0, 0});
  for (int round = 0; round < 8; ++round) {
    suggestions = assign(suggestions);
    std::vector<TSuggestion> sorted = suggestions;
    std::stable_sort(sorted.begin(), sorted.end(), Before);
    const bool same =
        std::equal(sorted.begin(), sorted.end(), suggestions.begin(), suggestions.end(),
                   [](const TSuggestion& a, const TSuggestion& b) { return a.Rule == b.Rule; });
    if (same) return suggestions;
    suggestions = std::move(sorted);
  }
  // Counted in the order given, whatever it is.
  suggestions = assign(suggestions);
  return suggestions;
}

}  // namespace tavrix
