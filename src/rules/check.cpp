#include "rules/check.h"

#include <algorithm>
#include <cerrno>
#include <unordered_map>

#include "rules/classes.h"
#include "rules/literals.h"
#include "rules/pattern.h"
#include "rules/ruleset.h"
#include "text/bytes.h"
#include "text/failure.h"
#include "text/paths.h"
#include "text/textfile.h"

namespace tavrix {

namespace {

constexpr std::string_view kBuiltInClasses[] = {"hit",
                                                "miss",
                                                "spell_miss",
                                                "spell_hit",
                                                "spell_hit_room",
                                                "special_hit_red",
                                                "special_hit_blue",
                                                "special_hit_grey",
                                                "special_hit_yellow",
                                                "red",
                                                "combat",
                                                "brown",
                                                "spell",
                                                "spell_heal",
                                                "grey",
                                                "yellow",
                                                "spell_resist",
                                                "white",
                                                "action",
                                                "movement",
                                                "heal",
                                                "death",
                                                "???"};

// Edits between two texts, neighbours swapped counting as one; anything above limit as limit + 1.
std::size_t Edits(std::string_view a, std::string_view b, std::size_t limit) {
  const std::size_t n = a.size(), m = b.size();
  if ((n > m ? n - m : m - n) > limit) return limit + 1;
  // Three rows of the table: two back, one back, this one.
  std::vector<std::size_t> before(m + 1), last(m + 1), row(m + 1);
  for (std::size_t j = 0; j <= m; ++j) last[j] = j;
  for (std::size_t i = 1; i <= n; ++i) {
    row[0] = i;
    std::size_t least = row[0];
    for (std::size_t j = 1; j <= m; ++j) {
      const std::size_t change = last[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
      row[j] = std::min({last[j] + 1, row[j - 1] + 1, change});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        row[j] = std::min(row[j], before[j - 2] + 1);
      }
      least = std::min(least, row[j]);
    }
    if (least > limit) return limit + 1;
    std::swap(before, last);
    std::swap(last, row);
  }
  return std::min(last[m], limit + 1);
}

// A text for a message: in quotes, control bytes escaped.
std::string Quoted(std::string_view text) {
  std::string out = "\"";
  AppendVisible(out, text);
  out += '"';
  return out;
}

bool Blank(char c) { return c == ' ' || c == '\t'; }
bool WordByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && Blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && Blank(text.back())) text.remove_suffix(1);
  return text;
}

std::string LowerAscii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

// The roster's key that a rule's class stands for, "player" of "player ", "Player" or "palyer":
// a roster entry is told by "player=" or "monster=" as written, so these are read as rules.
std::string_view RosterKeyLike(std::string_view cls) {
  const std::string folded = LowerAscii(TrimBlanks(cls));
  for (const std::string_view key : {std::string_view("player"), std::string_view("monster")}) {
    if (folded == key || (folded.size() >= 5 && Edits(folded, key, 1) <= 1)) return key;
  }
  return {};
}

// What a rule asks of a line, as its cut pattern does: its texts in quotes, each once.
std::string AsksFor(const TFragments& cut) {
  std::vector<std::string_view> texts = {cut.First};
  if (!cut.Second.empty()) {
    texts.push_back(cut.Second);
    if (!cut.Third.empty()) texts.push_back(cut.Third);
  }
  std::string asks;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const auto before = texts.begin() + static_cast<std::ptrdiff_t>(i);
    if (std::find(texts.begin(), before, texts[i]) != before) continue;
    if (!asks.empty()) asks += " and ";
    asks += Quoted(texts[i]);
  }
  return asks;
}

// The first brace of a pattern that does not pair as a placeholder's ("{" to the first "}" after
// it) would have it: a "{" with another "{" before its "}", one never closed, a "}" closing
// nothing. Fixed is the pattern with each of them put right as a placeholder word suggests.
struct TBraceTrouble {
  enum class TKind { None, Swallows, Unclosed, Stray };
  TKind Kind = TKind::None;
  std::string_view Read;  // the placeholder as read, from the "{"; the word and "}" of a stray one
  std::string Fixed;
};

