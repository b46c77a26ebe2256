#include "rules/privacy.h"

#include <algorithm>
#include <array>

#include "text/bytes.h"

namespace tavrix {

namespace {

// What a text in a line tells of it: a private message, chat, a player named in front of it (a
// speaker, one who enters the game or leaves it), or one named after it (a telepath's address),
// a row of the party display.
struct TKey {
  std::string_view Text;
  bool Tell, Chat, Before, After, Rank;
};
constexpr TKey kKeys[] = {
    {" telepaths: ", true, true, true, false, false},
    {"--- Telepath Sent to ", true, true, false, true, false},
    {" gossips: ", false, true, true, false, false},
    {" auctions: ", false, true, true, false, false},
    {" gangpaths: ", false, true, true, false, false},
    {" says \"", false, true, true, false, false},
    {" says, \"", false, true, true, false, false},
    {"Broadcast from ", false, true, false, false, false},
    {"You say \"", false, true, false, false, false},
    {"You gossip: ", false, true, false, false, false},
    {"You auction: ", false, true, false, false, false},
    {"You gangpath: ", false, true, false, false, false},
    {" just entered the Realm", false, false, true, false, false},
    {" just left the Realm", false, false, true, false, false},
    {"- Frontrank", false, false, false, false, true},
    {"- Backrank", false, false, false, false, true},
    {"- Midrank", false, false, false, false, true},
};

// The keys, all searched for in one pass over a line.
const TLiteralSet& Keys() {
  static const TLiteralSet keys = [] {
    TLiteralSet set;
    for (const TKey& key : kKeys) set.Add(key.Text);
    set.Compile();
    return set;
  }();
  return keys;
}

// Whether the line may hold a key: each holds ':', '"' or '-' past a prompt the line starts with,
// or names the realm or a broadcast. Most lines hold none, and are let go at once.
bool MayHoldKey(std::string_view line) {
  std::string_view text = line;
  if (text.starts_with("[HP=")) {
    const std::size_t end = text.find("]:");
    if (end != std::string_view::npos) text.remove_prefix(end + 2);
  }
  // The bytes that may begin a key, looked up a byte at a time: most bytes are none of them.
  static constexpr auto kMay = [] {
    std::array<bool, 256> may{};
    for (const unsigned char c : {':', '"', '-', 'R', 'B'}) may[c] = true;
    return may;
  }();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!kMay[static_cast<unsigned char>(text[i])]) continue;
    switch (text[i]) {
      case 'R':
        if (text.substr(i).starts_with("Realm")) return true;
        break;
      case 'B':
        if (text.substr(i).starts_with("Broadcast")) return true;
        break;
      default:
        return true;
    }
  }
  return false;
}

// Calls each(key, start) for every key in the line.
template <typename F>
void ForEachKey(std::string_view line, F&& each) {
  if (!MayHoldKey(line)) return;
  Keys().Scan(line, [&](std::uint32_t id, std::size_t start) { each(kKeys[id], start); });
}

constexpr std::string_view kStatsName = "Name: ";

bool Letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool Upper(char c) { return c >= 'A' && c <= 'Z'; }

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// What follows a prompt the line starts with ("[HP=49]:gossip ..."), else the line.
std::string_view AfterPrompt(std::string_view line) {
  if (!line.starts_with("[HP=")) return line;
  const std::size_t end = line.find("]:");
  return end == std::string_view::npos ? line : line.substr(end + 2);
}

// A player's name as the game writes it: one or two words of letters, each capitalized; "You"
// is none.
bool IsName(std::string_view name) {
  if (name.empty() || name.size() > 40 || name == "You") return false;
  int words = 0;
  for (std::size_t at = 0; at < name.size();) {
    const std::size_t end = std::min(name.find(' ', at), name.size());
    const std::string_view word = name.substr(at, end - at);
    if (word.empty() || !Upper(word.front())) return false;
    for (const char c : word) {
      if (!Letter(c) && c != '\'') return false;
    }
    if (++words > 2) return false;
    at = end + 1;
  }
  return true;
}

