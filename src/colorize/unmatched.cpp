// The built-in recognition of lines that no rule matched: headings, room contents, inventory,
// status and chat lines. Every rule is tried in turn; a rule that sets the output line discards
// what earlier rules made of it.
#include "colorize/outline.h"
#include "colorize/words.h"
#include "core/bytes.h"
#include "core/converter.h"

namespace tavrix {

namespace {

// Puts the tag right after the first colon, so the label keeps the line's first colour.
void AfterColon(TOutLine& out, const std::string& tag) {
  InsertAt(out, tag, static_cast<long long>(Pos(":", out)) + 1);
}

}  // namespace

void TCaptureConverter::ColorizeUnmatched(TOutLine& out) {
  const TPalette& t = tags_;
  const std::string_view work = workView_;
  const std::string& br = t.BreakTag;
  const TWordSet& words = workWords_;

  // 1: a short heading.
  if (work.size() <= 44 && !words.Has("!") && !words.Has(".") && !words.Has(":") &&
      !words.Has("[") && !words.Has("are carrying") && !words.Has("You notice")) {
    out.clear();
    out += t.CyanTag;
    out += work;
    out += t.EndFontTag;
    out += br;
  }
  // 2
  if (words.Has(" hear movement ")) {
    SetLine(out, t.PurpleTag, work, br);
    CurColor = t.PurpleTag;
  }
  // 3
  if (words.Has("Encumberance:")) {
    SetLine(out, t.GreenTag, work, br);
    AfterColon(out, t.TealTag);
    InsertAt(out, t.PurpleTag, static_cast<long long>(Pos("-", out)) + 1);
    CurColor = t.GreenTag;
  }
  // 4
  if (words.Has("Wealth:")) {
    SetLine(out, t.GreenTag, work, br);
    AfterColon(out, t.TealTag);
    CurColor = t.GreenTag;
  }
  // 5: a status line closes any listing.
  if (words.Has("HP=") || words.Has("MA=") || words.Has("KAI=")) {
    SetLine(out, t.SilverTag, work, br);
    CurColor = t.SilverTag;
    ListingClosed = true;
  }
  // 6: the inventory opens a listing.
  if (words.Has("You are carrying")) {
    SetLine(out, t.SilverTag, work, br);
    CurColor = t.SilverTag;
    ListingClosed = false;
  }
  // 7: inside a listing, wrapped lines go on in the colour in force.
  if (!ListingClosed) {
    if (words.Has("You have")) {
      SetLine(out, t.SilverTag, work, br);
      CurColor = t.SilverTag;
      ListingClosed = true;
    } else if (words.Has("Obvious exits") || words.Has("Also here:") || words.Has("You notice")) {
      ListingClosed = true;  // the rules below open it again with this line
    } else if (words.Has("You are carrying")) {
      // the line that has just opened the listing keeps its form
    } else {
      SetLine(out, "", work, br);
    }
  }
  // 8
  if (words.Has("Broadcast from")) {
    SetLine(out, t.YellowTag, work, br);
    CurColor = t.YellowTag;
  }
  // 9
  if (words.Has("gossips:") || words.Has("auctions:")) {
    SetLine(out, t.SilverTag, work, br);
    AfterColon(out, t.PurpleTag);
    CurColor = t.PurpleTag;
  }
  // 10
  if (words.Has("gangpaths:")) {
    SetLine(out, t.GreenTag, work, br);
    AfterColon(out, t.OliveTag);
    CurColor = t.OliveTag;
  }
  // 11
  if (words.Has("telepaths:")) {
    SetLine(out, t.GreenTag, work, br);
    AfterColon(out, t.SilverTag);
    CurColor = t.SilverTag;
  }
  // 12 to 14: the room's contents open a listing.
  if (words.Has("You notice")) {
    SetLine(out, t.TealTag, work, br);
    CurColor = t.TealTag;
    ListingClosed = false;
  }
  if (words.Has("Also here:")) {
    SetLine(out, t.PurpleTag, work, br);
    AfterColon(out, t.MagentaTag);
    CurColor = t.PurpleTag;
    ListingClosed = false;
  }
  if (words.Has("Obvious exits")) {
    SetLine(out, t.GreenTag, work, br);
    CurColor = t.GreenTag;
    ListingClosed = false;
  }
  // 15 and 16: the party display and the statistics screen.
  if (!Options.chkmono) ColorizeTables(out);
}

}  // namespace tavrix