TBraceTrouble BraceTroubleOf(std::string_view p) {
  TBraceTrouble trouble;
  auto found = [&](TBraceTrouble::TKind kind, std::string_view read) {
    if (trouble.Kind != TBraceTrouble::TKind::None) return;
    trouble.Kind = kind;
    trouble.Read = read;
  };
  std::string& fixed = trouble.Fixed;
  std::size_t i = 0;
  while (i < p.size()) {
    const char c = p[i];
    if (c == '{') {
      const std::size_t close = p.find('}', i + 1), open = p.find('{', i + 1);
      if (close != std::string_view::npos && (open == std::string_view::npos || close < open)) {
        fixed.append(p.substr(i, close + 1 - i));
        i = close + 1;
        continue;
      }
      // The placeholder's word, closed; a "{" without one is left out.
      std::size_t word = i + 1;
      while (word < p.size() && WordByte(p[word])) ++word;
      if (close == std::string_view::npos) {
        found(TBraceTrouble::TKind::Unclosed, p.substr(i));
      } else {
        found(TBraceTrouble::TKind::Swallows, p.substr(i, close + 1 - i));
      }
      if (word > i + 1) fixed.append(p.substr(i, word - i)).push_back('}');
      i = word > i + 1 ? word : i + 1;
      continue;
    }
    if (c == '}') {
      // The word before it is the placeholder's: opened; a "}" after no word is left out.
      std::size_t word = fixed.size();
      while (word > 0 && WordByte(fixed[word - 1])) --word;
      std::size_t start = i;
      while (start > 0 && WordByte(p[start - 1])) --start;
      found(TBraceTrouble::TKind::Stray, p.substr(start, i + 1 - start));
      if (word < fixed.size()) {
        fixed.insert(word, "{");
        fixed.push_back('}');
      }
      ++i;
      continue;
    }
    fixed.push_back(c);
    ++i;
  }
  return trouble;
}

// The literal pieces of a pattern whose braces pair, in order, as the cutter takes them: the
// texts before, between and after its placeholders, the empty ones between placeholders side by
// side included.
std::vector<std::string_view> PiecesOf(std::string_view p) {
  std::vector<std::string_view> pieces;
  auto skipPlaceholder = [&p] { p.remove_prefix(p.find('}') + 1); };
  if (!p.empty() && p.front() == '{') skipPlaceholder();
  for (;;) {
    const std::size_t open = p.find('{');
    pieces.push_back(p.substr(0, open));
    if (open == std::string_view::npos) break;
    p.remove_prefix(open);
    skipPlaceholder();
  }
  return pieces;
}

// Watches the bytes a rule file is read with, up to its first byte 26, for the kinds of line end
// it uses.
class TLineEndWatch : public TFileSystem {
 public:
  explicit TLineEndWatch(TFileSystem& fs) : fs_(fs) {}

  int Open(const char* path, int flags, mode_t mode) override {
    crLf_ = loneLf_ = afterCr_ = ended_ = false;
    return fs_.Open(path, flags, mode);
  }
  ssize_t Read(int fd, void* buffer, size_t size) override {
    const ssize_t got = fs_.Read(fd, buffer, size);
    if (got > 0) Watch(static_cast<const char*>(buffer), static_cast<std::size_t>(got));
    return got;
  }
  ssize_t Write(int fd, const void* buffer, size_t size) override {
    return fs_.Write(fd, buffer, size);
  }
  int Close(int fd) override { return fs_.Close(fd); }
  int Stat(const char* path, struct stat* info) override { return fs_.Stat(path, info); }
  int FStat(int fd, struct stat* info) override { return fs_.FStat(fd, info); }

  bool Mixed() const { return crLf_ && loneLf_; }

 private:
  void Watch(const char* bytes, std::size_t size) {
    for (std::size_t i = 0; i < size && !ended_; ++i) {
      const char c = bytes[i];
      if (c == 26) {
        ended_ = true;
      } else if (c == '\n') {
        (afterCr_ ? crLf_ : loneLf_) = true;
      }
      afterCr_ = c == '\r';
    }
  }

  TFileSystem& fs_;
  bool crLf_ = false, loneLf_ = false, afterCr_ = false, ended_ = false;
};

class TChecker {
 public:
  explicit TChecker(TFileSystem& fs) : limited_(fs), watch_(limited_) {}

  TRuleCheck Check(std::string_view folder);

