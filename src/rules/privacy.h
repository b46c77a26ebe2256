// What a capture shows that its player may not mean to publish: the login screen at its start,
// private messages, the other channels of chat, and the names of the other players. Each is found
// in the lines' text alone, so that any thread can tell them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "rules/literals.h"
#include "rules/roster.h"

namespace tavrix {

// What a conversion leaves out (login, tells, chat) and renames (names) before publishing.
struct TRedaction {
  bool Login = false, Tells = false, Chat = false, Names = false;
  bool Any() const { return Login || Tells || Chat || Names; }
  bool operator==(const TRedaction&) const = default;
};

// A private message: a telepath to or from the player ("Violet telepaths: der"), or its
// confirmation ("--- Telepath Sent to Violet ---", after a prompt too).
bool IsTell(std::string_view line);
// A line of any channel of chat: gossip, auction, gang, broadcast, what someone says in the room,
// and the private messages.
bool IsChat(std::string_view line);
// Whether the redaction leaves the line out.
inline bool LeavesOut(const TRedaction& redaction, std::string_view line) {
  return (redaction.Chat && IsChat(line)) || (redaction.Tells && IsTell(line));
}

// The system's login screen at a capture's start: the lines that hold it (from the one that asks
// for the User-ID to the one that greets the player after the password, or the last before the
// first game screen), and the name it greets. None when the lines given (the capture's first)
// show no User-ID or password.
struct TLoginScreen {
  std::uint64_t FirstLine = 0, LastLine = 0;
  std::string Player;  // as the greeting names it; empty when it names none
};
std::optional<TLoginScreen> FindLoginScreen(const std::vector<std::string_view>& lines);

// What a line shows of a player: its number, and the player's name as it shows it to be a player
// (a chat speaker, a row of the who list), as it names a player of the roster, or as the capturing
// player's own (the statistics screen).
struct TSeenPlayer {
  enum class TWay : std::uint8_t { Shown, Named, Own };
  std::uint64_t Line = 0;
  TWay Way = TWay::Named;
  std::string Name;
};

// The players of a capture other than the one who captured it, each with a stable pseudonym:
// "Player 1", "Player 2", ... in the order the capture first shows them. A player is a name the
// roster lists as a player, or one the capture shows to be a player: a chat speaker, a row of the
// party display, a name of the who list. The capturing player ("You", the name the login greets
// or the statistics screen shows) keeps the name.
class TPseudonyms {
 public:
  explicit TPseudonyms(const TRoster& roster);

  // The roster's players Spot has named already in a stretch of lines: only the first naming of
  // each there tells Take anything, so the others are not added. One for each thread.
  class TNamed {
   public:
    // A new stretch, in which no one is named yet.
    void Next() { ++stretch_; }

   private:
    friend class TPseudonyms;
    std::vector<std::uint64_t> at_;  // of each roster player, the stretch last named in
    std::uint64_t stretch_ = 1;
  };

  // What the line numbered so shows of the players, added to seen; for any thread, while nothing
  // is taken. With named, a roster player named already in its stretch is not added again.
  void Spot(std::string_view line, std::uint64_t number, std::vector<TSeenPlayer>& seen,
            TNamed* named = nullptr) const;
  // Takes what the capture's lines showed, in the order of the lines: the players they show, and
  // those they name for the first time, which get the next numbers.
  void Take(const std::vector<TSeenPlayer>& seen);
  // Both, of one line.
  void Learn(std::string_view line);
  // The capturing player's name, which is never replaced.
  void SetOwnName(std::string_view name);

  // The line with every player's name replaced by the player's pseudonym, into out; false (and
  // out left as it was) when it names none.
  bool Replace(std::string_view line, std::string& out) const;
  // A name as the figures show it (the summary, the report): the pseudonym of a player, else the
  // name itself.
  std::string Rename(std::string_view name) const;
  std::size_t Players() const { return numbered_; }
  // Whether every line of the capture was learned before it is written.
  bool Learned() const { return learned_; }
  void MarkLearned() { learned_ = true; }

 private:
  struct TPlayer {
    std::string Name;
    std::uint32_t Number = 0;  // 0 while the capture has not named it
  };
  // Adds a player by a name the capture shows; its first word too, as lines name players by it.
  void AddPlayer(std::string_view name);
  void AddName(std::string_view name, std::size_t player);
  // Makes the search of the names anew, once new ones came.
  void Compile();
  // Whether a name is the capturing player's, by its first word.
  bool Own(std::string_view name) const;
  std::string PseudonymOf(const TPlayer& player) const {
    return "Player " + std::to_string(player.Number);
  }

  std::vector<TPlayer> players_;
  // Every name a player goes by, each of one player, as held by the search.
  std::vector<std::unique_ptr<std::string>> names_;
  std::vector<std::size_t> playerOf_;  // by name
  std::unordered_map<std::string, std::size_t> byName_;
  std::string own_;
  std::size_t numbered_ = 0;
  bool learned_ = false;
  TLiteralSet search_;  // every name, for Replace
  TLiteralSet known_;   // the roster's, for Spot
  bool compiled_ = false;
};

}  // namespace tavrix
