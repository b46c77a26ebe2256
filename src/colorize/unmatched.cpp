// The built-in recognition of lines that no rule matched: headings, room contents, inventory,
// status and chat lines. Every rule is tried in turn; a rule that sets the output line discards
// what earlier rules made of it.
#include "colorize/colorizer.h"
#include "text/bytes.h"

namespace tavrix {

void TColorizer::ColorizeUnmatched() {
  TOutLine& out = out_;
  const std::string_view work = work_;
  const TWordSet& words = words_;
  // Puts the colour right after the first colon, so the label keeps the line's first colour.
  auto afterColon = [&out](TMark colour) { out.Insert({colour}, ":", 1); };
  using R = TRecognition;

  // 1: a short heading.
  if (work.size() <= 44 && !words.Has("!") && !words.Has(".") && !words.Has(":") &&
      !words.Has("[") && !words.Has("are carrying") && !words.Has("You notice")) {
    out.Clear();
    out.Append(TMark::Cyan);
    out.AppendWork();
    out.Append(TMark::EndFont);
    out.Append(TMark::Break);
    recognition_ = R::Heading;
  }
  // 2
  if (words.Has(" hear movement ")) {
    Recognized(R::HeardMovement, TMark::Purple);
    curColor_ = TMark::Purple;
  }
  // 3
  if (words.Has("Encumberance:")) {
    Recognized(R::Encumbrance, TMark::Green);
    afterColon(TMark::Teal);
    out.Insert({TMark::Purple}, "-", 1);
    curColor_ = TMark::Green;
  }
  // 4
  if (words.Has("Wealth:")) {
    Recognized(R::Wealth, TMark::Green);
    afterColon(TMark::Teal);
    curColor_ = TMark::Green;
  }
  // 5: a status line closes any listing.
  if (words.Has("HP=") || words.Has("MA=") || words.Has("KAI=")) {
    Recognized(R::Status, TMark::Silver);
    curColor_ = TMark::Silver;
    listingClosed_ = true;
  }
  // 6: the inventory opens a listing.
  if (words.Has("You are carrying")) {
    Recognized(R::Inventory, TMark::Silver);
    curColor_ = TMark::Silver;
    listingClosed_ = false;
  }
  // 7: inside a listing, wrapped lines go on in the colour in force.
  if (!listingClosed_) {
    if (words.Has("You have")) {
      Recognized(R::Keys, TMark::Silver);
      curColor_ = TMark::Silver;
      listingClosed_ = true;
    } else if (words.Has("Obvious exits") || words.Has("Also here:") || words.Has("You notice")) {
      listingClosed_ = true;  // the rules below open it again with this line
    } else if (words.Has("You are carrying")) {
      // the line that has just opened the listing keeps its form
    } else {
      Recognized(R::Continuation, TMark::Text);
    }
  }
  // 8
  if (words.Has("Broadcast from")) {
    Recognized(R::Broadcast, TMark::Yellow);
    curColor_ = TMark::Yellow;
  }
  // 9
  if (words.Has("gossips:") || words.Has("auctions:")) {
    Recognized(R::Chat, TMark::Silver);
    afterColon(TMark::Purple);
    curColor_ = TMark::Purple;
  }
  // 10
  if (words.Has("gangpaths:")) {
    Recognized(R::GangChat, TMark::Green);
    afterColon(TMark::Olive);
    curColor_ = TMark::Olive;
  }
  // 11
  if (words.Has("telepaths:")) {
    Recognized(R::Telepath, TMark::Green);
    afterColon(TMark::Silver);
    curColor_ = TMark::Silver;
  }
  // 12 to 14: the room's contents open a listing.
  if (words.Has("You notice")) {
    Recognized(R::Notice, TMark::Teal);
    curColor_ = TMark::Teal;
    listingClosed_ = false;
  }
  if (words.Has("Also here:")) {
    Recognized(R::AlsoHere, TMark::Purple);
    afterColon(TMark::Magenta);
    curColor_ = TMark::Purple;
    listingClosed_ = false;
  }
  if (words.Has("Obvious exits")) {
    Recognized(R::Exits, TMark::Green);
    curColor_ = TMark::Green;
    listingClosed_ = false;
  }
  // 15 and 16: the party display and the statistics screen.
  if (!terminalFont_) ColorizeTables();
}

}  // namespace tavrix