 private:
  struct TEntry {
    std::string Text;
    std::uint32_t File, Line;
  };
  struct TOrdered {
    int File;  // -1 for the folder
    std::uint32_t Line;
    std::size_t Order;
    TRuleFinding Finding;
  };

  // Whether the file is there, readable or not.
  bool ReadFile(std::string_view folder, std::uint32_t f);
  void Warn(int file, std::uint32_t line, std::string text) {
    const std::string& path = file < 0 ? folder_ : paths_[file];
    findings_.push_back({file, line, findings_.size(), {path, line, false, std::move(text)}});
  }
  void Error(std::uint32_t file, std::string text) {
    unread_ = true;
    findings_.push_back(
        {static_cast<int>(file), 0, findings_.size(), {paths_[file], 0, true, std::move(text)}});
  }
  // Where a rule or roster line is, for a message about another one.
  std::string Where(const TEntry& entry) const {
    std::string where;
    AppendVisible(where, paths_[entry.File]);
    return where + ":" + std::to_string(entry.Line);
  }
  void CheckClass(const TEntry& rule);
  void CheckPattern(const TEntry& rule);
  void CheckPlayers();
  std::string ClassFinding(std::string_view cls) const;
  void CheckRoster();
  void CheckHidden();

  TRuleFileReads limited_;  // as the rule set reads them: up to the limit of a rule file
  TLineEndWatch watch_;
  std::string folder_;
  std::string paths_[2];
  bool found_[2] = {false, false};
  bool unread_ = false;  // a rule file could not be read whole
  std::vector<TEntry> rules_, roster_;
  std::vector<TOrdered> findings_;
  std::unordered_map<std::string, std::string> classFindings_;  // by class; empty: none
  std::uint64_t compared_ = 0;  // texts found within a rule's own, and rules compared with it
  std::uint64_t looked_ = 0;    // the work of the search for hidden rules
};

bool TChecker::ReadFile(std::string_view folder, std::uint32_t f) {
  paths_[f] = RuleFilePath(folder, f);
  TTextInput file(watch_);
  try {
    file.Open(paths_[f], false);  // as the rule set reads it: nothing waits for a FIFO
  } catch (const TIOFailure& failure) {
    // A missing rule file is simply not used.
    if (failure.Code() == ENOENT || failure.Code() == ENOTDIR) return false;
    Error(f, failure.Code() == EISDIR ? std::string(failure.what()) + ": it is a folder"
                                      : failure.what());
    return true;
  }
  std::uint32_t number = 0, firstLf = 0;
  bool nul = false;
  try {
    std::string line;
    while (!file.AtEnd()) {
      file.ReadLine(line);
      ++number;
      if (!nul && line.find('\0') != std::string::npos) {
        nul = true;
        Warn(static_cast<int>(f), number,
             "the file holds NUL bytes, the first on this line: is it a rule file?");
      }
      if (firstLf == 0 && line.find('\n') != std::string::npos) firstLf = number;
      switch (EntryKindOf(line)) {
        case TEntryKind::Skipped:
          break;
        case TEntryKind::Roster:
          roster_.push_back({line, f, number});
          break;
        case TEntryKind::Rule:
          rules_.push_back({line, f, number});
          break;
      }
    }
    file.Close();
  } catch (const TIOFailure& failure) {
    Error(f, std::string(failure.what()) +
                 (number > 0 ? " after line " + std::to_string(number) : std::string()));
    return true;
  }
  // Said as the file was read: the reader keeps an LF alone within its line, or ends the line.
  if (watch_.Mixed() && firstLf != 0) {
    Warn(static_cast<int>(f), firstLf,
         "line ends mix CR LF and LF alone: lines end at CR (with an LF right after it), and an "
         "LF alone, as on this line, stays part of its line");
  } else if (watch_.Mixed()) {
    Warn(static_cast<int>(f), 1,
         "line ends mix CR LF and LF alone: both end a line, as the first line end is an LF");
  }
  return true;
}

std::string TChecker::ClassFinding(std::string_view cls) const {
  if (LineKindOf(cls) != TLineKind::Other || EventKindOf(cls) != TEventKind::None) return {};
  if (cls.empty()) return "empty class: its lines are written silver";
  std::string text = "the class " + Quoted(cls) + " is not built in: its lines are written silver";
  if (DamageKindOf(cls) == TDamageKind::Special) text += ", counted as a special attack";
  const std::string_view near = NearestClass(cls);
  if (!near.empty()) text += " (did you mean " + Quoted(near) + "?)";
  return text;
}