// The player a line shows, or none: the speaker of chat, one who enters or leaves the game, the
// one a telepath was sent to, a row of the party display.
std::string_view ShownPlayer(std::string_view line) {
  std::string_view shown;
  std::size_t first = std::string_view::npos;
  ForEachKey(line, [&](const TKey& key, std::size_t start) {
    // Of several, the first in the line, as the game writes its own text first.
    if (start >= first) return;
    std::string_view name;
    if (key.Before) {
      name = AfterPrompt(line.substr(0, start));
    } else if (key.After) {
      const std::string_view rest = line.substr(start + key.Text.size());
      name = rest.substr(0, rest.find(" ---"));
    } else if (key.Rank) {
      // "   Bob                   (Warrior) [ 20/ 40  50%] - Frontrank"
      const std::size_t open = line.find(" (");
      if (open == std::string_view::npos || open > start) return;
      name = line.substr(0, open);
    } else {
      return;
    }
    first = start;
    shown = Trimmed(name);
  });
  return shown;
}

}  // namespace

bool IsTell(std::string_view line) {
  bool tell = false;
  ForEachKey(line, [&tell](const TKey& key, std::size_t) { tell = tell || key.Tell; });
  return tell;
}

bool IsChat(std::string_view line) {
  bool chat = false;
  ForEachKey(line, [&chat](const TKey& key, std::size_t) { chat = chat || key.Chat; });
  return chat;
}

std::optional<TLoginScreen> FindLoginScreen(const std::vector<std::string_view>& lines) {
  std::size_t first = lines.size(), password = lines.size();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    if (first == lines.size() && (Contains(line, "User-ID") || Contains(line, "type \"new\""))) {
      first = i;
    }
    if (Contains(line, "Enter your password")) {
      if (first == lines.size()) first = i;
      password = i;
      break;
    }
  }
  if (first == lines.size()) return std::nullopt;
  TLoginScreen login;
  login.FirstLine = first + 1;
  login.LastLine = (password < lines.size() ? password : first) + 1;
  for (std::size_t i = std::min(password, lines.size()); i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    if (const std::size_t at = line.find("Greetings, "); at != std::string_view::npos) {
      const std::string_view rest = line.substr(at + 11);
      const std::string_view name = Trimmed(rest.substr(0, rest.find(',')));
      if (IsName(name)) login.Player = std::string(name);
      login.LastLine = i + 1;
      break;
    }
    // The first game screen ends the login screen before it.
    if (i > password && (line.starts_with("[HP=") || Contains(line, "Obvious exits:"))) {
      login.LastLine = i;
      break;
    }
  }
  return login;
}

TPseudonyms::TPseudonyms(const TRoster& roster) {
  for (std::size_t i = 0; i < roster.Size(); ++i) {
    if (roster.KindAt(i) == TKind::Player) AddPlayer(Trimmed(roster.Name(i)));
  }
  // The roster's players are those every thread can spot in a line before any is taken.
  for (const auto& name : names_) known_.Add(*name);
  known_.Compile();
  Compile();
}

void TPseudonyms::SetOwnName(std::string_view name) {
  if (name.empty() || !own_.empty()) return;
  own_ = std::string(name);
}

void TPseudonyms::AddName(std::string_view name, std::size_t player) {
  if (name.empty() || byName_.contains(std::string(name))) return;
  byName_.emplace(std::string(name), player);
  names_.push_back(std::make_unique<std::string>(name));
  playerOf_.push_back(player);
  compiled_ = false;
}

void TPseudonyms::AddPlayer(std::string_view name) {
  if (!IsName(name) || Own(name) || byName_.contains(std::string(name))) return;
  const std::string_view first = name.substr(0, name.find(' '));
  // The first word alone names a known player already: the same one, by the whole name.
  if (const auto known = byName_.find(std::string(first)); known != byName_.end()) {
    AddName(name, known->second);
    return;
  }
  players_.push_back(TPlayer{std::string(name), 0});
  AddName(name, players_.size() - 1);
  AddName(first, players_.size() - 1);
}

void TPseudonyms::Compile() {
  search_ = TLiteralSet();
  for (const auto& name : names_) search_.Add(*name);
  search_.Compile();
  compiled_ = true;
}

