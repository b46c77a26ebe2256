// What an index keeps in its folder about itself (index-manifest.txt): every capture it holds,
// with what it last saw of the capture's file, how it was converted and the figures of its row;
// the generation of its data files, the options of its conversions and the files it wrote, so that
// a later run converts only what changed and removes only files of its own.
//
// The manifest is text, a line each, its fields separated by tabs, each field's backslashes,
// tabs, CRs, LFs and other bytes below 32 written \\, \t, \r, \n and \xHH:
//
//   tavrix2html index 1
//   generation N                 the data files in use are data/gN-*
//   options HEX                  the options, rule files and pseudonyms of the conversions
//   written PATH                 a file of the folder the index wrote (beside the sessions')
//   session CAPTURE NAME         a capture (its absolute path) and its page's name in sessions/
//   file SIZE MTIME HASH         of the capture when it was last converted (mtime in ns)
//   state ok|failed MESSAGE      the last run's outcome; "ok" with a page in place
//   page 0|1                     whether sessions/NAME.html and its report are the index's
//   date TEXT banner|modified    when the session took place, and what said so
//   figures ...                  the row's numbers (see TSessionRecord)
//   player DAMAGE FIGHTS DEATHS NAME
//   monster FIGHTS LINE NAME     the fights against it and the first one's first line
//   death LINE DEAD KILLER
//   low LINE HP                  the session's lowest prompts
//   end
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrix {

// One session of the index: its capture, its page and the figures of its report.
struct TSessionRecord {
  std::string Capture;  // the capture's absolute path: what the index knows it by
  std::string Name;     // its page is sessions/NAME.html, its report sessions/NAME.report.json
  std::uint64_t Size = 0;
  std::int64_t Modified = 0;  // nanoseconds since the epoch
  std::uint64_t Hash = 0;     // of the capture's bytes
  bool Failed = false;
  std::string Message;  // of the last failure
  bool Page = false;    // the page and the report in sessions/ are the index's own
  std::string Date;     // "2025-06-18 22:05"
  bool DateFromBanner = false;

  // The report's figures.
  std::uint64_t Lines = 0, Fights = 0, Kills = 0, Deaths = 0;
  std::int64_t Experience = 0, Coins = 0;
  std::optional<std::int64_t> Minutes, ExperiencePerHour;
  std::string TopPlayer;  // the player of the most damage; "" for none
  std::int64_t TopDamage = 0;
  std::uint64_t BestFight = 0, BestFightLine = 0;  // the fight of the most damage; 0 for none
  struct TPlayer {
    std::string Name;
    std::int64_t Damage = 0;
    std::uint64_t Fights = 0, Deaths = 0;
    bool operator==(const TPlayer&) const = default;
  };
  std::vector<TPlayer> Players;
  struct TMonster {
    std::string Name;
    std::uint64_t Fights = 0, FirstLine = 0;  // the fights against it, and the first one's line
    bool operator==(const TMonster&) const = default;
  };
  std::vector<TMonster> Monsters;
  struct TDeath {
    std::uint64_t Line = 0;
    std::string Dead, Killer;  // "" for none named
    bool operator==(const TDeath&) const = default;
  };
  std::vector<TDeath> DeathLines;
  struct TLow {
    std::uint64_t Line = 0;
    std::int64_t Hp = 0;
    bool operator==(const TLow&) const = default;
  };
  std::vector<TLow> Lows;
  bool operator==(const TSessionRecord&) const = default;
};

struct TManifest {
  std::uint64_t Generation = 0;  // 0: no data files yet
  std::uint64_t Options = 0;
  std::vector<std::string> Written;  // paths within the folder
  std::vector<TSessionRecord> Sessions;
  bool operator==(const TManifest&) const = default;
};

std::string ManifestText(const TManifest& manifest);
// None when the text is no manifest of the index's (another program's file of that name).
std::optional<TManifest> ReadManifest(std::string_view text);

}  // namespace tavrix