void TChecker::CheckClass(const TEntry& rule) {
  const int file = static_cast<int>(rule.File);
  if (Pos("=", rule.Text) == 0) {
    std::string text =
        "no \"=\": a rule with an empty class and the whole line as its pattern; its lines are "
        "written silver";
    // "player Alice": a roster entry without its "=".
    const std::string_view line = TrimBlanks(rule.Text);
    const std::size_t blank = line.find(' ');
    const std::string_view key = RosterKeyLike(line.substr(0, blank));
    if (!key.empty() && blank != std::string_view::npos) {
      text += " (did you mean " +
              Quoted(std::string(key) + "=" + std::string(TrimBlanks(line.substr(blank)))) + "?)";
    }
    Warn(file, rule.Line, std::move(text));
    return;
  }
  const std::string_view cls = SplitRule(rule.Text).Class;
  if (const std::string_view key = RosterKeyLike(cls); !key.empty()) {
    Warn(
        file, rule.Line,
        "read as a rule of the class " + Quoted(cls) + ": a roster entry holds \"" +
            std::string(key) +
            "=\" just so, in small letters with no blank before \"=\" (did you mean " +
            Quoted(std::string(key) + "=" + std::string(TrimBlanks(SplitRule(rule.Text).Pattern))) +
            "?)");
    return;
  }
  auto [at, added] = classFindings_.try_emplace(std::string(cls));
  if (added) at->second = ClassFinding(cls);
  if (!at->second.empty()) Warn(static_cast<int>(rule.File), rule.Line, at->second);
}

void TChecker::CheckPattern(const TEntry& rule) {
  const int file = static_cast<int>(rule.File);
  const TRuleText split = SplitRule(rule.Text);
  const std::string_view pattern = split.Pattern;
  const TFragments cut = CutPattern(pattern);
  // What the rule would be with its pattern put right.
  auto meant = [&](std::string_view fixed) {
    std::string line;
    if (Pos("=", rule.Text) != 0) line = std::string(split.Class) + "=";
    line += fixed;
    return " (did you mean " + Quoted(line) + "?)";
  };
  const TBraceTrouble braces = BraceTroubleOf(pattern);
  std::string brace;
  switch (braces.Kind) {
    case TBraceTrouble::TKind::None:
      break;
    case TBraceTrouble::TKind::Swallows:
      brace = "the \"{\" of " + Quoted(braces.Read) +
              " is not closed before the next \"{\", so all of it is read as one placeholder";
      break;
    case TBraceTrouble::TKind::Unclosed:
      brace = "the \"{\" of " + Quoted(braces.Read) +
              " is never closed, so nothing from it on is looked for";
      break;
    case TBraceTrouble::TKind::Stray:
      brace = "the \"}\" of " + Quoted(braces.Read) +
              " closes no placeholder, so it is looked for as text";
      break;
  }
  if (cut.First.empty()) {
    std::string why = "its pattern is empty";
    if (!brace.empty()) {
      why = brace + meant(braces.Fixed);
    } else if (!pattern.empty()) {
      why = "its pattern begins with two placeholders";
      bool text = false;
      for (const std::string_view piece : PiecesOf(pattern)) text = text || !piece.empty();
      if (!text) why = "its pattern is placeholders only";
    }
    Warn(file, rule.Line, "the rule never matches: " + why);
    return;
  }
  if (!brace.empty()) {
    Warn(file, rule.Line,
         brace + ", and the rule asks only for " + AsksFor(cut) + meant(braces.Fixed));
    return;
  }

  // A piece of text the cut leaves out: the line need not hold it.
  const std::vector<std::string_view> pieces = PiecesOf(pattern);
  auto used = [&](std::string_view piece) {
    auto same = [&](std::string_view f) {
      return f.data() == piece.data() && f.size() == piece.size();
    };
    return same(cut.First) || (!cut.Second.empty() && (same(cut.Second) || same(cut.Third)));
  };
  std::size_t left = 0;
  while (left < pieces.size() && (pieces[left].empty() || used(pieces[left]))) ++left;
  if (left == pieces.size()) return;
  const std::string_view piece = pieces[left];
  // Two placeholders side by side give an empty piece, after which nothing more is looked for.
  std::size_t side = 1;
  while (side < left && !pieces[side].empty()) ++side;
  if (side < left) {
    // The second of the two is left out.
    const std::size_t at = static_cast<std::size_t>(pieces[side].data() - pattern.data());
    const std::size_t end = pattern.find('}', at) + 1;
    const std::size_t open = pattern.rfind('{', at - 1);
    std::string fixed(pattern);
    fixed.erase(at, end - at);
    Warn(file, rule.Line,
         Quoted(piece) + " is never looked for: the placeholders " +
             Quoted(pattern.substr(open, end - open)) +
             " stand side by side, which ends what is looked for" + meant(fixed));
    return;
  }
  // The pattern up to its last piece looked for, and the placeholders right after it.
  const std::string_view last = !cut.Third.empty() && !cut.Second.empty() ? cut.Third
                                : !cut.Second.empty()                     ? cut.Second
                                                                          : cut.First;
  std::size_t end = static_cast<std::size_t>(last.data() - pattern.data()) + last.size();
  while (end < pattern.size() && pattern[end] == '{') end = pattern.find('}', end) + 1;
  const std::string_view fixed = pattern.substr(0, end);
  if (left >= 3) {
    Warn(file, rule.Line,
         Quoted(piece) +
             " is never looked for: a pattern is looked for as its first three pieces of text "
             "between placeholders" +
             meant(fixed));
  } else {
    Warn(file, rule.Line,
         "the last piece " + Quoted(piece) +
             " is never looked for: one of fewer than three characters counts only as the second "
             "piece of a pattern that starts with text" +
             meant(fixed));
  }
}

