// The page log's kinds of message, the built-in recognitions' and the rule set's classes, and the
// flags a line's text alone tells: a line of a fight, talk, a screen laid out in columns.
#include "markup/pagekinds.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "markup/pagelog.h"
#include "text/bytes.h"
#include "text/decode.h"

namespace tavrix {

using namespace pagelog;

namespace {

// Class names of the kinds: a, b, ..., z, aa, ab, ...; never those of the colours, which are
// capitals.
std::string KindClassName(std::size_t index) {
  std::string name;
  ++index;
  while (index > 0) {
    --index;
    name.insert(name.begin(), static_cast<char>('a' + index % 26));
    index /= 26;
  }
  return name;
}

// The colour the lines of a rule's branch mostly have, as the colourizer gives it.
int ColourOfBranch(TLineKind kind) {
  switch (kind) {
    case TLineKind::Miss:
      return static_cast<int>(ColourIndex(TMark::Teal));
    case TLineKind::Hit:
    case TLineKind::Movement:
      return static_cast<int>(ColourIndex(TMark::Red));
    case TLineKind::Olive:
      return static_cast<int>(ColourIndex(TMark::Olive));
    case TLineKind::Blue:
      return static_cast<int>(ColourIndex(TMark::Blue));
    case TLineKind::Yellow:
      return static_cast<int>(ColourIndex(TMark::Yellow));
    case TLineKind::Cyan:
      return static_cast<int>(ColourIndex(TMark::Cyan));
    case TLineKind::White:
      return static_cast<int>(ColourIndex(TMark::White));
    case TLineKind::Green:
      return static_cast<int>(ColourIndex(TMark::Green));
    default:
      return kSilver;
  }
}

// The colour of the lines of a built-in recognition, as the colourizer gives it.
int ColourOfRecognition(TRecognition r) {
  using R = TRecognition;
  switch (r) {
    case R::Heading:
      return static_cast<int>(ColourIndex(TMark::Cyan));
    case R::HeardMovement:
    case R::AlsoHere:
      return static_cast<int>(ColourIndex(TMark::Purple));
    case R::Encumbrance:
    case R::Wealth:
    case R::GangChat:
    case R::Telepath:
    case R::Exits:
    case R::StatsRow:
      return static_cast<int>(ColourIndex(TMark::Green));
    case R::Broadcast:
      return static_cast<int>(ColourIndex(TMark::Yellow));
    case R::Notice:
      return static_cast<int>(ColourIndex(TMark::Teal));
    default:
      return kSilver;
  }
}

TMessageKind OfClass(std::string_view cls) {
  TMessageKind kind;
  kind.Label = "class ";
  AppendDecoded(cls, kind.Label);
  kind.Colour = ColourOfBranch(LineKindOf(cls));
  // Blows and misses that the accounting counts, misses of spells, the class meant for the rest
  // of a fight ("*Combat Engaged*"), heals and spells resisted.
  kind.Combat = DamageKindOf(cls) != TDamageKind::None || LineKindOf(cls) == TLineKind::Miss ||
                cls == "combat" || cls == "spell_heal" || cls == "spell_resist";
  return kind;
}

constexpr TNeedle kTwoBlanks("  ");
constexpr TNeedle kSays(" says");

bool StartsWith(std::string_view text, std::string_view start) {
  return text.size() >= start.size() && std::memcmp(text.data(), start.data(), start.size()) == 0;
}

// What someone says: a quote right after " says" ("Bob says \"hi\"", "Bob says, \"hi\"", "Violet
// says (to you) \"ok\""), or one's own.
bool IsTalk(std::string_view text, bool plain) {
  if (text.empty()) return false;
  if (text.front() == '-') return StartsWith(text, "--- Telepath Sent to ");
  if (text.front() == 'Y' &&
      (StartsWith(text, "You say \"") || StartsWith(text, "You gossip: ") ||
       StartsWith(text, "You auction: ") || StartsWith(text, "You gangpath: "))) {
    return true;
  }
  // A plain line holds no quote.
  if (plain) return false;
  const void* quote = std::memchr(text.data(), '"', text.size());
  if (!quote) return false;
  const std::string_view before =
      text.substr(0, static_cast<std::size_t>(static_cast<const char*>(quote) - text.data()));
  const std::size_t says = FindText(before, kSays);
  if (says == std::string_view::npos) return false;
  const std::string_view rest = before.substr(says + kSays.Text.size());
  return rest == " " || rest == ", " ||
         (rest.size() > 4 && rest.starts_with(" (") && rest.ends_with(") "));
}

// The words of the rules' deaths: "collapses with", "falls to the ground", "curls up and dies",
// "You are dead".
bool IsDeath(std::string_view text) {
  static constexpr TNeedle kDeaths[] = {TNeedle(" collap"), TNeedle(" dies"), TNeedle(" dead"),
                                        TNeedle(" falls to the ground")};
  for (const TNeedle& death : kDeaths) {
    if (FindText(text, death) != std::string_view::npos) return true;
  }
  return false;
}

// Whether a line is laid out in columns: blanks that line its words up (two or more between
// words, three or more after the end of a sentence or a label: not "sort of way.  Violet"), an
// indent deeper than a paragraph's, a rule of one character ("===================", "+----+"), or
// box drawing.
bool InColumns(std::string_view raw, bool plain) {
  std::size_t at = 0;
  while (at < raw.size() && (raw[at] == ' ' || raw[at] == '\t')) ++at;
  if (at == raw.size()) return false;
  if (at >= 5) return true;
  const char first = raw[at];
  if (first == '=' || first == '-' || first == '+' || first == '*' || first == '_' ||
      first == '|') {
    std::size_t marks = 0;
    bool rule = true;
    for (std::size_t i = at; i < raw.size() && rule; ++i) {
      const char c = raw[i];
      marks += c != ' ';
      rule = c == ' ' || c == '=' || c == '-' || c == '+' || c == '*' || c == '_' || c == '|';
    }
    if (rule && marks >= 4) return true;
  }
  for (std::size_t from = at;;) {
    const std::size_t blanks = FindText(raw.substr(from), kTwoBlanks);
    if (blanks == std::string_view::npos) break;
    std::size_t end = from + blanks + 2;
    while (end < raw.size() && raw[end] == ' ') ++end;
    if (end == raw.size()) break;
    // From a non-blank, so after one. After the end of a sentence or a label two blanks may be
    // the writer's habit; three or more line up a column.
    const char before = raw[from + blanks - 1];
    const bool stop = before == '.' || before == '!' || before == '?' || before == ':' ||
                      before == ',' || before == ';';
    if (!stop || end - (from + blanks) >= 3) return true;
    from = end;
  }
  if (plain) return false;
  // Box drawing: U+2500 to U+259F in UTF-8, bytes 179 to 223 of CP437.
  const bool utf8 = IsUtf8(raw);
  for (std::size_t i = at; i < raw.size(); ++i) {
    const auto c = static_cast<unsigned char>(raw[i]);
    if (utf8 ? c == 0xE2 && i + 1 < raw.size() &&
                   (raw[i + 1] == '\x94' || raw[i + 1] == '\x95' || raw[i + 1] == '\x96')
             : c >= 179 && c <= 223) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::uint32_t LineFlagsOf(std::string_view raw, const TMessageKind& kind, bool recognized,
                          bool plain) {
  std::uint32_t flags = 0;
  // What follows a prompt that the line starts with ("[HP=49]:You say ...").
  std::string_view text = raw;
  if (!text.empty() && text.front() == '[') {
    const std::size_t end = text.find("]:");
    if (end != std::string_view::npos) text.remove_prefix(end + 2);
  }
  if (!kind.Chat && IsTalk(text, plain)) flags |= kTalkFlag;
  if (!kind.Combat) {
    if (StartsWith(text, "You gain ") && text.size() > 9 && text[9] >= '0' && text[9] <= '9') {
      flags |= kFightFlag;
    } else if (!recognized && IsDeath(text)) {
      flags |= kFightFlag;
    }
  }
  if (InColumns(raw, plain)) flags |= kColumnsFlag;
  return flags;
}

TMessageKinds::TMessageKinds(const std::vector<std::string_view>& classes) {
  for (std::size_t r = 0; r < kRecognitions; ++r) {
    const auto recognition = static_cast<TRecognition>(r);
    TMessageKind kind;
    kind.Label = RecognitionName(recognition);
    kind.Colour = ColourOfRecognition(recognition);
    kind.Chat = recognition == TRecognition::Chat || recognition == TRecognition::GangChat ||
                recognition == TRecognition::Telepath || recognition == TRecognition::Broadcast;
    // The prompt shows the hit points a fight takes.
    kind.Combat = recognition == TRecognition::Status;
    Push(std::move(kind));
  }
  for (std::string_view cls : classes) {
    if (cls == "???" || classes_.contains(cls)) continue;
    classes_.emplace(cls, static_cast<int>(kinds_.size()));
    Push(OfClass(cls));
  }
}

void TMessageKinds::Push(TMessageKind kind) {
  kind.SetName(KindClassName(kinds_.size()));
  kinds_.push_back(std::move(kind));
}

}  // namespace tavrix
