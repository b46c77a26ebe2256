// The built-in recognition of lines that no rule matched: headings, room contents, inventory,
// status and chat lines. Every rule is tried in turn; a rule that sets the output line discards
// what earlier rules made of it.
#include "colorize/outline.h"
#include "core/bytes.h"
#include "core/converter.h"

namespace tavrix {

namespace {

// Puts the tag right after the first colon, so the label keeps the line's first colour.
void AfterColon(std::string& out, const std::string& tag) {
  InsertAt(out, tag, static_cast<long long>(Pos(":", out)) + 1);
}

}  // namespace

void TCaptureConverter::ColorizeUnmatched(std::string& out) {
  const TPalette& t = tags_;
  const std::string& work = work_;
  const std::string& br = t.BreakTag;

  // 1: a short heading.
  if (work.size() <= 44 && !Contains(work, "!") && !Contains(work, ".") && !Contains(work, ":") &&
      !Contains(work, "[") && !Contains(work, "are carrying") && !Contains(work, "You notice")) {
    out.clear();
    out += t.CyanTag;
    out += work;
    out += t.EndFontTag;
    out += br;
  }
  // 2
  if (Contains(work, " hear movement ")) {
    SetLine(out, t.PurpleTag, work, br);
    CurColor = t.PurpleTag;
  }
  // 3
  if (Contains(work, "Encumberance:")) {
    SetLine(out, t.GreenTag, work, br);
    AfterColon(out, t.TealTag);
    InsertAt(out, t.PurpleTag, static_cast<long long>(Pos("-", out)) + 1);
    CurColor = t.GreenTag;
  }
  // 4
  if (Contains(work, "Wealth:")) {
    SetLine(out, t.GreenTag, work, br);
    AfterColon(out, t.TealTag);
    CurColor = t.GreenTag;
  }
  // 5: a status line closes any listing.
  if (Contains(work, "HP=") || Contains(work, "MA=") || Contains(work, "KAI=")) {
    SetLine(out, t.SilverTag, work, br);
    CurColor = t.SilverTag;
    ListingClosed = true;
  }
  // 6: the inventory opens a listing.
  if (Contains(work, "You are carrying")) {
    SetLine(out, t.SilverTag, work, br);
    CurColor = t.SilverTag;
    ListingClosed = false;
  }
  // 7: inside a listing, wrapped lines go on in the colour in force.
  if (!ListingClosed) {
    if (Contains(work, "You have")) {
      SetLine(out, t.SilverTag, work, br);
      CurColor = t.SilverTag;
      ListingClosed = true;
    } else if (Contains(work, "Obvious exits") || Contains(work, "Also here:") ||
               Contains(work, "You notice")) {
      ListingClosed = true;  // the rules below open it again with this line
    } else if (Contains(work, "You are carrying")) {
      // the line that has just opened the listing keeps its form
    } else {
      out.clear();
      out += work;
      out += br;
    }
  }
  // 8
  if (Contains(work, "Broadcast from")) {
    SetLine(out, t.YellowTag, work, br);
    CurColor = t.YellowTag;
  }
  // 9
  if (Contains(work, "gossips:") || Contains(work, "auctions:")) {
    SetLine(out, t.SilverTag, work, br);
    AfterColon(out, t.PurpleTag);
    CurColor = t.PurpleTag;
  }
  // 10
  if (Contains(work, "gangpaths:")) {
    SetLine(out, t.GreenTag, work, br);
    AfterColon(out, t.OliveTag);
    CurColor = t.OliveTag;
  }
  // 11
  if (Contains(work, "telepaths:")) {
    SetLine(out, t.GreenTag, work, br);
    AfterColon(out, t.SilverTag);
    CurColor = t.SilverTag;
  }
  // 12 to 14: the room's contents open a listing.
  if (Contains(work, "You notice")) {
    SetLine(out, t.TealTag, work, br);
    CurColor = t.TealTag;
    ListingClosed = false;
  }
  if (Contains(work, "Also here:")) {
    SetLine(out, t.PurpleTag, work, br);
    AfterColon(out, t.MagentaTag);
    CurColor = t.PurpleTag;
    ListingClosed = false;
  }
  if (Contains(work, "Obvious exits")) {
    SetLine(out, t.GreenTag, work, br);
    CurColor = t.GreenTag;
    ListingClosed = false;
  }
  // 15 and 16: the party display and the statistics screen.
  if (!Options.chkmono) ColorizeTables(out);
}

}  // namespace tavrix