void TChecker::CheckPlayers() {
  // The summary has a row for each player listed; the game writes the capturing player's own
  // lines "You ...".
  bool players = false, you = false;
  for (const TEntry& entry : roster_) {
    if (!Contains(entry.Text, "player")) continue;
    const std::string_view name =
        TrimBlanks(std::string_view(entry.Text).substr(Pos("=", entry.Text)));
    if (name.empty()) continue;
    players = true;
    you = you || LowerAscii(name) == "you";
  }
  if (you) return;
  const int file = found_[0] ? 0 : 1;
  Warn(file, 0,
       players
           ? "player=You is not listed: your own blows (the game's \"You slash ...\") count for "
             "nobody in the damage summary, and your spells for the last attacker: add "
             "player=You"
           : "no player is listed: the damage summary will be empty: add player=You, and "
             "player=NAME for each other player of your party");
}

void TChecker::CheckRoster() {
  struct TListed {
    std::size_t Entry;
    bool Player;
  };
  std::unordered_map<std::string, TListed> listed;
  for (std::size_t i = 0; i < roster_.size(); ++i) {
    const TEntry& entry = roster_[i];
    const std::string_view name = std::string_view(entry.Text).substr(Pos("=", entry.Text));
    const int file = static_cast<int>(entry.File);
    if (name.empty()) {
      Warn(file, entry.Line, "empty roster name: the line names nobody");
      continue;
    }
    if (const std::string_view trimmed = TrimBlanks(name); trimmed.size() != name.size()) {
      // A name is found in a line as written, blanks and all.
      const std::string_view key = std::string_view(entry.Text).substr(0, Pos("=", entry.Text));
      Warn(file, entry.Line,
           trimmed.empty()
               ? "the roster name " + Quoted(name) +
                     " is blanks only, which every line with a blank holds (did you mean to write "
                     "a name after \"=\"?)"
               : "the roster name " + Quoted(name) + (Blank(name.front()) ? " begins" : " ends") +
                     " with a blank, which a line must hold too for the name to be found (did you "
                     "mean " +
                     Quoted(std::string(key) + std::string(trimmed)) + "?)");
    }
    // Names are found in lines with letters compared without case, so "Bob" and "BOB" are one.
    const bool player = Contains(entry.Text, "player");
    const auto [at, added] = listed.try_emplace(UpperAscii(name), TListed{i, player});
    if (added) continue;
    const TEntry& first = roster_[at->second.Entry];
    const std::string_view firstName = std::string_view(first.Text).substr(Pos("=", first.Text));
    std::string as = firstName == name ? "" : " as " + Quoted(firstName);
    if (at->second.Player == player) {
      Warn(file, entry.Line,
           "the roster name " + Quoted(name) + " is listed twice (first" + as + " at " +
               Where(first) + ")");
    } else {
      Warn(file, entry.Line,
           "the roster name " + Quoted(name) + " is listed as a " +
               (player ? "player" : "monster") + " here and as a " +
               (player ? "monster" : "player") + as + " at " + Where(first) +
               "; the first listing decides");
    }
  }
}

