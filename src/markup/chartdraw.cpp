// The box of the page's charts, its axes, numbers and names.
#include "markup/chartdraw.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <string_view>

#include "markup/pagetext.h"
#include "text/decode.h"

namespace tavrix::chart {

void AppendInt(std::int64_t n, std::string& out) {
  char digits[24];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
}

void AppendUint(std::uint64_t n, std::string& out) {
  char digits[24];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
}

void AppendGrouped(std::uint64_t n, std::string& out) {
  char digits[24];
  const auto size =
      static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, n).ptr - digits);
  for (std::size_t i = 0; i < size; ++i) {
    if (i > 0 && (size - i) % 3 == 0) out += ',';
    out += digits[i];
  }
}

void AppendGroupedInt(std::int64_t n, std::string& out) {
  if (n < 0) out += '-';
  AppendGrouped(n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n), out);
}

void AppendFigure(double v, std::string& out) {
  const double whole = std::round(v);
  if (!(std::abs(whole) < 9.2e18)) {
    AppendCoord(v, out);
    return;
  }
  AppendGroupedInt(static_cast<std::int64_t>(whole), out);
}

// A coordinate of the box, to a tenth of a unit.
void AppendCoord(double v, std::string& out) {
  const long long tenths = std::llround(v * 10);
  const long long whole = tenths / 10, rest = tenths % 10;
  if (tenths < 0 && whole == 0) out += '-';
  AppendInt(whole, out);
  if (rest != 0) {
    out += '.';
    out += static_cast<char>('0' + (rest < 0 ? -rest : rest));
  }
}

// The axes of a chart: up the left side of the plot and along its bottom.
void AppendAxes(double bottom, std::string& out) {
  out += "<path class=c-ax d=\"M";
  AppendCoord(kLeft, out);
  out += ' ';
  AppendCoord(kTop, out);
  out += 'V';
  AppendCoord(bottom, out);
  out += 'H';
  AppendCoord(kWidth - kRight, out);
  out += "\" />\n";
}

void AppendAxisTitles(const char* values, const char* along, double y, const char* dy,
                      std::string& out) {
  // The value axis's title is left out on a narrow screen, where the labels of the ticks take the
  // margin (see the stylesheet).
  out += "<g class=c-at><text class=c-vt transform=\"translate(";
  AppendCoord(kFont + 2, out);
  out += ' ';
  AppendCoord(kTop + kPlot / 2, out);
  out += ")rotate(-90)\" dy=.32em>";
  out += values;
  out += "</text><text x=";
  AppendCoord(kLeft + kPlotWidth / 2, out);
  out += " y=";
  AppendCoord(y, out);
  out += " dy=";
  out += dy;
  out += '>';
  out += along;
  out += "</text></g>\n";
}

void AppendName(const std::string& name, std::string& out) {
  AppendPageText(name, IsUtf8(name), out);
}

bool Fits(TMark colour, TPalette palette, bool light) {
  return ContrastRatio(PageColourOf(colour, palette, light), Background(light)) >= 3.0;
}

TAxis AxisOf(double lowest, double highest) {
  lowest = std::min(lowest, 0.0);
  highest = std::max(highest, 1.0);
  TAxis axis;
  for (int exponent = 0;; ++exponent) {
    for (const std::int64_t mantissa : {1, 2, 5}) {
      const double step = static_cast<double>(mantissa) * std::pow(10.0, exponent);
      const double up = std::ceil(highest / step), down = std::ceil(-lowest / step);
      if (up + down <= 6 || exponent > 20) {
        axis.Mantissa = mantissa;
        axis.Exponent = exponent;
        axis.High = static_cast<std::int64_t>(up);
        axis.Low = -static_cast<std::int64_t>(down);
        return axis;
      }
    }
  }
}

// The label of the tick k steps from 0: its digits, or, when the axis goes to 10,000 or more, the
// thousands, millions, ... of the largest tick's order for every tick alike ("5k", "12.5k").
void AppendTick(const TAxis& axis, std::int64_t k, std::string& out) {
  const auto digitsOf = [&axis](std::int64_t steps) {
    std::string digits = std::to_string(steps * axis.Mantissa);
    if (digits != "0") digits.append(static_cast<std::size_t>(axis.Exponent), '0');
    return digits;
  };
  static constexpr char kSuffix[] = "kMGTPEZY";
  const std::size_t largest = digitsOf(std::max(axis.High, -axis.Low)).size();
  const std::size_t groups =
      largest < 5 ? 0 : std::min<std::size_t>((largest - 1) / 3, sizeof kSuffix - 1);
  if (k < 0) out += '-';
  std::string digits = digitsOf(k < 0 ? -k : k);
  if (groups == 0 || digits == "0") {
    out += digits;
    return;
  }
  if (digits.size() <= 3 * groups) digits.insert(0, 3 * groups + 1 - digits.size(), '0');
  const std::size_t whole = digits.size() - 3 * groups;
  out.append(digits, 0, whole);
  std::string_view fraction = std::string_view(digits).substr(whole);
  while (!fraction.empty() && fraction.back() == '0') fraction.remove_suffix(1);
  if (!fraction.empty()) {
    out += '.';
    out += fraction;
  }
  out += kSuffix[groups - 1];
}

// The horizontal lines of the ticks and their labels at the left, of a plot whose zero line is at
// kBase.
void AppendValueAxis(const TAxis& axis, std::string& out) {
  out += "<path class=c-gr d=\"";
  for (std::int64_t k = axis.Low; k <= axis.High; ++k) {
    out += 'M';
    AppendCoord(kLeft, out);
    out += ' ';
    AppendCoord(kBase - axis.Share(static_cast<double>(k) * axis.Step()) * kPlot, out);
    out += 'H';
    AppendCoord(kWidth - kRight, out);
  }
  out += "\" />\n<g class=c-yl>";
  for (std::int64_t k = axis.Low; k <= axis.High; ++k) {
    out += "<text x=";
    AppendCoord(kLeft - 6, out);
    out += " y=";
    AppendCoord(kBase - axis.Share(static_cast<double>(k) * axis.Step()) * kPlot, out);
    out += " dy=.32em>";
    AppendTick(axis, k, out);
    out += "</text>";
  }
  out += "</g>\n";
}

const char* EndText(TFightEnd end) {
  switch (end) {
    case TFightEnd::CombatOff:
      return "Combat Off";
    case TFightEnd::CombatEngaged:
      return "next fight";
    case TFightEnd::EndOfCapture:
      break;
  }
  return "end of capture";
}

std::size_t Digits(std::uint64_t n) { return std::to_string(n).size(); }

}  // namespace tavrix::chart
