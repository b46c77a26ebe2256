#include "rules/privacy.h"

#include <algorithm>

#include "text/bytes.h"

namespace tavrix {

namespace {

constexpr std::string_view kTellKeys[] = {" telepaths: ", "--- Telepath Sent to "};
constexpr std::string_view kChatKeys[] = {
    " gossips: ",      " auctions: ", " gangpaths: ", " says \"",      " says, \"",
    "Broadcast from ", "You say \"",  "You gossip: ", "You auction: ", "You gangpath: "};
// The keys in front of which a line names a player: a speaker, one who comes into the game or
// leaves it.
constexpr std::string_view kSpeakerKeys[] = {" gossips: ",
                                             " auctions: ",
                                             " gangpaths: ",
                                             " telepaths: ",
                                             " says \"",
                                             " says, \"",
                                             " just entered the Realm",
                                             " just left the Realm"};
constexpr std::string_view kSentTo = "--- Telepath Sent to ";
constexpr std::string_view kWho = "Current Adventurers";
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

// The player a line shows, or none: the speaker of chat, the one a telepath was sent to, a row of
// the party display.
std::string_view ShownPlayer(std::string_view line) {
  const std::string_view text = AfterPrompt(line);
  for (const std::string_view key : kSpeakerKeys) {
    const std::size_t at = text.find(key);
    if (at != std::string_view::npos && at > 0) return Trimmed(text.substr(0, at));
  }
  if (const std::size_t at = text.find(kSentTo); at != std::string_view::npos) {
    const std::string_view rest = text.substr(at + kSentTo.size());
    return Trimmed(rest.substr(0, rest.find(" ---")));
  }
  // "   Bob                   (Warrior) [ 20/ 40  50%] - Frontrank"
  if (line.find("- Frontrank") != std::string_view::npos ||
      line.find("- Backrank") != std::string_view::npos ||
      line.find("- Midrank") != std::string_view::npos) {
    const std::size_t open = line.find(" (");
    if (open != std::string_view::npos) return Trimmed(line.substr(0, open));
  }
  return {};
}

}  // namespace

bool IsTell(std::string_view line) {
  for (const std::string_view key : kTellKeys) {
    if (FindText(line, key) != std::string_view::npos) return true;
  }
  return false;
}

bool IsChat(std::string_view line) {
  if (IsTell(line)) return true;
  for (const std::string_view key : kChatKeys) {
    if (FindText(line, key) != std::string_view::npos) return true;
  }
  return false;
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

void TPseudonyms::Compile() const {
  search_ = TLiteralSet();
  for (const auto& name : names_) search_.Add(*name);
  search_.Compile();
  compiled_ = true;
}

void TPseudonyms::Learn(std::string_view line) {
  // The capturing player shows on the statistics screen.
  if (own_.empty() && line.starts_with(kStatsName)) {
    const std::string_view rest = line.substr(kStatsName.size());
    const std::string_view name = Trimmed(rest.substr(0, rest.find("  ")));
    if (IsName(name)) own_ = std::string(name);
  }
  // The who list: a heading, a rule, then a name a line up to a blank line.
  if (Contains(line, kWho)) {
    inWho_ = 1;
  } else if (inWho_ == 1) {
    inWho_ = Contains(line, "===") ? 2 : 0;
  } else if (inWho_ == 2) {
    const std::string_view text = Trimmed(line);
    if (text.empty() && sawWho_) {
      inWho_ = 0;
      sawWho_ = false;
    } else if (!text.empty()) {
      sawWho_ = true;
      const std::string_view name = Trimmed(text.substr(0, text.find(" -")));
      if (IsName(name)) AddPlayer(name);
    }
  }
  const std::string_view shown = ShownPlayer(line);
  if (IsName(shown)) AddPlayer(shown);
  if (!compiled_) Compile();
  // Those it names for the first time are numbered as they come.
  std::vector<std::pair<std::size_t, std::size_t>> found;  // place, player
  search_.Scan(line, [&](std::uint32_t id, std::size_t start) {
    const std::string_view name = search_.Text(id);
    const bool before = start == 0 || !Letter(line[start - 1]);
    const bool after = start + name.size() == line.size() || !Letter(line[start + name.size()]);
    if (before && after) found.emplace_back(start, playerOf_[id]);
  });
  std::sort(found.begin(), found.end());
  for (const auto& [start, player] : found) {
    TPlayer& p = players_[player];
    if (p.Number == 0 && !Own(p.Name)) p.Number = static_cast<std::uint32_t>(++numbered_);
  }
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