// A later rule is hidden by an earlier one when each text the earlier one asks of a line lies
// within a text the later one asks for: every line the later one matches, the earlier one matches
// first. Rules asking for the same texts are grouped, so only the first of a group is compared
// with the others; each is filed under the one of its texts that the fewest groups ask for, and
// the texts lying within a rule's own are found in one pass over them.
void TChecker::CheckHidden() {
  const std::size_t n = rules_.size();
  constexpr std::uint32_t kNone = 0xFFFFFFFFu;
  // Every text asked for under its own number; the texts stay in the rules' lines.
  TLiteralSet finder;
  struct TAsks {
    std::uint32_t Text[3];
    std::uint32_t Count = 0;
  };
  std::vector<TAsks> asks(n);
  std::vector<std::uint32_t> firstOf(n, kNone);  // the first rule asking for the same texts
  std::unordered_map<std::string_view, std::uint32_t> sameLine;
  std::unordered_map<std::string, std::uint32_t> sameTexts;
  for (std::size_t r = 0; r < n; ++r) {
    const TEntry& rule = rules_[r];
    const int file = static_cast<int>(rule.File);
    const TFragments cut = CutPattern(SplitRule(rule.Text).Pattern);
    // Said by CheckPattern.
    if (cut.First.empty()) continue;
    const auto [same, added] = sameLine.try_emplace(rule.Text, static_cast<std::uint32_t>(r));
    if (!added) {
      Warn(file, rule.Line,
           "the same rule as " + Where(rules_[same->second]) +
               ", which comes first: this one never decides a line");
      firstOf[r] = same->second;
      continue;
    }
    TAsks& a = asks[r];
    auto ask = [&](std::string_view piece) {
      const std::uint32_t id = finder.Add(piece);
      for (std::uint32_t k = 0; k < a.Count; ++k) {
        if (a.Text[k] == id) return;
      }
      a.Text[a.Count++] = id;
    };
    ask(cut.First);
    if (!cut.Second.empty()) {
      ask(cut.Second);
      if (!cut.Third.empty()) ask(cut.Third);
    }
    std::sort(a.Text, a.Text + a.Count);
    const std::string key(reinterpret_cast<const char*>(a.Text), a.Count * sizeof a.Text[0]);
    const auto [group, first] = sameTexts.try_emplace(key, static_cast<std::uint32_t>(r));
    if (!first) firstOf[r] = group->second;
  }

  // How many groups ask for each text; each group is filed under its least asked-for text.
  std::vector<std::uint32_t> asked(finder.Size(), 0);
  for (std::size_t r = 0; r < n; ++r) {
    if (asks[r].Count == 0 || firstOf[r] != kNone) continue;
    for (std::uint32_t k = 0; k < asks[r].Count; ++k) ++asked[asks[r].Text[k]];
  }
  std::vector<std::vector<std::uint32_t>> filed(finder.Size());
  // Only the texts a group is filed under are looked for.
  for (std::size_t r = 0; r < n; ++r) {
    const TAsks& a = asks[r];
    if (a.Count == 0 || firstOf[r] != kNone) continue;
    std::uint32_t key = a.Text[0];
    for (std::uint32_t k = 1; k < a.Count; ++k) {
      const std::uint32_t t = a.Text[k];
      if (asked[t] < asked[key] ||
          (asked[t] == asked[key] && finder.Text(t).size() > finder.Text(key).size())) {
        key = t;
      }
    }
    filed[key].push_back(static_cast<std::uint32_t>(r));
  }
  std::vector<bool> sought(finder.Size());
  for (std::size_t t = 0; t < finder.Size(); ++t) sought[t] = !filed[t].empty();
  finder.Compile(sought);

  // Whether each text rule e asks for lies within one that rule r asks for.
  auto within = [&](std::uint32_t e, std::size_t r) {
    for (std::uint32_t i = 0; i < asks[e].Count; ++i) {
      bool found = false;
      for (std::uint32_t j = 0; j < asks[r].Count && !found; ++j) {
        found = Contains(finder.Text(asks[r].Text[j]), finder.Text(asks[e].Text[i]));
      }
      if (!found) return false;
    }
    return true;
  };
  std::vector<std::uint32_t> seen(finder.Size(), kNone);
  std::vector<std::uint32_t> hider(n, kNone);
  TLiteralSet::TOnce once;
  for (std::size_t r = 0; r < n; ++r) {
    const TAsks& a = asks[r];
    if (a.Count == 0) continue;
    if (firstOf[r] != kNone) {
      // A rule asking for the same texts as an earlier one: a duplicate is reported as such; any
      // other is hidden by whatever hides the first of its group, or by that one.
      const std::uint32_t f = firstOf[r];
      hider[r] = hider[f] != kNone ? hider[f] : f;
      continue;
    }
    std::uint32_t best = static_cast<std::uint32_t>(r);
    // Each text within the rule's own once, however often it stands there: a rule's texts may
    // hold a great many texts within texts.
    for (std::uint32_t k = 0; k < a.Count; ++k) {
      for (const std::uint32_t text : finder.ScanDistinct(finder.Text(a.Text[k]), once)) {
        ++compared_;
        if (seen[text] == r) continue;
        seen[text] = static_cast<std::uint32_t>(r);
        for (const std::uint32_t e : filed[text]) {
          if (e >= best) break;
          ++compared_;
          if (within(e, r)) {
            best = e;
            break;
          }
        }
      }
    }
    if (best != r) hider[r] = best;
  }
  looked_ = once.Looked() + compared_;
  for (std::size_t r = 0; r < n; ++r) {
    if (hider[r] == kNone) continue;
    const TEntry& earlier = rules_[hider[r]];
    Warn(static_cast<int>(rules_[r].File), rules_[r].Line,
         "hidden by " + Where(earlier) + " " + Quoted(earlier.Text) +
             ": that earlier rule matches every line this one matches");
  }
}

