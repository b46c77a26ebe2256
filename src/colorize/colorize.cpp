// The colourizer: writes every capture line in the colour of its class.
#include "colorize/classes.h"
#include "colorize/outline.h"
#include "core/bytes.h"
#include "core/converter.h"

namespace tavrix {

// Wraps a tag's bare text in the run's delimiters, so "br" becomes TagOpen, br, TagClose. The
// length is known beforehand, so one reservation covers the three appends.
std::string TCaptureConverter::addflags(std::string_view tag) const {
  std::string text;
  text.reserve(TagOpen.size() + tag.size() + TagClose.size());
  text += TagOpen;
  text += tag;
  text += TagClose;
  return text;
}

// Needs TagOpen, TagClose, SizeAttr and Options in their final state, since the tags are finished
// strings that later changes to those do not reach. The simple tags come first because the cells
// at the end are joined from them.
void TCaptureConverter::BuildPalette() {
  auto colour = [this](std::string_view attribute) {
    // Nothing is put between the three parts, so SizeAttr has to bring the spaces that set it off
    // on both sides.
    return addflags("font" + SizeAttr + std::string(attribute));
  };
  tags_.CyanTag = colour("color=\"#00FFFF\"");
  tags_.RedTag = colour("color=\"#FF0000\"");
  tags_.DarkRedTag = colour("color=\"#880000\"");
  tags_.TealTag = colour("color=\"#008080\"");
  tags_.SilverTag = colour("color=\"#C0C0C0\"");
  tags_.PurpleTag = colour("color=\"#840084\"");
  tags_.OliveTag = colour("color=\"#808000\"");
  tags_.GreenTag = colour("color=\"#008000\"");
  tags_.MagentaTag = colour("color=\"#FF00FF\"");
  tags_.BlueTag = colour("color=\"#0000FF\"");
  tags_.WhiteTag = colour("color=\"#FFFFFF\"");
  tags_.YellowTag = colour("color=\"yellow\"");
  tags_.BreakTag = (Options.chkmono && !Options.Forum) ? "" : addflags("br");
  tags_.EndFontTag = addflags("/font");
  tags_.PartyTableTag = addflags("table cellpadding=\"0\" cellspacing=\"0\"");
  tags_.StatsTableTag = addflags("table border=\"0\" cellpadding=\"0\" cellspacing=\"0\"");
  tags_.TdTag = addflags("td");
  tags_.TdRightTag = addflags("td align=\"right\"");
  tags_.TdSpan5Tag = addflags("td colspan=\"5\"");
  tags_.TdSpan4Tag = addflags("td colspan=\"4\"");
  tags_.TdSpan4WideTag = addflags("td  colspan=\"4\"");
  tags_.TrTag = addflags("tr");
  tags_.EndTableTag = addflags("/table");
  tags_.SilverCell = tags_.TdTag + tags_.SilverTag;
  tags_.RightSilverCell = tags_.TdRightTag + tags_.SilverTag;
  tags_.RightValueCell = tags_.TdRightTag + tags_.TealTag;
  tags_.LabelCell = tags_.TdTag + tags_.TdTag + tags_.GreenTag;
  tags_.WideCell = tags_.TdSpan4Tag + tags_.GreenTag;
  tags_.WideCell2 = tags_.TdSpan4WideTag + tags_.GreenTag;
  tags_.SpacerCell = tags_.TdTag + "&nbsp;&nbsp;" + tags_.TdTag + tags_.GreenTag;
}

void TCaptureConverter::Colorize(std::string_view line, std::string_view cls) {
  ColorizeAs(line, LineKindOf(cls));
}

// Tests for the characters the current form's own markup uses: "[HP=50]:" needs escaping for a
// forum but not in HTML, while "<b>" is the reverse.
bool TCaptureConverter::IsSafe(std::string_view line) const {
  return Options.Forum ? !HasAnyOf(line, "[]") : !HasAnyOf(line, "&<>");
}

// The result points either into line or into escaped, so both must outlive it; escaped is left
// untouched when safe is true.
std::string_view TCaptureConverter::WorkingLine(std::string_view line, bool safe,
                                                std::string& escaped) const {
  // Most lines hold nothing to escape: then the capture line itself is the working line, which
  // spares a copy of it (of a very long line, too).
  if (safe) return line;
  if (Options.Forum) {
    EscapeForForum(line, escaped);
  } else {
    EscapeForHtml(line, escaped);
  }
  return escaped;
}

// The output is emptied first, because a line that no branch wrote is recognized below by its
// being empty. A finding, when given, supplies the escaping answer and the words; otherwise both
// are worked out here.
void TCaptureConverter::ColorizeAs(std::string_view line, TLineKind kind, const TFinding* found) {
  const TPalette& t = tags_;
  const std::string_view work = WorkingLine(line, found ? found->Safe : IsSafe(line), work_);
  workView_ = work;
  TOutLine& out = out_;
  out.clear();

  // A colour tag that is already in force is not repeated on consecutive combat lines.
  auto combat = [&](const std::string& tag) {
    if (CurColor != tag) {
      CurColor = tag;
      SetLine(out, tag, work, t.BreakTag);
      ListingClosed = true;
    } else {
      SetLine(out, "", work, t.BreakTag);
    }
  };
  auto plain = [&](const std::string& tag) {
    SetLine(out, tag, work, t.BreakTag);
    CurColor = tag;
  };

  switch (kind) {
    case TLineKind::Miss: {
      static constexpr TNeedle kDeflects("deflects"), kGlances("glances");
      combat(t.TealTag);
      // SetLine replaces the teal line made just above. That step also recorded teal, so dark red
      // is written again on each such line, even right after another one.
      if (Contains(work, kDeflects) || Contains(work, kGlances)) {
        CurColor = t.DarkRedTag;
        SetLine(out, t.DarkRedTag, work, t.BreakTag);
        ListingClosed = true;
      }
      break;
    }
    case TLineKind::Hit:
      combat(t.RedTag);
      break;
    case TLineKind::Olive:
      plain(t.OliveTag);
      break;
    case TLineKind::Blue:
      plain(t.BlueTag);
      break;
    case TLineKind::Silver:
      plain(t.SilverTag);
      break;
    case TLineKind::Yellow:
      plain(t.YellowTag);
      break;
    case TLineKind::Cyan:
      plain(t.CyanTag);
      break;
    case TLineKind::White:
      plain(t.WhiteTag);
      break;
    case TLineKind::Green:
      plain(t.GreenTag);
      break;
    case TLineKind::Movement: {
      // The mover's name keeps the first colour; the rest of the line is green.
      auto move = [&](const std::string& first, std::string_view anchor) {
        SetLine(out, first, work, t.BreakTag);
        // Pos sees the joined line, so its result already counts the colour tag in front of the
        // text.
        InsertAt(out, t.GreenTag, static_cast<long long>(Pos(anchor, out)) - 1);
        CurColor = t.GreenTag;
      };
      // The tests are not exclusive: each match sets the line anew, so the last one wins. With no
      // match the output stays empty and gets the silver form below.
      if (Contains(work, "walks")) move(t.RedTag, "walks");
      if (Contains(work, "just left")) move(t.RedTag, "just");
      if (Contains(work, "moves into")) move(t.YellowTag, "moves into");
      break;
    }
    case TLineKind::Unmatched:
      if (found) {
        workWords_.Assign(found->Words);
      } else {
        workWords_.Find(work);
      }
      ColorizeUnmatched(out);
      break;
    case TLineKind::Other:
      break;
  }

  // This also catches an empty combat line whose colour is already in force when the break tag is
  // empty: all three parts are then empty, so it takes silver and records it.
  if (out.empty()) plain(t.SilverTag);

  // Has to follow the colouring, since setting the line anew would drop what Prepend added.
  if (!PartyTableClosed && !Options.chkmono && !Contains(work, "- Frontrank") &&
      !Contains(work, "- Backrank") && !Contains(work, "- Midrank")) {
    PartyTableClosed = true;
    out.Prepend(t.EndTableTag);
  }

  // Forum lines are broken by their tags alone: the document is one physical line.
  out.WriteTo(OutFile, !Options.Forum);
}

}  // namespace tavrix
