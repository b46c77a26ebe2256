/*
 * Builds the text of every mark once, in the constructor, so that later lookups only index an
 * array. Tag puts the form's delimiters around a text, while the spacer goes in without them and
 * is the same in each form. TMark::Text is given no text and stays empty.
 */
#include "markup/marks.h"

namespace tavrix {

TMarkTexts::TMarkTexts(char open, char close, int fontSize, bool lineBreak)
    : open_(open), close_(close) {
  // Any size other than 2 becomes 3. The blanks at both ends part the attribute from its
  // neighbours: red in square brackets at size 2 is [font size="2" color="#FF0000"].
  const std::string size = fontSize == 2 ? " size=\"2\" " : " size=\"3\" ";
  auto set = [this](TMark mark, std::string text) {
    texts_[static_cast<std::size_t>(mark)] = std::move(text);
  };
  auto colour = [&](TMark mark, std::string_view attribute) {
    set(mark, Tag("font" + size + std::string(attribute)));
  };
  colour(TMark::Cyan, "color=\"#00FFFF\"");
  colour(TMark::Red, "color=\"#FF0000\"");
  colour(TMark::DarkRed, "color=\"#880000\"");
  colour(TMark::Teal, "color=\"#008080\"");
  colour(TMark::Silver, "color=\"#C0C0C0\"");
  colour(TMark::Purple, "color=\"#840084\"");
  colour(TMark::Olive, "color=\"#808000\"");
  colour(TMark::Green, "color=\"#008000\"");
  colour(TMark::Magenta, "color=\"#FF00FF\"");
  colour(TMark::Blue, "color=\"#0000FF\"");
  colour(TMark::White, "color=\"#FFFFFF\"");
  // One byte shorter than the hexadecimal spellings, which counts in positions measured over these
  // texts.
  colour(TMark::Yellow, "color=\"yellow\"");
  set(TMark::EndFont, Tag("/font"));
  set(TMark::Break, lineBreak ? Tag("br") : "");
  set(TMark::PartyTable, Tag("table cellpadding=\"0\" cellspacing=\"0\""));
  set(TMark::StatsTable, Tag("table border=\"0\" cellpadding=\"0\" cellspacing=\"0\""));
  set(TMark::Cell, Tag("td"));
  set(TMark::RightCell, Tag("td align=\"right\""));
  set(TMark::FiveWideCell, Tag("td colspan=\"5\""));
  set(TMark::FourWideCell, Tag("td colspan=\"4\""));
  set(TMark::FourWideCell2, Tag("td  colspan=\"4\""));
  set(TMark::Row, Tag("tr"));
  set(TMark::EndTable, Tag("/table"));
  set(TMark::Spacer, "&nbsp;&nbsp;");
}

// The text is neither escaped nor checked.
std::string TMarkTexts::Tag(std::string_view text) const {
  std::string tag;
  tag.reserve(text.size() + 2);
  tag += open_;
  tag += text;
  tag += close_;
  return tag;
}

}  // namespace tavrix