TRuleCheck TChecker::Check(std::string_view folder) {
  folder_ = folder.empty() ? "." : std::string(folder);
  found_[0] = ReadFile(folder, 0);
  found_[1] = ReadFile(folder, 1);
  if (!found_[0] && !found_[1]) {
    std::string shown;
    AppendVisible(shown, folder_);
    Warn(-1, 0,
         "no data.txt or QVZdata.txt in this folder (tavrix2html --init-rules NAME --rules " +
             shown + " writes the starter rules into it)");
  }
  for (const TEntry& rule : rules_) CheckClass(rule);
  for (const TEntry& rule : rules_) CheckPattern(rule);
  CheckHidden();
  CheckRoster();
  // The players of a file that could not be read are not known.
  if ((found_[0] || found_[1]) && !unread_) CheckPlayers();

  TRuleCheck check;
  check.Rules = rules_.size();
  check.RosterNames = roster_.size();
  check.Looked = looked_;
  std::stable_sort(findings_.begin(), findings_.end(), [](const TOrdered& a, const TOrdered& b) {
    if (a.File != b.File) return a.File < b.File;
    if (a.Line != b.Line) return a.Line < b.Line;
    return a.Order < b.Order;
  });
  check.Findings.reserve(findings_.size());
  for (TOrdered& f : findings_) check.Findings.push_back(std::move(f.Finding));
  return check;
}

}  // namespace

TRuleCheck CheckRules(std::string_view folder, TFileSystem& fs) {
  TChecker checker(fs);
  return checker.Check(folder);
}

std::string FindingLine(const TRuleFinding& finding) {
  std::string line;
  AppendVisible(line, finding.File);
  if (finding.Line > 0) line += ":" + std::to_string(finding.Line);
  line += finding.Error ? ": error: " : ": warning: ";
  line += finding.Text;
  return line;
}

std::string_view NearestClass(std::string_view cls) {
  std::string_view nearest;
  std::size_t best = 3;
  for (const std::string_view known : kBuiltInClasses) {
    const std::size_t d = Edits(cls, known, 2);
    // Not a class of one or two letters for one that shares none of them.
    if (d < best && d < cls.size()) {
      best = d;
      nearest = known;
    }
  }
  return nearest;
}

}  // namespace tavrix