void TPseudonyms::Spot(std::string_view line, std::uint64_t number, std::vector<TSeenPlayer>& seen,
                       TNamed* named) const {
  using W = TSeenPlayer::TWay;
  // The capturing player shows on the statistics screen.
  if (line.starts_with(kStatsName)) {
    const std::string_view rest = line.substr(kStatsName.size());
    const std::string_view name = Trimmed(rest.substr(0, rest.find("  ")));
    if (IsName(name)) seen.push_back({number, W::Own, std::string(name)});
  }
  // A row of the who list: a name set in deep, then a dash and a title.
  if (line.starts_with("        ")) {
    const std::string_view text = Trimmed(line);
    const std::size_t dash = text.find(" -");
    if (dash != std::string_view::npos) {
      const std::string_view name = Trimmed(text.substr(0, dash));
      if (IsName(name)) seen.push_back({number, W::Shown, std::string(name)});
    }
  }
  const std::string_view shown = ShownPlayer(line);
  if (IsName(shown)) seen.push_back({number, W::Shown, std::string(shown)});
  // The roster's players it names, in the order it names them.
  const std::size_t from = seen.size();
  known_.Scan(line, [&](std::uint32_t id, std::size_t start) {
    const std::string_view name = known_.Text(id);
    const bool before = start == 0 || !Letter(line[start - 1]);
    const bool after = start + name.size() == line.size() || !Letter(line[start + name.size()]);
    if (!before || !after) return;
    if (named) {
      if (named->at_.size() <= id) named->at_.resize(known_.Size(), 0);
      if (named->at_[id] == named->stretch_) return;
      named->at_[id] = named->stretch_;
    }
    seen.push_back({start, W::Named, std::string(name)});
  });
  std::sort(seen.begin() + static_cast<std::ptrdiff_t>(from), seen.end(),
            [](const TSeenPlayer& a, const TSeenPlayer& b) { return a.Line < b.Line; });
  for (std::size_t i = from; i < seen.size(); ++i) seen[i].Line = number;
}

void TPseudonyms::Take(const std::vector<TSeenPlayer>& seen) {
  using W = TSeenPlayer::TWay;
  for (const TSeenPlayer& player : seen) {
    if (player.Way == W::Own) {
      SetOwnName(player.Name);
      continue;
    }
    if (player.Way == W::Shown) AddPlayer(player.Name);
    // Those named for the first time are numbered as they come.
    const auto known = byName_.find(player.Name);
    if (known == byName_.end()) continue;
    TPlayer& p = players_[known->second];
    if (p.Number == 0 && !Own(p.Name)) p.Number = static_cast<std::uint32_t>(++numbered_);
  }
  if (!compiled_) Compile();
}

void TPseudonyms::Learn(std::string_view line) {
  std::vector<TSeenPlayer> seen;
  Spot(line, 0, seen);
  Take(seen);
}

bool TPseudonyms::Own(std::string_view name) const {
  // A player's first name is the player's own in the game: no two players share one.
  if (own_.empty()) return false;
  const std::string_view own = own_;
  return name.substr(0, name.find(' ')) == own.substr(0, own.find(' '));
}

bool TPseudonyms::Replace(std::string_view line, std::string& out) const {
  if (numbered_ == 0) return false;
  // The longest name at each place, the places in order, none overlapping.
  std::vector<std::pair<std::size_t, std::uint32_t>> found;
  search_.Scan(line, [&](std::uint32_t id, std::size_t start) {
    const std::string_view name = search_.Text(id);
    const bool before = start == 0 || !Letter(line[start - 1]);
    const bool after = start + name.size() == line.size() || !Letter(line[start + name.size()]);
    const TPlayer& player = players_[playerOf_[id]];
    if (before && after && player.Number != 0 && !Own(player.Name)) found.emplace_back(start, id);
  });
  if (found.empty()) return false;
  std::sort(found.begin(), found.end(), [&](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    return search_.Text(a.second).size() > search_.Text(b.second).size();
  });
  std::string text;
  std::size_t at = 0;
  for (const auto& [start, id] : found) {
    if (start < at) continue;
    text.append(line.substr(at, start - at));
    text += PseudonymOf(players_[playerOf_[id]]);
    at = start + search_.Text(id).size();
  }
  text.append(line.substr(at));
  out = std::move(text);
  return true;
}

std::string TPseudonyms::Rename(std::string_view name) const {
  const std::string_view trimmed = Trimmed(name);
  const auto known = byName_.find(std::string(trimmed));
  if (known == byName_.end()) return std::string(name);
  const TPlayer& player = players_[known->second];
  if (player.Number == 0 || Own(player.Name)) return std::string(name);
  return PseudonymOf(player);
}

}  // namespace tavrix
