// The page's log: the kinds of message its lines are of, and the renderer of its lines. The log
// is lists of lines and tables of rows; a line or row carries the class of its kind of message,
// and the colours come from the stylesheet. Everything in the log is laid out inline, each line an
// inline block that ends in a newline of its own (but the last), so that the log's text, copied,
// is the capture's text line by line, and a hidden line takes its newline with it. Table cells
// flow as text for the same reason, set in a fixed font so that the game's own spacing keeps their
// columns; the cells span no columns, so that every column of a table starts in its first row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "markup/marks.h"
#include "markup/writer.h"
#include "rules/classes.h"

namespace tavrix {

inline constexpr int kSilver = static_cast<int>(ColourIndex(TMark::Silver));
// The classes of the colours, by colour mark from Cyan to Yellow.
inline constexpr char kColourClass[] = "CRDTSPOGMBWY";
inline constexpr std::string_view kColourName[kColours] = {
    "cyan",  "red",   "dark red", "teal", "silver", "purple",
    "olive", "green", "magenta",  "blue", "white",  "yellow"};

// A kind of message: a rule's class, or a built-in recognition.
struct TMessageKind {
  std::string Name;      // its CSS class
  std::string Label;     // what it is, for the stylesheet's comment
  int Colour = kSilver;  // what most of its lines have; a line in another says so with a class
  bool Combat = false, Chat = false;
  std::string Open;  // " class=NAME>", the end of the opening tag of a line of its colour
  void SetName(std::string name) {
    Name = std::move(name);
    Open = " class=" + Name + ">";
  }
};

// The kinds a page can hold, each with its class name fixed by its place: the built-in
// recognitions first, then the rule set's classes in the order they first come in its files. So
// a line's class does not depend on the lines before it, and lines can be rendered anywhere.
class TMessageKinds {
 public:
  explicit TMessageKinds(const std::vector<std::string_view>& classes);
  TMessageKinds(const TMessageKinds&) = delete;
  TMessageKinds& operator=(const TMessageKinds&) = delete;

  std::size_t Size() const { return kinds_.size(); }
  const TMessageKind& operator[](std::size_t i) const { return kinds_[i]; }
  // The kind of a rule's class; -1 for one the rule set does not hold.
  int Find(std::string_view cls) const {
    const auto found = classes_.find(cls);
    return found == classes_.end() ? -1 : found->second;
  }

 private:
  void Push(TMessageKind kind);

  std::vector<TMessageKind> kinds_;
  std::unordered_map<std::string_view, int> classes_;
};

// What of the page's log carries from one line to the next, packed into one value.
struct TLogState {
  bool Started = false;  // whether a line has been written
  bool ListOpen = false;
  bool TableOpen = false, CloseTable = false;
  int Top = kSilver;             // the colour in force
  std::uint32_t TableWidth = 0;  // columns of the table's first row; 0 while it has none

  std::uint64_t Packed() const {
    return std::uint64_t{Started} | std::uint64_t{ListOpen} << 1 | std::uint64_t{TableOpen} << 2 |
           std::uint64_t{CloseTable} << 3 | static_cast<std::uint64_t>(Top) << 4 |
           std::uint64_t{TableWidth} << 8;
  }
  static TLogState Unpacked(std::uint64_t bits) {
    TLogState s;
    s.Started = (bits & 1) != 0;
    s.ListOpen = (bits & 2) != 0;
    s.TableOpen = (bits & 4) != 0;
    s.CloseTable = (bits & 8) != 0;
    s.Top = static_cast<int>((bits >> 4) & 0xF);
    s.TableWidth = static_cast<std::uint32_t>(bits >> 8);
    return s;
  }
};

// What a line is besides its kind, told by its text alone, each a class of the line: F, a line
// of a fight whose kind is not (a prompt after a rule's class, "You gain 30 experience.", a death
// of a rule's line: "The goblin collapses with a shrill cry!"); V, talk whose kind is not chat
// ("Bob says \"hi\"", "--- Telepath Sent to Bob ---", "You say \"hi\"", after a prompt too); X, a
// line of a game screen laid out in columns (the who list, a shop's list, equipment, a box),
// which the page sets in a fixed font so that they line up.
inline constexpr std::uint32_t kFightFlag = 1, kTalkFlag = 2, kColumnsFlag = 4;
inline constexpr std::size_t kLineFlags = 3;
inline constexpr char kFlagClass[] = "FVX";
// A line's flags; kind: of the line (whether it is of a fight or chat already), recognized:
// whether a built-in recognition other than the default took it (a room's name, the exits: no
// death), plain: whether it is printable ASCII alone (with no quote).
std::uint32_t LineFlagsOf(std::string_view raw, const TMessageKind& kind, bool recognized,
                          bool plain);

// What the lines of a stretch use, as the log's renderer counts it (TUse::Item): a colour by its
// index, a kind by its place after the colours, a flag after the kinds.
inline std::uint32_t LogColourItem(int colour) { return static_cast<std::uint32_t>(colour); }
inline std::uint32_t LogKindItem(int kind) { return static_cast<std::uint32_t>(kColours + kind); }
inline std::uint32_t LogFlagItem(std::size_t kinds, std::size_t flag) {
  return static_cast<std::uint32_t>(kColours + kinds + flag);
}

// A renderer of the log's lines, of the kinds given (which must outlive it).
std::unique_ptr<TLineRenderer> MakeLogRenderer(const TMessageKinds& kinds);

}  // namespace tavrix
